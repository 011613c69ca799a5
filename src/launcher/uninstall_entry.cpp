/*
 * Works out candidate folders from the text fields of an uninstall entry. Each function trims its
 * field first; the command and icon fields are then cut down to a file path, whose parent folder
 * is the answer. Nothing here looks at the disk.
 */
#include "launcher/uninstall_entry.hpp"

#include "base/text.hpp"
#include "platform/windows_path.hpp"

namespace nimbo::launcher {
namespace {

std::string_view trim_quotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '"') {
        text.remove_suffix(1);
    }
    return text;
}

// The length of the first Unicode white space character at `position`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t position) {
    // White space characters take at most three bytes in UTF-8, so longer pieces need no test.
    for (std::size_t length = 1; length <= 3 && position + length <= text.size(); ++length) {
        const auto piece = text.substr(position, length);
        if (base::trim_white_space(piece).empty()) {
            return length;
        }
    }
    return 0;
}

}  // namespace

bool is_rage_display_name(std::string_view display_name) {
    return base::ascii_equals_ignoring_case(display_name, "RAGE Multiplayer");
}

std::optional<std::string> install_location_candidate(std::string_view install_location) {
    return std::string(trim_quotes(base::trim_white_space(install_location)));
}

std::optional<std::string> uninstall_string_candidate(std::string_view uninstall_string) {
    std::string_view text = base::trim_white_space(uninstall_string);
    std::string_view command;
    if (text.starts_with('"')) {
        text.remove_prefix(1);
        // With no closing quote, find gives npos and substr keeps all the remaining text.
        command = text.substr(0, text.find('"'));
    } else {
        std::size_t end = 0;
        while (end < text.size() && white_space_at(text, end) == 0) {
            ++end;
        }
        command = text.substr(0, end);
    }
    return platform::windows_path_parent(command);
}

std::optional<std::string> display_icon_candidate(std::string_view display_icon) {
    std::string_view text = trim_quotes(base::trim_white_space(display_icon));
    // A comma counts as the index separator only when no backslash follows it, so the comma in
    // "C:\a,b\x.exe" stays.
    if (const auto comma = text.rfind(',');
        comma != std::string_view::npos &&
        text.substr(comma + 1).find('\\') == std::string_view::npos) {
        text = text.substr(0, comma);
    }
    // Quotes are trimmed again because the index hid the closing one: "C:\x\a.exe",0 loses its
    // first quote above and its last one only here.
    return platform::windows_path_parent(trim_quotes(text));
}

}  // namespace nimbo::launcher
