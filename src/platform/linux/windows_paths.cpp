#include "platform/linux/windows_paths.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "platform/case_fold.hpp"
#include "platform/linux/wine_prefix.hpp"

namespace nimbo::platform::linux_edition {
namespace {

// `name` inside `folder`: the entry of exactly that name if there is one, else
// the first entry (by byte order) that differs only in letter case, else
// `name` as it stands.
std::filesystem::path find_ignoring_case(const std::filesystem::path& folder,
                                         const std::string& name) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(folder / name, error))) {
        return folder / name;
    }
    std::optional<std::string> match;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        if (equals_ignoring_case(candidate, name) && (!match || candidate < *match)) {
            match = candidate;
        }
    }
    return folder / match.value_or(name);
}

std::vector<std::string> normalised_components(std::string_view path) {
    std::vector<std::string> components;
    while (!path.empty()) {
        const auto end = path.find_first_of("\\/");
        const std::string_view component = path.substr(0, end);
        if (component == "..") {
            if (!components.empty()) {
                components.pop_back();
            }
        } else if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
        path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
    }
    return components;
}

}  // namespace

std::optional<std::filesystem::path> LinuxWindowsPaths::to_native(std::string_view path) const {
    if (path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        path.remove_prefix(4);
    }
    const std::string_view root = windows_path_root(path);
    if (root.size() < 2 || root[1] != ':') {
        return std::nullopt;  // only drive paths lead into the prefix
    }
    std::string drive = {static_cast<char>(root[0] | 0x20), ':'};
    std::filesystem::path native =
        (prefix_ ? *prefix_ : wine_target(selection_).prefix) / "dosdevices" / drive;
    for (const auto& component : normalised_components(path.substr(root.size()))) {
        native = find_ignoring_case(native, component);
    }
    return native;
}

std::filesystem::path LinuxWindowsPaths::find_inside(const std::filesystem::path& folder,
                                                     std::string_view relative) const {
    std::filesystem::path found = folder;
    for (const auto& component : normalised_components(relative)) {
        found = find_ignoring_case(found, component);
    }
    return found;
}

}  // namespace nimbo::platform::linux_edition
