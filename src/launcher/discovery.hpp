#pragma once
#include "platform/system.hpp"

namespace nimbo::launcher {

// Whether the multiplayer client is installed. Never fails.
bool check_rage_installed(const platform::System& system);

}  // namespace nimbo::launcher
