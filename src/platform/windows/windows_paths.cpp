#include "platform/windows/windows_paths.hpp"

#include "base/utf8_path.hpp"

namespace nimbo::platform::windows_edition {

std::optional<std::filesystem::path> Win32WindowsPaths::to_native(std::string_view path) const {
    if (path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // Relative and drive-relative paths would depend on this process's
    // current folders, which a registry entry knows nothing of.
    const std::string_view root = windows_path_root(path);
    const bool drive_absolute = root.size() >= 3 && root[root.size() - 2] == ':';
    const bool unc = root.size() > 2 && !drive_absolute;
    if (!drive_absolute && !unc) {
        return std::nullopt;
    }
    return base::utf8_path(path);
}

}  // namespace nimbo::platform::windows_edition
