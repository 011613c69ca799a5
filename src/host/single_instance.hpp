#pragma once
// One running launcher per user: the first start listens on an abstract Unix
// socket named after the application's identifier and the user; a later start
// hands its request to that one and ends. No session bus is needed.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace nimbo::host {

// Held by the running instance; requests from later starts arrive through it.
class SingleInstanceGuard {
  public:
    explicit SingleInstanceGuard(int listener) : listener_(listener) {}
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    int listener() const { return listener_; }
    // Answers one waiting request; true when it came from this user's launcher.
    bool answer_one();
    // Stops listening, so that a successor started now becomes the running one.
    void release();

  private:
    int listener_;
};

struct ForwardedToRunning {};

struct SingleInstanceOptions {
    // How long a later start waits for the running instance, or for an
    // exiting one to let go, before it gives up.
    std::chrono::milliseconds patience{10000};
};

// Either this process is now the running instance, or its start was handed to
// the running one. An error means neither could be done.
std::expected<std::variant<std::unique_ptr<SingleInstanceGuard>, ForwardedToRunning>, std::string>
claim_single_instance(std::string_view identifier, SingleInstanceOptions options = {});

}  // namespace nimbo::host
