#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>

#include "platform/process_id.hpp"

namespace nimbo::platform {
namespace {

using Guard = std::unique_ptr<SingleInstanceGuard>;

// An identifier of its own per test, so no running launcher is involved.
std::string fresh_identifier() {
    return "test.nimbo." + std::to_string(current_process_id()) + "." +
           std::to_string(std::random_device{}());
}

TEST(SingleInstance, ALaterStartIsHandedToTheRunningOne) {
    const std::string id = fresh_identifier();
    auto first = claim_single_instance(id);
    ASSERT_TRUE(first.has_value()) << first.error();
    Guard& guard = std::get<Guard>(*first);
    std::promise<void> activated;
    guard->listen([&] { activated.set_value(); });

    auto outcome = claim_single_instance(id);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(std::holds_alternative<ForwardedToRunning>(*outcome));
    EXPECT_EQ(activated.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(SingleInstance, ASuccessorIsNotTurnedAwayByAnExitingInstance) {
    const std::string id = fresh_identifier();
    auto first = claim_single_instance(id);
    ASSERT_TRUE(first.has_value());
    Guard& guard = std::get<Guard>(*first);

    // The successor reaches the old instance, which lets go without answering.
    auto successor = std::async(std::launch::async, [&] { return claim_single_instance(id); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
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

TEST(SingleInstance, ReleaseWaitsForARunningActivationThenLetsASuccessorIn) {
    const std::string id = fresh_identifier();
    auto first = claim_single_instance(id);
    ASSERT_TRUE(first.has_value()) << first.error();
    Guard& guard = std::get<Guard>(*first);
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    guard->listen([&] {
        entered.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    auto second = claim_single_instance(id);
    ASSERT_TRUE(second.has_value()) << second.error();
    ASSERT_TRUE(std::holds_alternative<ForwardedToRunning>(*second));
    entered.get_future().wait();

    guard->release();
    EXPECT_TRUE(finished.load());
    auto successor = claim_single_instance(id);
    ASSERT_TRUE(successor.has_value()) << successor.error();
    EXPECT_TRUE(std::holds_alternative<Guard>(*successor));
}

}  // namespace
}  // namespace nimbo::platform
