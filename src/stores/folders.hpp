#pragma once
// The folders a store's records name, which are outside input: a record may
// point anywhere, at the root or through a link.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::stores {

enum class MissingFolder {
    refused,
    // Allowed in its lexically normal form: the program that owns it makes it
    // on first use (Wine makes the WINEPREFIX it is given).
    allowed,
};

// `path` as a folder a store may use: absolute, without NUL, in its canonical
// form (links followed), not the root of the file system, and a folder.
std::optional<std::filesystem::path> checked_folder(const std::filesystem::path& path,
                                                    MissingFolder missing = MissingFolder::refused);

// The entries of `folder` in byte order, at most `max` of them.
std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& folder,
                                                  std::size_t max);

// Whether `folder` holds a regular file named like one of `names`, ignoring
// letter case as Windows does.
bool holds_any_file(const std::filesystem::path& folder, const std::vector<std::string>& names,
                    std::size_t max_entries);

// A name that stays one component of a path: not empty, no separator, no
// NUL, not "." or "..".
bool is_plain_name(std::string_view name);

}  // namespace nimbo::stores
