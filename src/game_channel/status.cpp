/*
 * Turns status messages of the channel into presence commands and gives the presence back when the
 * last reporter closes. The two handlers are tied together by the cell with the reporter's id: a
 * status message writes it, a close reads it.
 */
#include "game_channel/status.hpp"

#include <string>

#include "base/text.hpp"
#include "game_channel/message.hpp"

namespace nimbo::game_channel {

void on_channel_text(std::uint64_t connection_id, StatusReporterCell& last_status_connection,
                     std::string_view text, const presence::PresenceSender& presence,
                     const base::LineWriter& error_line) {
    auto message = parse_game_message(text);
    if (!message || message->type != "status") {
        return;
    }
    // The reporter is recorded even when the presence cannot take the report.
    last_status_connection.exchange(connection_id);

    // Text that is missing, empty or nothing but white space reaches the presence as nullopt.
    std::optional<std::string> status_text;
    if (message->text) {
        if (auto trimmed = base::trim_white_space(*message->text); !trimmed.empty()) {
            status_text = std::string(trimmed);
        }
    }
    auto sent = presence(presence::PresenceCommand{
        presence::PresenceCommand::InGame{message->player_id, message->started_at, status_text}});
    if (!sent) {
        error_line("[game channel presence] " + sent.error());
    }
}

void on_channel_closed(std::uint64_t connection_id,
                       const StatusReporterCell& last_status_connection,
                       const presence::PresenceSender& presence) {
    // If connection 3 reported and then 4 did, the cell holds 4, so closing 3 leaves the presence
    // alone.
    if (last_status_connection.load() == connection_id) {
        (void)presence(presence::PresenceCommand{presence::PresenceCommand::Launcher{}});
    }
}

}  // namespace nimbo::game_channel
