#include "platform/windows_path.hpp"

namespace nimbo::platform {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_drive_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of "\\server\share\" at the start of `path` (0 if it is no UNC path).
std::size_t unc_root_length(std::string_view path) {
    if (path.size() < 3 || !is_separator(path[0]) || !is_separator(path[1]) ||
        is_separator(path[2])) {
        return 0;
    }
    std::size_t position = 2;
    for (int part = 0; part < 2; ++part) {
        while (position < path.size() && !is_separator(path[position])) {
            ++position;
        }
        if (position < path.size()) {
            ++position;  // the separator after the server, then after the share
        }
    }
    return position;
}

}  // namespace

std::string_view windows_path_root(std::string_view path) {
    std::size_t verbatim = 0;
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) {
        verbatim = 4;
    }
    const std::string_view rest = path.substr(verbatim);
    if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':') {
        return path.substr(0, verbatim + (rest.size() >= 3 && is_separator(rest[2]) ? 3 : 2));
    }
    if (verbatim == 0) {
        if (const auto unc = unc_root_length(path); unc > 0) {
            return path.substr(0, unc);
        }
    }
    if (!path.empty() && is_separator(path[0])) {
        return path.substr(0, 1);
    }
    return {};
}

std::optional<std::string> windows_path_parent(std::string_view path) {
    const std::string_view root = windows_path_root(path);
    std::string_view rest = path.substr(root.size());
    while (!rest.empty() && is_separator(rest.back())) {
        rest.remove_suffix(1);
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    const auto last = rest.find_last_of("\\/");
    if (last == std::string_view::npos) {
        if (root.empty()) {
            return std::nullopt;
        }
        return std::string(root);
    }
    rest = rest.substr(0, last);
    while (!rest.empty() && is_separator(rest.back())) {
        rest.remove_suffix(1);
    }
    return std::string(root) + std::string(rest);
}

std::string windows_path_join(std::string_view base, std::string_view name) {
    std::string joined(base);
    const bool drive_only =
        windows_path_root(base) == base && base.size() >= 2 && base.back() == ':';
    if (!joined.empty() && !is_separator(joined.back()) && !drive_only) {
        joined += '\\';
    }
    joined += name;
    return joined;
}

}  // namespace nimbo::platform
