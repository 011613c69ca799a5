#pragma once
#include <expected>
#include <optional>
#include <string>

#include "lib/app_state.hpp"
#include "platform/system.hpp"

namespace nimbo::launcher {

// The body of the command play_rage. A failure has been reported to the user;
// its numbered text is the error.
std::expected<void, std::string> play_rage(platform::System& system, lib::AppState& state,
                                           const std::optional<std::string>& address);

}  // namespace nimbo::launcher
