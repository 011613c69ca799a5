#include "lib/presence.hpp"

namespace nimbo::lib {

std::expected<void, std::string> update_discord_presence_online(std::int32_t) {
    return std::unexpected("not available yet");
}

}  // namespace nimbo::lib
