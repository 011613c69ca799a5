#pragma once
#include <expected>
#include <string>

#include "lib/window_tray.hpp"
#include "platform/system.hpp"

namespace nimbo::launcher {

// Starts the launcher again elevated, then asks the host to exit with code 0.
std::expected<void, std::string> relaunch_as_admin(platform::System& system,
                                                   lib::Application& app);

}  // namespace nimbo::launcher
