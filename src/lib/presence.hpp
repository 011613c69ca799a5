#pragma once
#include <cstdint>
#include <expected>
#include <string>

namespace nimbo::lib {

// The body of the command update_discord_presence_online.
std::expected<void, std::string> update_discord_presence_online(std::int32_t online);

}  // namespace nimbo::lib
