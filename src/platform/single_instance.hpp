#pragma once
// One running launcher per user. The first start becomes the running
// instance; a later start hands its request to that one and ends.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace nimbo::platform {

// Held by the running instance.
class SingleInstanceGuard {
  public:
    virtual ~SingleInstanceGuard() = default;
    // Starts answering later starts: `activated` runs, on a thread of the
    // guard, once for each start of this user's launcher. Call at most once.
    virtual void listen(std::function<void()> activated) = 0;
    // Stops answering and lets go, so that a successor started now becomes
    // the running instance. Waits until no `activated` call is running.
    virtual void release() = 0;
};

struct ForwardedToRunning {};
// This user's launcher runs, but with rights this start may not reach (it was
// started as administrator by a launcher that made its guard without the
// rights a normal start needs). Starting a second one beside it would have
// both work on the same folders.
struct RunningOutOfReach {};

struct SingleInstanceOptions {
    // How long a later start waits for the running instance, or for an
    // exiting one to let go, before it gives up.
    std::chrono::milliseconds patience{10000};
};

using SingleInstanceClaim =
    std::variant<std::unique_ptr<SingleInstanceGuard>, ForwardedToRunning, RunningOutOfReach>;

// Either this process is now the running instance, or its start was handed to
// the running one. An error means neither could be done.
std::expected<SingleInstanceClaim, std::string> claim_single_instance(
    std::string_view identifier, SingleInstanceOptions options = {});

}  // namespace nimbo::platform
