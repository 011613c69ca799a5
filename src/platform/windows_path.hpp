#pragma once
// Windows path text, handled the same way on every edition, and the place a
// Windows path names on this machine.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nimbo::platform {

// The root part of `path`: "C:\", "C:", "\\server\share\", "\" or "" for a
// relative path. Both "\" and "/" separate components.
std::string_view windows_path_root(std::string_view path);

// `path` without its last component and the separators before it, keeping
// the root: the parent of "C:\Program" is "C:\". Nothing for a root alone, an
// empty path or a single relative component.
std::optional<std::string> windows_path_parent(std::string_view path);

// `name` appended to `base` with one "\" between them.
std::string windows_path_join(std::string_view base, std::string_view name);

class WindowsPaths {
  public:
    virtual ~WindowsPaths() = default;
    // Where the absolute Windows path `path` lies in this machine's file
    // system, or nothing when it names no place here.
    virtual std::optional<std::filesystem::path> to_native(std::string_view path) const = 0;
    // The file `relative` ("/" between components) of a Windows program's
    // folder `folder`, named the way that program finds it: Windows and Wine
    // match each component without regard to letter case. A component that
    // matches nothing keeps the case given.
    virtual std::filesystem::path find_inside(const std::filesystem::path& folder,
                                              std::string_view relative) const {
        return folder / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
    }
};

}  // namespace nimbo::platform
