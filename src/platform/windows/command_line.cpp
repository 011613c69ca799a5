#include "platform/windows/command_line.hpp"

#include "platform/windows/wide.hpp"

namespace nimbo::platform::windows_edition {

std::wstring quote_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote every backslash counts double.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring command_line(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments) {
    std::wstring line = L"\"" + program.native() + L"\"";
    for (const auto& argument : arguments) {
        line += L' ';
        line += quote_argument(to_wide(argument));
    }
    return line;
}

}  // namespace nimbo::platform::windows_edition
