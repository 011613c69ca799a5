#include "archive/entry_path.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/text.hpp"

namespace nimbo::archive {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The names Windows keeps for devices, with or without an extension:
// "NUL.txt" opens the null device, not a file.
bool is_device_name(std::string_view component) {
    static constexpr std::array<std::string_view, 6> plain{"CON", "PRN",    "AUX",
                                                           "NUL", "CONIN$", "CONOUT$"};
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    const auto is = [stem](std::string_view reserved) {
        return base::ascii_equals_ignoring_case(stem, reserved);
    };
    if (std::ranges::any_of(plain, is)) {
        return true;
    }
    // COM0-9 and LPT0-9, also with the superscript digits ¹ ² ³ Windows accepts.
    for (std::string_view port : {"COM", "LPT"}) {
        if (stem.size() < 4 || !base::ascii_equals_ignoring_case(stem.substr(0, 3), port)) {
            continue;
        }
        const std::string_view digit = stem.substr(3);
        if ((digit.size() == 1 && std::isdigit(static_cast<unsigned char>(digit[0]))) ||
            digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") {
            return true;
        }
    }
    return false;
}

// A component Windows would read as something other than a plain name below
// the target: a drive ("C:x") or an alternate data stream ("a:b"), a device,
// or a name whose trailing dots and spaces Windows drops (".. " climbs, "a."
// is "a").
bool is_hostile_on_windows(std::string_view component) {
    if (component.find(':') != std::string_view::npos) {
        return true;
    }
    if (component.back() == '.' || component.back() == ' ') {
        return component != "." && component != "..";
    }
    return is_device_name(component);
}

}  // namespace

std::optional<std::vector<std::string>> safe_relative_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (!name.empty() && is_separator(name.front())) {
        return std::nullopt;
    }
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) {
            ++end;
        }
        const std::string_view component = name.substr(start, end - start);
        if (!component.empty() && is_hostile_on_windows(component)) {
            return std::nullopt;
        }
        if (component == "..") {
            if (components.empty()) {
                return std::nullopt;
            }
            components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
        start = end + 1;
    }
    return components;
}

}  // namespace nimbo::archive
