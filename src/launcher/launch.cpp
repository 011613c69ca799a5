#include "launcher/launch.hpp"

namespace nimbo::launcher {

std::expected<void, std::string> play_rage(platform::System&, lib::AppState&,
                                           const std::optional<std::string>&) {
    return std::unexpected("not available yet");
}

}  // namespace nimbo::launcher
