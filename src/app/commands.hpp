#pragma once
// The eight commands the page may call, as entries of the host's table of
// page calls: each with its argument rules and its body. While install_rage
// works, its progress reaches the page as "install-progress" events.
#include <functional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "app/window_tray.hpp"
#include "launcher/install.hpp"
#include "launcher/launch.hpp"
#include "platform/system.hpp"
#include "presence/command.hpp"
#include "webhost/blocking_calls.hpp"
#include "webhost/page_calls.hpp"

namespace nimbo::app {

using webhost::CallReply;
using webhost::CallResult;
using webhost::PageEvents;

struct CommandContext {
    platform::System& system;
    AppState& state;
    Application& app;
    webhost::BlockingCalls blocking;
    launcher::ClientArchiveSource client_archive;
    launcher::LaunchOptions launch;
    presence::PresenceSender presence;
    PageEvents emit;
};

// The eight commands. The synchronous ones answer on the main loop, the
// blocking ones on a worker of `context.blocking`.
std::vector<webhost::PageCall> command_calls(CommandContext& context);

}  // namespace nimbo::app
