#pragma once
// The eight commands the page may call, and the dispatcher that routes a call
// by name to its body after checking the arguments. While install_rage works,
// its progress reaches the page as "install-progress" events.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "app/window_tray.hpp"
#include "launcher/install.hpp"
#include "launcher/launch.hpp"
#include "platform/system.hpp"
#include "presence/command.hpp"

namespace nimbo::app {

// A JSON value on success, one error text on failure.
using CommandResult = std::expected<nlohmann::json, std::string>;
// Receives the answer of one call; called once, on the main thread for the
// synchronous commands and on a worker thread for the asynchronous ones.
using CommandReply = std::function<void(CommandResult)>;
// Runs a blocking body on a worker thread of the runtime.
using BlockingRunner = std::function<void(std::function<void()>)>;
// Sends an event to the page; callable from any thread.
using PageEvents = std::function<void(std::string_view event, nlohmann::json payload)>;

struct CommandContext {
    platform::System& system;
    AppState& state;
    Application& app;
    BlockingRunner run_blocking;
    launcher::ClientArchiveSource client_archive;
    launcher::LaunchOptions launch;
    presence::PresenceSender presence;
    PageEvents emit;
};

enum class Dispatch { handled, not_handled };

// Compares `name` exactly with the eight command names. For a known name it
// checks the arguments and runs the body, answering through `reply`; for any
// other name it answers nothing and returns not_handled.
Dispatch dispatch_command(CommandContext& context, std::string_view name,
                          const nlohmann::json& args, CommandReply reply);

// The bridge's answer for a name outside the table.
std::string unknown_command_text(std::string_view name);

}  // namespace nimbo::app
