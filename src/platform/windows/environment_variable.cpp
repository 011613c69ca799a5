#include <windows.h>

#include "platform/environment.hpp"
#include "platform/windows/wide.hpp"

namespace nimbo::platform {

std::optional<std::string> environment_variable(const char* name) {
    const std::wstring wide_name = windows_edition::to_wide(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return windows_edition::to_utf8(value);
        }
        // Too small: `length` is the size needed, with the terminating null.
        value.resize(length);
    }
}

std::optional<std::filesystem::path> home_folder() {
    auto profile = environment_variable("USERPROFILE");
    if (!profile) {
        return std::nullopt;
    }
    std::filesystem::path folder(windows_edition::to_wide(*profile));
    if (!folder.is_absolute()) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace nimbo::platform
