#pragma once
// A presence sender that records the commands it is given, from any thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "presence/command.hpp"

namespace nimbo::testing {

class RecordingPresence {
  public:
    presence::PresenceSender sender() {
        return [this](presence::PresenceCommand command) -> std::expected<void, std::string> {
            {
                std::lock_guard lock(mutex_);
                commands_.push_back(std::move(command));
            }
            changed_.notify_all();
            return {};
        };
    }

    std::vector<presence::PresenceCommand> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }

    // Waits until at least `count` commands are there; the commands then.
    std::vector<presence::PresenceCommand> wait_for(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return commands_.size() >= count; });
        return commands_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<presence::PresenceCommand> commands_;
};

}  // namespace nimbo::testing
