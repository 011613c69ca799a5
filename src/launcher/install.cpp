#include "launcher/install.hpp"

namespace nimbo::launcher {

std::expected<void, std::string> install_rage(platform::System&) {
    return std::unexpected("not available yet");
}

}  // namespace nimbo::launcher
