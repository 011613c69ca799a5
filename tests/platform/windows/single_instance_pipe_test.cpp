#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>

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

}  // namespace
}  // namespace nimbo::platform::windows_edition
