#include "game_channel/status.hpp"

#include <string>

#include "game_channel/message.hpp"
#include "game_channel/white_space.hpp"

namespace nimbo::game_channel {

void on_channel_text(std::uint64_t connection_id, StatusReporterCell& last_status_connection,
                     std::string_view text, const lib::PresenceSender& presence,
                     const lib::LineWriter& error_line) {
    auto message = parse_game_message(text);
    if (!message || message->type != "status") {
        return;
    }
    // The reporter is recorded even when the presence cannot take the report.
    last_status_connection.exchange(connection_id);

    std::optional<std::string> status_text;
    if (message->text) {
        if (auto trimmed = trim_white_space(*message->text); !trimmed.empty()) {
            status_text = std::string(trimmed);
        }
    }
    auto sent = presence(lib::PresenceCommand{
        lib::PresenceCommand::InGame{message->player_id, message->started_at, status_text}});
    if (!sent) {
        error_line("[game channel presence] " + sent.error());
    }
}

void on_channel_closed(std::uint64_t connection_id,
                       const StatusReporterCell& last_status_connection,
                       const lib::PresenceSender& presence) {
    if (last_status_connection.load() == connection_id) {
        (void)presence(lib::PresenceCommand{lib::PresenceCommand::Launcher{}});
    }
}

}  // namespace nimbo::game_channel
