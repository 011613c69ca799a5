#pragma once
// The game channel's transport: a WebSocket endpoint on the IPv4 loopback
// address for the multiplayer client's in-game browser.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "lib/diagnostics.hpp"
#include "lib/presence.hpp"

namespace nimbo::game_channel {

struct GameChannelOptions {
    // Tried in order; the first that binds serves the whole run.
    std::vector<std::uint16_t> ports = {48655, 48656, 48657};
    std::chrono::milliseconds accept_retry_pause = std::chrono::seconds(1);
    std::string allowed_origin;  // defaults to the allowed_origin setting
    lib::PresenceSender presence = lib::send_presence;
    lib::LineWriter output_line = lib::write_stdout_line;
    lib::LineWriter error_line = lib::write_stderr_line;

    GameChannelOptions();
};

// Starts the listener as a detached task on `io` and returns at once. A
// channel that cannot bind any port writes why and stays disabled.
void start_game_channel(boost::asio::io_context& io, GameChannelOptions options = {});

}  // namespace nimbo::game_channel
