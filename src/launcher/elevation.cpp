#include "launcher/elevation.hpp"

namespace nimbo::launcher {

std::expected<void, std::string> relaunch_as_admin(platform::System&, lib::Application&) {
    return std::unexpected("not available yet");
}

}  // namespace nimbo::launcher
