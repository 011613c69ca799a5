#include "webhost/runtime.hpp"

#include <boost/asio/post.hpp>

namespace nimbo::webhost {

Runtime::Runtime(unsigned io_threads, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(io_)), blocking_(blocking_threads) {
    for (unsigned i = 0; i < io_threads; ++i) {
        io_workers_.emplace_back([this] { io_.run(); });
    }
}

Runtime::~Runtime() {
    work_.reset();
    io_.stop();
    for (auto& worker : io_workers_) {
        worker.join();
    }
    blocking_.join();
}

void Runtime::run_blocking(std::function<void()> body) {
    boost::asio::post(blocking_, std::move(body));
}

}  // namespace nimbo::webhost
