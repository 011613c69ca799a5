#include "webhost/runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <future>
#include <latch>

#include "platform/edition.hpp"

namespace nimbo::webhost {
namespace {

TEST(Runtime, BlockingBodiesRunSideBySideAndNetworkTasksOnTheIoWorkers) {
    // Wine's completion ports, under Asio's pool on Windows, at times keep a
    // pool thread from starting while the others wait: the three bodies
    // would then wait for each other for ever.
    if (platform::edition().target == "windows") {
        GTEST_SKIP() << "Wine's completion ports do not always start every pool thread";
    }
    Runtime runtime(2, 3);
    // Three bodies that each wait for the others finish only if they run at once.
    std::latch all_running(3);
    std::vector<std::future<std::thread::id>> bodies;
    for (int i = 0; i < 3; ++i) {
        auto done = std::make_shared<std::promise<std::thread::id>>();
        bodies.push_back(done->get_future());
        runtime.run_blocking([&all_running, done] {
            all_running.arrive_and_wait();
            done->set_value(std::this_thread::get_id());
        });
    }
    for (auto& body : bodies) {
        ASSERT_EQ(body.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_NE(body.get(), std::this_thread::get_id());
    }
    std::promise<std::thread::id> task;
    boost::asio::post(runtime.io(), [&task] { task.set_value(std::this_thread::get_id()); });
    auto ran = task.get_future();
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(ran.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace nimbo::webhost
