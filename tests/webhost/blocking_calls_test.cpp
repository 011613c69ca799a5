#include "webhost/blocking_calls.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace nimbo::webhost {
namespace {

using nlohmann::json;

// Runs every body at once, as a worker would later, and records the log.
struct Fixture {
    std::vector<std::string> logged;
    int ran = 0;
    BlockingCalls blocking{[this](std::function<void()> body) {
                               ++ran;
                               body();
                           },
                           [this](std::string_view line) { logged.emplace_back(line); }};
    std::vector<CallResult> answers;
    CallReply reply() {
        return [this](CallResult result) { answers.push_back(std::move(result)); };
    }
};

TEST(BlockingCalls, TheBodyRunsOnTheWorkerWithTheCheckedArguments) {
    Fixture f;
    PageCalls calls;
    ASSERT_TRUE(calls.add(f.blocking.call(
        "twice", CallKind::command, {{"n", ArgumentType::int32}},
        [](const json& args) -> CallResult { return json(args["n"].get<int>() * 2); })));
    calls.dispatch(CallKind::command, "twice", {{"n", 21}, {"other", true}}, f.reply());
    calls.dispatch(CallKind::command, "twice", {{"n", "21"}}, f.reply());
    ASSERT_EQ(f.answers.size(), 2u);
    EXPECT_EQ(f.answers[0], CallResult(json(42)));
    EXPECT_FALSE(f.answers[1]);
    EXPECT_EQ(f.ran, 1);  // a refused argument never reaches a worker
}

TEST(BlockingCalls, AThrowingBodyIsLoggedAndAnsweredOnceAsAFailure) {
    Fixture f;
    f.blocking.run([]() -> CallResult { throw std::runtime_error("out of memory"); }, f.reply());
    f.blocking.run([]() -> CallResult { throw 7; }, f.reply());
    ASSERT_EQ(f.answers.size(), 2u);
    EXPECT_EQ(f.answers[0], CallResult(std::unexpect,
                                       "join error: the worker stopped on an exception: "
                                       "out of memory"));
    EXPECT_FALSE(f.answers[1]);
    ASSERT_EQ(f.logged.size(), 2u);
    EXPECT_NE(f.logged[0].find("out of memory"), std::string::npos);
}

TEST(BlockingCalls, AReplyPassesOnItsFirstAnswerOnly) {
    std::vector<CallResult> answers;
    CallReply once = answer_once([&](CallResult result) { answers.push_back(std::move(result)); });
    once(json(1));
    once(json(2));
    once(std::unexpected(std::string("late")));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], CallResult(json(1)));
}

}  // namespace
}  // namespace nimbo::webhost
