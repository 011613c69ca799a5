#include "platform/windows/win32_error.hpp"

#include <windows.h>

#include <cwctype>

#include "platform/windows/wide.hpp"

namespace nimbo::platform::windows_edition {

OsError win32_error(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message(buffer != nullptr ? buffer : L"", length);
    LocalFree(buffer);
    // The system's messages end in a line break.
    while (!message.empty() && std::iswspace(static_cast<wint_t>(message.back()))) {
        message.pop_back();
    }
    if (message.empty()) {
        message = L"Unknown error";
    }
    return OsError{static_cast<int>(code), to_utf8(message)};
}

OsError last_win32_error() {
    return win32_error(GetLastError());
}

}  // namespace nimbo::platform::windows_edition
