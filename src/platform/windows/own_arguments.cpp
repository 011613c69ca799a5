#include "platform/own_arguments.hpp"

#include <windows.h>
// After windows.h, which declares what it builds on.
#include <shellapi.h>

#include "platform/windows/wide.hpp"

namespace nimbo::platform {

std::vector<std::string> own_arguments() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (argv == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(windows_edition::to_utf8(argv[i]));
    }
    LocalFree(argv);
    return arguments;
}

}  // namespace nimbo::platform
