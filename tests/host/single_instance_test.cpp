#include "host/single_instance.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <random>

namespace nimbo::host {
namespace {

using Guard = std::unique_ptr<SingleInstanceGuard>;

// An identifier of its own per test, so no running launcher is involved.
std::string fresh_identifier() {
    return "test.nimbo." + std::to_string(::getpid()) + "." +
           std::to_string(std::random_device{}());
}

bool wait_readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 5000) == 1;
}

TEST(SingleInstance, ALaterStartIsHandedToTheRunningOne) {
    const std::string id = fresh_identifier();
    auto first = claim_single_instance(id);
    ASSERT_TRUE(first.has_value()) << first.error();
    Guard& guard = std::get<Guard>(*first);

    auto second = std::async(std::launch::async, [&] { return claim_single_instance(id); });
    ASSERT_TRUE(wait_readable(guard->listener()));
    EXPECT_TRUE(guard->answer_one());
    auto outcome = second.get();
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(std::holds_alternative<ForwardedToRunning>(*outcome));
}

TEST(SingleInstance, ASuccessorIsNotTurnedAwayByAnExitingInstance) {
    const std::string id = fresh_identifier();
    auto first = claim_single_instance(id);
    ASSERT_TRUE(first.has_value());
    Guard& guard = std::get<Guard>(*first);

    // The successor reaches the old instance, which lets go without answering.
    auto successor = std::async(std::launch::async, [&] { return claim_single_instance(id); });
    ASSERT_TRUE(wait_readable(guard->listener()));
    guard->release();
    auto outcome = successor.get();
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(std::holds_alternative<Guard>(*outcome));
}

TEST(SingleInstance, AnInstanceThatNeverAnswersIsReportedNotWaitedForForever) {
    const std::string id = fresh_identifier();
    auto first = claim_single_instance(id);
    ASSERT_TRUE(first.has_value());
    auto second = claim_single_instance(id, {.patience = std::chrono::milliseconds(200)});
    ASSERT_FALSE(second.has_value());
    EXPECT_NE(second.error().find("does not answer"), std::string::npos);
}

TEST(SingleInstance, GarbageOnTheSocketIsNotTakenForASecondStart) {
    const std::string id = fresh_identifier();
    auto first = claim_single_instance(id);
    ASSERT_TRUE(first.has_value());
    Guard& guard = std::get<Guard>(*first);
    EXPECT_FALSE(guard->answer_one());  // nobody waiting

    const std::string name = id + ".instance." + std::to_string(::getuid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&address),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
              0);
    ASSERT_EQ(::write(peer, "GET / HTTP/1.0\r\n", 16), 16);
    ASSERT_TRUE(wait_readable(guard->listener()));
    EXPECT_FALSE(guard->answer_one());
    ::close(peer);
}

}  // namespace
}  // namespace nimbo::host
