#include "platform/windows/files.hpp"

#include <windows.h>

#include <optional>
#include <string>

#include "base/product.hpp"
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

std::optional<std::wstring> variable(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length >= value.size()) {
        value.resize(length);
        length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    }
    if (length == 0 || length >= value.size()) {
        return std::nullopt;
    }
    value.resize(length);
    return value;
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

std::expected<std::filesystem::path, OsError> Win32Files::work_dir() const {
    const auto local = variable(L"LOCALAPPDATA");
    if (!local || !std::filesystem::path(*local).is_absolute()) {
        return std::unexpected(win32_error(ERROR_ENVVAR_NOT_FOUND));
    }
    const auto folder = std::filesystem::path(*local) / to_wide(base::identifier);
    const std::wstring native = long_path(folder);
    if (!CreateDirectoryW(native.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return std::unexpected(last_win32_error());
    }
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::unexpected(last_win32_error());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::unexpected(win32_error(ERROR_DIRECTORY));
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::unexpected(win32_error(ERROR_REPARSE_ATTRIBUTE_CONFLICT));
    }
    return folder;
}

std::expected<ViewFolders, OsError> Win32Files::view_folders() const {
    auto work = work_dir();
    if (!work) {
        return std::unexpected(work.error());
    }
    return ViewFolders{*work / L"WebView2", *work / L"WebView2"};
}

}  // namespace nimbo::platform::windows_edition
