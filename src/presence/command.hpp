#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace nimbo::presence {

// What the rest of the program tells the presence service.
struct PresenceCommand {
    // The player is in the game (a status report of the game channel).
    struct InGame {
        std::optional<std::int64_t> player_id;
        std::optional<std::int64_t> started_at;  // milliseconds since the UNIX epoch
        std::optional<std::string> text;
        bool operator==(const InGame&) const = default;
    };
    // The player is back in the launcher.
    struct Launcher {
        bool operator==(const Launcher&) const = default;
    };
    // The server's online count, as the page last fetched it.
    struct Online {
        std::uint32_t count = 0;
        bool operator==(const Online&) const = default;
    };

    std::variant<InGame, Launcher, Online> value;
    bool operator==(const PresenceCommand&) const = default;
};

// Queues one command for a presence service; never blocks.
using PresenceSender = std::function<std::expected<void, std::string>(PresenceCommand)>;

}  // namespace nimbo::presence
