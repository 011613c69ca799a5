#pragma once
// Chromium refuses to load a custom scheme at top level, so the application
// origin is served to it under an https origin that exists nowhere else; the
// host only ever sees its own addresses.
#include <string>
#include <string_view>

namespace nimbo::standin {

inline constexpr std::string_view host_origin = "nimbo://app";
inline constexpr std::string_view browser_origin = "https://app.nimbo.standin.invalid";

namespace detail {

inline bool starts_origin(std::string_view url, std::string_view origin) {
    if (url.size() < origin.size()) {
        return false;
    }
    for (std::size_t i = 0; i < origin.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(url[i]) != lower(origin[i])) {
            return false;
        }
    }
    // "nimbo://apple/..." is another origin.
    return url.size() == origin.size() || url[origin.size()] == '/' || url[origin.size()] == '?' ||
           url[origin.size()] == '#' || url[origin.size()] == '*';
}

inline std::string swap_origin(std::string_view url, std::string_view from, std::string_view to) {
    if (!starts_origin(url, from)) {
        return std::string(url);
    }
    return std::string(to) + std::string(url.substr(from.size()));
}

}  // namespace detail

// An address (or filter pattern) as the host wrote it, as Chromium must load it.
inline std::string to_browser(std::string_view url) {
    return detail::swap_origin(url, host_origin, browser_origin);
}

// An address Chromium reports, as the host must see it.
inline std::string to_host(std::string_view url) {
    return detail::swap_origin(url, browser_origin, host_origin);
}

inline bool is_browser_app_url(std::string_view url) {
    return detail::starts_origin(url, browser_origin);
}

}  // namespace nimbo::standin
