#pragma once
// The asynchronous runtime: an asio io_context served by worker threads for
// network tasks, and a pool of threads for command bodies that block.
#include <functional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace nimbo::webhost {

class Runtime {
  public:
    Runtime(unsigned io_threads, unsigned blocking_threads);
    // The workers are not joined: they end with the process.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::io_context& io() { return io_; }
    void run_blocking(std::function<void()> body);

  private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> io_workers_;
    boost::asio::thread_pool blocking_;
};

}  // namespace nimbo::webhost
