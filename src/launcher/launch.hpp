#pragma once
// The game launch: point the client's server list at this server, clear its
// stale resource cache, end running client and game processes and start the
// client's updater elevated.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "launcher/launch_error.hpp"
#include "platform/system.hpp"

namespace nimbo::launcher {

inline constexpr std::uint16_t default_server_port = 22005;

struct LaunchOptions {
    std::string default_server_host;
    // This server's resource cache folder inside the client (32 lower-case hex digits).
    std::string resource_cache_folder;
};

struct ServerAddress {
    std::string host;
    std::uint16_t port = default_server_port;

    bool operator==(const ServerAddress&) const = default;
};

// The built-in server: the default server host and port 22005.
ServerAddress default_server(const LaunchOptions& options);

// "host" or "host:port" as the page received it; anything unusable (or
// nothing) is the default server as a whole.
ServerAddress parse_server_address(const std::optional<std::string>& address,
                                   const LaunchOptions& options);

// The client's server list with `server` as the only favourite and the only
// recent server.
std::string server_list_text(const ServerAddress& server);

// Writes the server list into clientdata\cef\clientdata\storage.json below
// the install directory, replacing whatever was there.
std::expected<void, LaunchError> write_server_list(const platform::WindowsPaths& paths,
                                                   const std::filesystem::path& install_dir,
                                                   const ServerAddress& server);

// Ends every client and game process; the number actually ended.
std::size_t kill_game_processes(platform::Processes& processes);

// Deletes this server's resource cache inside the client, logging the outcome.
void remove_stale_resource_cache(const platform::System& system,
                                 const std::filesystem::path& install_dir,
                                 const LaunchOptions& options);

// The launch in a known install directory, from the server list to the
// started updater.
std::expected<void, LaunchError> launch_installed(platform::System& system,
                                                  const std::filesystem::path& install_dir,
                                                  const ServerAddress& server,
                                                  const LaunchOptions& options);

// Resolves the install directory (the one beside the launcher first), then
// launch_installed.
std::expected<void, LaunchError> launch_rage(platform::System& system, const ServerAddress& server,
                                             const LaunchOptions& options);

// The body of the command play_rage. Single flight: a call while a launch is
// running is ignored with success; `launch_in_progress` is held while one
// runs. A failure has been reported to the user; its numbered text is the error.
std::expected<void, std::string> play_rage(platform::System& system,
                                           std::atomic<bool>& launch_in_progress,
                                           const std::optional<std::string>& address,
                                           const LaunchOptions& options);

}  // namespace nimbo::launcher
