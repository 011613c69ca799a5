#include "support/windows_parameters.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <stdexcept>

#include "platform/windows/wide.hpp"

namespace nimbo::testing {

std::vector<std::string> read_windows_parameters(std::string_view parameters) {
    // The first word is the program, read without escapes: a plain one.
    const std::wstring line = L"program " + platform::windows_edition::to_wide(parameters);
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
    if (words == nullptr) {
        throw std::runtime_error("CommandLineToArgvW failed");
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(platform::windows_edition::to_utf8(words[i]));
    }
    LocalFree(words);
    return arguments;
}

}  // namespace nimbo::testing
