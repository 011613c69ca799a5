#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>

namespace nimbo::platform {
namespace {

using Guard = std::unique_ptr<SingleInstanceGuard>;

// An identifier of its own per test, so no running launcher is involved.
std::string fresh_identifier() {
    return "test.nimbo." + std::to_string(::getpid()) + "." +
           std::to_string(std::random_device{}());
}

// A raw connection to the running instance's socket.
int connect_raw(const std::string& id) {
    const std::string name = id + ".instance." + std::to_string(::getuid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return ::connect(peer, reinterpret_cast<sockaddr*>(&address), length) == 0 ? peer : -1;
}

TEST(SingleInstance, GarbageOnTheSocketIsNotTakenForASecondStart) {
    const std::string id = fresh_identifier();
    auto first = claim_single_instance(id);
    ASSERT_TRUE(first.has_value());
    Guard& guard = std::get<Guard>(*first);
    std::atomic<int> activations{0};
    guard->listen([&] { ++activations; });

    const int peer = connect_raw(id);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::write(peer, "GET / HTTP/1.0\r\n", 16), 16);
    // The guard hangs up on it without an answer.
    pollfd entry{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, 5000), 1);
    char reply[8];
    EXPECT_EQ(::read(peer, reply, sizeof reply), 0);
    ::close(peer);
    guard->release();
    EXPECT_EQ(activations.load(), 0);
}

}  // namespace
}  // namespace nimbo::platform
