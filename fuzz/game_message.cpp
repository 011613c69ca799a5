// The game channel's message reader on any text the in-game browser could
// send. A message it reads must read back the same from the JSON object and
// from the four-element array that carry its fields, so nothing it accepted
// was misread on the way.
#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "game_channel/message.hpp"

namespace {

using nimbo::game_channel::GameMessage;

nlohmann::json optional_json(const auto& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using nimbo::fuzz::require;
    const auto message = nimbo::game_channel::parse_game_message(nimbo::fuzz::as_text(data, size));
    if (!message) {
        return 0;
    }
    const nlohmann::json object = {{"type", message->type},
                                   {"playerId", optional_json(message->player_id)},
                                   {"text", optional_json(message->text)},
                                   {"startedAt", optional_json(message->started_at)}};
    const nlohmann::json array = {message->type, optional_json(message->player_id),
                                  optional_json(message->text), optional_json(message->started_at)};
    // The reader takes only valid UTF-8, so writing it out strictly cannot fail.
    require(nimbo::game_channel::parse_game_message(object.dump()) == message,
            "a message reads back differently from its object form");
    require(nimbo::game_channel::parse_game_message(array.dump()) == message,
            "a message reads back differently from its array form");
    return 0;
}
