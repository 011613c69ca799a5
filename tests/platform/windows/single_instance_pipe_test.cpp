#include <windows.h>
// After windows.h, which declares what they build on.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

#include "platform/single_instance.hpp"
#include "platform/windows/single_instance.hpp"
#include "platform/windows/unique_handle.hpp"

namespace nimbo::platform::windows_edition {
namespace {

using Guard = std::unique_ptr<SingleInstanceGuard>;

std::string fresh_identifier() {
    return "test.nimbo." + std::to_string(GetCurrentProcessId()) + "." +
           std::to_string(std::random_device{}());
}

TEST(SingleInstancePipe, GarbageOnThePipeIsNotTakenForASecondStart) {
    const std::string id = fresh_identifier();
    auto first = claim_single_instance(id);
    ASSERT_TRUE(first.has_value()) << first.error();
    Guard& guard = std::get<Guard>(*first);
    std::atomic<int> activations{0};
    guard->listen([&] { ++activations; });

    const UniqueHandle peer(CreateFileW(instance_pipe_name(id).c_str(),
                                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
    ASSERT_TRUE(peer) << GetLastError();
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(peer.get(), "GET / HTTP/1.0\r\n", 16, &count, nullptr));
    // The guard hangs up on it without an answer.
    char reply[8];
    EXPECT_FALSE(ReadFile(peer.get(), reply, sizeof reply, &count, nullptr));
    EXPECT_EQ(count, 0u);
    guard->release();
    EXPECT_EQ(activations.load(), 0);
}

TEST(SingleInstancePipe, ThePipeIsNamedForTheUser) {
    const std::wstring name = instance_pipe_name("com.nimbo.launcher");
    EXPECT_TRUE(name.starts_with(L"\\\\.\\pipe\\com.nimbo.launcher-"));
    EXPECT_TRUE(name.ends_with(user_identity()));
    EXPECT_TRUE(user_identity().starts_with(L"S-1-5-")) << "no SID, only a user name";
}

// The SIDs the object's DACL allows, in order; empty when it cannot be read.
std::vector<std::wstring> allowed_sids(HANDLE object) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<std::wstring> sids;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        wchar_t* text = nullptr;
        if (GetAce(dacl, i, &ace) &&
            static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
            ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &text)) {
            sids.emplace_back(text);
            LocalFree(text);
        }
    }
    LocalFree(descriptor);
    return sids;
}

// An elevated launcher would otherwise make both with its token's default
// DACL (administrators and SYSTEM), which the same user's normal start
// cannot open.
TEST(SingleInstancePipe, TheMutexAndPipeAdmitThisUserAndSystemOnly) {
    const std::string id = fresh_identifier();
    auto first = claim_single_instance(id);
    ASSERT_TRUE(first.has_value()) << first.error();
    const std::wstring mutex_name =
        L"Local\\" + std::wstring(id.begin(), id.end()) + L"-" + user_identity();
    const UniqueHandle mutex(OpenMutexW(READ_CONTROL, FALSE, mutex_name.c_str()));
    const UniqueHandle pipe(CreateFileW(instance_pipe_name(id).c_str(), READ_CONTROL, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(mutex) << GetLastError();
    ASSERT_TRUE(pipe) << GetLastError();
    const std::vector<std::wstring> expected{L"S-1-5-18", user_identity()};
    EXPECT_EQ(allowed_sids(mutex.get()), expected);
    EXPECT_EQ(allowed_sids(pipe.get()), expected);
}

// What an older launcher started as administrator leaves: a mutex that this
// user's normal start may not open. That start neither becomes a second
// running instance nor fails over to running without a guard.
TEST(SingleInstancePipe, AGuardOutOfReachIsNotJoinedByASecondLauncher) {
    const std::string id = fresh_identifier();
    const std::wstring mutex_name =
        L"Local\\" + std::wstring(id.begin(), id.end()) + L"-" + user_identity();
    PSECURITY_DESCRIPTOR system_only = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;GA;;;SY)", SDDL_REVISION_1, &system_only, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, system_only, FALSE};
    const UniqueHandle elevated(CreateMutexW(&attributes, FALSE, mutex_name.c_str()));
    LocalFree(system_only);
    ASSERT_TRUE(elevated) << GetLastError();

    auto second = claim_single_instance(id, {std::chrono::milliseconds(500)});
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_TRUE(std::holds_alternative<RunningOutOfReach>(*second));
}

}  // namespace
}  // namespace nimbo::platform::windows_edition
