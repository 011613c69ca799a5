#pragma once
// The game channel's transport: a WebSocket endpoint on the IPv4 loopback
// address for the multiplayer client's in-game browser.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/diagnostics.hpp"
#include "presence/command.hpp"

namespace nimbo::game_channel {

struct GameChannelOptions {
    // Tried in order; the first that binds serves the whole run.
    std::vector<std::uint16_t> ports = {48655, 48656, 48657};
    std::chrono::milliseconds accept_retry_pause = std::chrono::seconds(1);
    // Whether a port may be bound again while connections of an earlier run
    // linger on it (SO_REUSEADDR). Only POSIX systems give the option that
    // meaning: on Windows it lets a listener share a port that another
    // program listens on, so a taken port would not move the channel on.
    bool reuse_address = true;
    // A connection that has not completed its upgrade within this time is
    // closed: idle connections must not use up the descriptors the game needs.
    std::chrono::milliseconds upgrade_time_limit = std::chrono::seconds(10);
    // The most upgraded connections open at once. The in-game browser needs
    // one; the rest cover a page that reloads before its old connection has
    // gone. While they are all taken, a new upgrade request is answered
    // "503 Service Unavailable" and closed before it becomes a WebSocket: the
    // page's socket fails as if the launcher were not running, and it tries
    // again as it would then.
    std::size_t connection_limit = 8;
    // An upgraded connection from which nothing arrives for this long is
    // closed. Half-way through the channel pings the peer, which a live
    // browser answers by itself, so a quiet game keeps its connection and
    // only a peer that has stopped reading loses it.
    std::chrono::milliseconds idle_time_limit = std::chrono::seconds(60);
    // The largest upgrade request (headers and any body) and the largest
    // message read; a status report is a few hundred bytes.
    std::size_t upgrade_request_limit = 8 * 1024;
    std::size_t message_limit = 64 * 1024;
    // The one Origin an upgrade request may name (absent or unreadable: any).
    std::string allowed_origin;
    // Where status reports go; required.
    presence::PresenceSender presence;
    base::LineWriter output_line = base::write_stdout_line;
    base::LineWriter error_line = base::write_stderr_line;
};

// Starts the listener as a detached task on `io` and returns at once. A
// channel that cannot bind any port writes why and stays disabled.
void start_game_channel(boost::asio::io_context& io, GameChannelOptions options);

}  // namespace nimbo::game_channel
