#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/local_ipc.hpp"

namespace nimbo::platform::linux_edition {

// Looks up an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> process_environment(const char* name);

// The socket paths of endpoint `index`, in the order they are tried: the
// runtime folder itself, then the folders of the Flatpak and Snap packages.
std::vector<std::filesystem::path> discord_ipc_paths(int index,
                                                     const EnvironmentLookup& environment);

// Discord's endpoints as Unix stream sockets "discord-ipc-N".
class LinuxLocalIpc final : public LocalIpc {
  public:
    explicit LinuxLocalIpc(EnvironmentLookup environment = process_environment)
        : environment_(std::move(environment)) {}

    std::expected<std::unique_ptr<IpcConnection>, OsError> connect(int index) override;

  private:
    EnvironmentLookup environment_;
};

}  // namespace nimbo::platform::linux_edition
