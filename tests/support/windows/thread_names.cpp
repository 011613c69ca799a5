/*
 * Lists the names of the threads of this process. It walks a snapshot of the threads of the whole
 * system, keeps those this process owns, opens each and asks for its description. The list is
 * empty if there is no snapshot or the system lacks GetThreadDescription.
 */
#include "support/thread_names.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "platform/windows/unique_handle.hpp"
#include "platform/windows/wide.hpp"

namespace nimbo::testing {

std::vector<std::string> thread_names() {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time, once, because older Windows versions do not export it and a direct
    // import would keep the program from loading.
    static const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    std::vector<std::string> names;
    platform::windows_edition::UniqueHandle snapshot(
        CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot || get_description == nullptr) {
        return names;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        // A thread snapshot covers the whole system whatever process id it is given.
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) {
            continue;
        }
        // A thread may have ended since the snapshot; it then fails to open and is skipped.
        platform::windows_edition::UniqueHandle thread(
            OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
        PWSTR description = nullptr;
        if (thread && SUCCEEDED(get_description(thread.get(), &description))) {
            names.push_back(platform::windows_edition::to_utf8(description));
            // The description was allocated by the call and belongs to the caller.
            LocalFree(description);
        }
    }
    return names;
}

}  // namespace nimbo::testing
