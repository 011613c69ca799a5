#include "platform/thread_name.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

namespace nimbo::platform {
namespace {

TEST(ThreadName, TheSystemListsTheThreadUnderItsName) {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr) {
        GTEST_SKIP() << "this system keeps no thread descriptions";
    }
    std::wstring seen;
    std::thread([&] {
        name_current_thread("discord-presence ї");
        wchar_t* description = nullptr;
        if (SUCCEEDED(get_description(GetCurrentThread(), &description))) {
            seen = description;
            LocalFree(description);
        }
    }).join();
    EXPECT_EQ(seen, L"discord-presence ї");
}

}  // namespace
}  // namespace nimbo::platform
