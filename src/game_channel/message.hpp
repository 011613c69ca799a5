#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbo::game_channel {

// The one message the in-game browser sends on the channel.
struct GameMessage {
    std::string type;
    std::optional<std::int64_t> player_id;
    std::optional<std::string> text;
    std::optional<std::int64_t> started_at;  // milliseconds since the UNIX epoch

    bool operator==(const GameMessage&) const = default;
};

// Reads one message: a JSON object with "type", "playerId", "text" and
// "startedAt" (other members ignored), or an array of exactly these four
// values. Nullopt for anything else: invalid JSON, something besides white
// space around the value, a duplicate member, a wrong type, an id or start
// that is not an integer in the signed 64-bit range.
std::optional<GameMessage> parse_game_message(std::string_view text);

}  // namespace nimbo::game_channel
