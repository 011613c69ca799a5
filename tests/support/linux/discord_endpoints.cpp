#include "support/discord_endpoints.hpp"

#include <string>

#include "base/utf8_path.hpp"
#include "platform/linux/local_ipc.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::testing {

// A runtime folder of the test's own, the only place the IPC looks.
struct PrivateDiscordEndpoints::State {
    TempDir runtime;
    platform::linux_edition::LinuxLocalIpc ipc{
        [this](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "XDG_RUNTIME_DIR") {
                return base::path_utf8(runtime.path());
            }
            return std::nullopt;
        }};
};

PrivateDiscordEndpoints::PrivateDiscordEndpoints() : state_(std::make_unique<State>()) {}

PrivateDiscordEndpoints::~PrivateDiscordEndpoints() = default;

platform::LocalIpc& PrivateDiscordEndpoints::ipc() {
    return state_->ipc;
}

std::filesystem::path PrivateDiscordEndpoints::endpoint(int index) const {
    return state_->runtime / ("discord-ipc-" + std::to_string(index));
}

}  // namespace nimbo::testing
