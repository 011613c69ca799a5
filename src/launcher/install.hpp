#pragma once
#include <expected>
#include <string>

#include "platform/system.hpp"

namespace nimbo::launcher {

// The body of the command install_rage: installs the client into "mp" beside
// the launcher. A failure has been reported to the user; its numbered text is
// the error.
std::expected<void, std::string> install_rage(platform::System& system);

}  // namespace nimbo::launcher
