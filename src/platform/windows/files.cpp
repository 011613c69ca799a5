#include "platform/windows/files.hpp"

#include <windows.h>

#include <string>

#include "platform/windows/wide.hpp"
#include "platform/windows/win32_error.hpp"

namespace nimbo::platform::windows_edition {
namespace {

// The longest path the system hands out, "\\?\" form included.
constexpr DWORD longest_path = 32768;

using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

GetTempPathFunction temp_path_function() {
    static const auto newer = reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
    return newer != nullptr ? newer : &GetTempPathW;
}

}  // namespace

std::expected<std::filesystem::path, OsError> Win32Files::executable_path() const {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const auto size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) {
            return std::unexpected(last_win32_error());
        }
        if (length < size) {
            buffer.resize(length);
            return std::filesystem::path(without_verbatim_prefix(std::move(buffer)));
        }
        if (size >= longest_path) {
            return std::unexpected(win32_error(ERROR_INSUFFICIENT_BUFFER));
        }
        buffer.resize(size * 2);
    }
}

std::filesystem::path Win32Files::temp_dir() const {
    const auto get_temp_path = temp_path_function();
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD length = get_temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length > buffer.size()) {
        buffer.resize(length);
        length = get_temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length > buffer.size()) {
        return std::filesystem::path(L".");
    }
    buffer.resize(length);
    if (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/')) {
        buffer.pop_back();
    }
    return std::filesystem::path(std::move(buffer));
}

}  // namespace nimbo::platform::windows_edition
