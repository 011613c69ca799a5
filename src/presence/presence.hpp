#pragma once
// The rich-presence service: one thread that owns the connection to Discord and
// the presence state, fed through an unbounded command queue.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "base/command_channel.hpp"
#include "base/diagnostics.hpp"
#include "platform/local_ipc.hpp"
#include "presence/command.hpp"

namespace nimbo::presence {

inline constexpr std::string_view presence_not_initialized = "Discord presence is not initialized";
inline constexpr std::string_view presence_channel_closed = "sending on a closed channel";

// Wall clock in whole milliseconds since the UNIX epoch; 0 before 1970.
std::int64_t wall_clock_ms();

struct PresenceOptions {
    std::string client_id;    // the Discord application's id
    std::string site_domain;  // shown as "на <site_domain>"
    std::chrono::milliseconds connect_retry_wait = std::chrono::seconds(15);
    std::chrono::milliseconds refresh_period = std::chrono::seconds(60);
    std::function<std::int64_t()> now = wall_clock_ms;
    base::LineWriter error_line = base::write_stderr_line;
};

class PresenceService {
  public:
    // Starts the thread "discord-presence". If it cannot be started, every
    // send fails with "sending on a closed channel".
    PresenceService(platform::LocalIpc& ipc, PresenceOptions options);
    // Closes the queue and waits for the thread, which closes its connection.
    ~PresenceService();
    PresenceService(const PresenceService&) = delete;
    PresenceService& operator=(const PresenceService&) = delete;

    std::expected<void, std::string> send(PresenceCommand command) const;
    // A sending end for other threads; it fails once this service is gone.
    PresenceSender sender() const;

  private:
    using Channel = base::CommandChannel<PresenceCommand>;
    PresenceService(platform::LocalIpc& ipc, PresenceOptions options,
                    std::pair<Channel::Sender, Channel::Receiver> ends);

    Channel::Sender sender_;
    std::thread thread_;
};

// The process-wide sending end: filled once by start_presence, never emptied.
class PresenceSlot {
  public:
    // Keeps the first sender it is given; later ones are discarded.
    void fill(PresenceSender sender);
    std::expected<void, std::string> send(PresenceCommand command) const;

  private:
    std::once_flag once_;
    PresenceSender sender_;
    std::atomic<bool> filled_{false};
};

PresenceSlot& presence_slot();

// Starts the process's presence service once and fills the slot with its
// sending end; later calls change nothing. The service lives until the
// process ends.
void start_presence(platform::LocalIpc& ipc, PresenceOptions options);

// Queues `command` for the process's presence service: "Discord presence is
// not initialized" before start_presence, "sending on a closed channel" when
// its thread is gone.
std::expected<void, std::string> send_presence(PresenceCommand command);

// The body of the command update_discord_presence_online: negative counts
// become 0.
std::expected<void, std::string> update_discord_presence_online(std::int32_t online);
std::expected<void, std::string> update_discord_presence_online(const PresenceSender& sender,
                                                                std::int32_t online);

}  // namespace nimbo::presence
