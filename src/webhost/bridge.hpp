#pragma once
// The page side of the bridge and its wire format. The page calls
// window.__nimbo (injected before its own scripts); each engine adds its own
// relay, present only in the application's top frame, which alone can reach
// the host's message handler and defines window.__nimboSettle and
// window.__nimboEvent, through which the host answers.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nimbo::webhost {

// window.__nimbo, for the page's own world.
std::string_view page_bridge_script();

struct BridgeRequest {
    enum class Kind { invoke, host };
    std::uint64_t id = 0;
    Kind kind = Kind::invoke;
    std::string name;
    nlohmann::json args;
};

std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text);

// Scripts for the relay's world that settle call `id` or deliver an event.
std::string settle_script(std::uint64_t id,
                          const std::expected<nlohmann::json, std::string>& result);
std::string event_script(std::string_view event, const nlohmann::json& payload);

}  // namespace nimbo::webhost
