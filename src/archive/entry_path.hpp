#pragma once
// How an entry's name maps below the folder it is unpacked into, with names
// taken as Windows takes them: "/" and "\" both separate components.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::archive {

// The components of the name below the archive's root, or nullopt when the
// name is unsafe: it holds a NUL, starts with a root, climbs above the root
// with "..", or has a component Windows reads as more than a name (a drive or
// stream colon, a device name such as CON or COM1, trailing dots or spaces).
// "." and empty components are dropped. The same names are unsafe on every
// edition: the files are Windows programs' files wherever they land.
std::optional<std::vector<std::string>> safe_relative_path(std::string_view name);

}  // namespace nimbo::archive
