#pragma once
// An unbounded first-in first-out queue with any number of senders and one
// receiver. Sending never waits for the receiver; the receiver waits for a
// command until a deadline on the monotonic clock.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace nimbo::base {

template <typename T>
class CommandChannel {
    struct Shared {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<T> items;
        std::size_t senders = 1;
        bool receiver_alive = true;
        bool closed = false;  // closed on purpose: no more sends, receiver ends
    };

  public:
    enum class Wait { received, timed_out, closed };

    class Sender {
      public:
        Sender(const Sender& other) : shared_(other.shared_) { add_sender(); }
        Sender& operator=(const Sender& other) {
            Sender copy(other);
            std::swap(shared_, copy.shared_);
            return *this;
        }
        ~Sender() { drop_sender(); }

        // Queues `item`; fails when the receiver is gone or the channel closed.
        bool send(T item) const {
            {
                std::lock_guard lock(shared_->mutex);
                if (!shared_->receiver_alive || shared_->closed) {
                    return false;
                }
                shared_->items.push_back(std::move(item));
            }
            shared_->arrived.notify_one();
            return true;
        }

        // Ends the channel for everybody: later sends fail and the receiver
        // sees it closed once it has taken what is queued.
        void close() const {
            {
                std::lock_guard lock(shared_->mutex);
                shared_->closed = true;
            }
            shared_->arrived.notify_all();
        }

      private:
        friend class CommandChannel;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

        void add_sender() {
            std::lock_guard lock(shared_->mutex);
            ++shared_->senders;
        }
        void drop_sender() {
            if (!shared_) {
                return;
            }
            bool last;
            {
                std::lock_guard lock(shared_->mutex);
                last = --shared_->senders == 0;
            }
            if (last) {
                shared_->arrived.notify_all();
            }
        }

        std::shared_ptr<Shared> shared_;
    };

    class Receiver {
      public:
        Receiver(Receiver&& other) noexcept = default;
        Receiver& operator=(Receiver&&) = delete;
        Receiver(const Receiver&) = delete;
        ~Receiver() {
            if (!shared_) {
                return;
            }
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_alive = false;
            shared_->items.clear();
        }

        // Takes the next item into `item`, waiting until `deadline` at most.
        // Closed once no sender is left (or the channel was closed) and
        // nothing is queued.
        Wait receive_until(std::chrono::steady_clock::time_point deadline, std::optional<T>& item) {
            std::unique_lock lock(shared_->mutex);
            const auto ready = [this] {
                return !shared_->items.empty() || shared_->senders == 0 || shared_->closed;
            };
            if (!shared_->arrived.wait_until(lock, deadline, ready)) {
                return Wait::timed_out;
            }
            if (shared_->items.empty()) {
                return Wait::closed;
            }
            item = std::move(shared_->items.front());
            shared_->items.pop_front();
            return Wait::received;
        }

      private:
        friend class CommandChannel;
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

        std::shared_ptr<Shared> shared_;
    };

    static std::pair<Sender, Receiver> make() {
        auto shared = std::make_shared<Shared>();
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace nimbo::base
