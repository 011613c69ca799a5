#pragma once
// What the channel's messages mean: status reports become the in-game
// presence, and the connection that reported last hands the presence back to
// the launcher when it closes.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "base/diagnostics.hpp"
#include "presence/command.hpp"

namespace nimbo::game_channel {

// The id of the connection that sent the latest status report; 0 for none.
using StatusReporterCell = std::atomic<std::uint64_t>;

// Handles one text message of connection `connection_id`. Never fails
// towards the caller; a failed send is written to `error_line`.
void on_channel_text(std::uint64_t connection_id, StatusReporterCell& last_status_connection,
                     std::string_view text, const presence::PresenceSender& presence,
                     const base::LineWriter& error_line);

// Called once when an upgraded connection ends.
void on_channel_closed(std::uint64_t connection_id,
                       const StatusReporterCell& last_status_connection,
                       const presence::PresenceSender& presence);

}  // namespace nimbo::game_channel
