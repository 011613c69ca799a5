#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace nimbo::platform {

// The whole content of the regular file `path` when it holds at most
// `max_bytes`; nothing when it is missing, unreadable, not a regular file
// (a link to one is followed) or larger. Opening it never waits for a writer
// (a FIFO planted under a configuration name is not a regular file).
std::optional<std::string> read_bounded_file(const std::filesystem::path& path,
                                             std::uintmax_t max_bytes);

}  // namespace nimbo::platform
