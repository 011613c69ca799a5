#pragma once
// The page side of the bridge and its wire format. The page calls
// window.__nimbo (injected before its own scripts); a second script in an
// isolated world, present only in the application's top frame, is the only
// code that can reach the host's message handler.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nimbo::webhost {

inline constexpr std::string_view bridge_world = "nimbo-bridge";
inline constexpr std::string_view bridge_handler = "nimbo";

// window.__nimbo, for the page's own world.
std::string_view page_bridge_script();
// The relay between the page's world and the host, for the isolated world.
std::string_view relay_script();

struct BridgeRequest {
    enum class Kind { invoke, host };
    std::uint64_t id = 0;
    Kind kind = Kind::invoke;
    std::string name;
    nlohmann::json args;
};

std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text);

// Scripts for the isolated world that settle call `id` or deliver an event.
std::string settle_script(std::uint64_t id,
                          const std::expected<nlohmann::json, std::string>& result);
std::string event_script(std::string_view event, const nlohmann::json& payload);

}  // namespace nimbo::webhost
