#include "platform/thread_name.hpp"

#include <windows.h>

#include "platform/windows/wide.hpp"

namespace nimbo::platform {

void name_current_thread(std::string_view name) {
    // Windows 10 1607 and later; looked up so that older systems still start.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description != nullptr) {
        const std::wstring wide = windows_edition::to_wide(name);
        set_description(GetCurrentThread(), wide.c_str());
    }
}

}  // namespace nimbo::platform
