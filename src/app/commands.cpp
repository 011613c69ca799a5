#include "app/commands.hpp"

#include <utility>

#include "app/install_progress_events.hpp"
#include "launcher/discovery.hpp"
#include "launcher/elevation.hpp"
#include "launcher/install.hpp"
#include "launcher/launch.hpp"
#include "presence/presence.hpp"

namespace nimbo::app {
namespace {

using nlohmann::json;

using webhost::ArgumentType;
using webhost::CallKind;
using webhost::PageCall;

CallResult null_or_error(std::expected<void, std::string> outcome) {
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    return json(nullptr);
}

CallResult open_log_folder(platform::System& system) {
    auto executable = system.files.executable_path();
    if (!executable) {
        return std::unexpected(executable.error().text());
    }
    if (!executable->has_parent_path()) {
        return std::unexpected("не вдалося визначити папку");
    }
    auto folder = system.files.launcher_directory(executable->parent_path());
    if (!folder) {
        return std::unexpected(folder.error().text());
    }
    auto opened = system.shell.open_folder(*folder);
    if (!opened) {
        return std::unexpected(opened.error().text());
    }
    return json(nullptr);
}

CallResult hide_main_window_to_tray(Application& app) {
    if (Window* window = app.window(main_window_label)) {
        window->hide();
    }
    return json(nullptr);
}

// A call whose body answers at once on the main loop.
PageCall immediate(std::string name, std::vector<webhost::ArgumentRule> arguments,
                   std::function<CallResult(const json& args)> body) {
    return {std::move(name), CallKind::command, std::move(arguments),
            [body = std::move(body)](const json& args, CallReply reply) { reply(body(args)); }};
}

// A call whose body blocks, so it runs on a worker; it answers what the body
// returns.
PageCall blocking(CommandContext& context, std::string name,
                  std::vector<webhost::ArgumentRule> arguments,
                  std::function<CallResult(const json& args)> body) {
    return context.blocking.call(std::move(name), CallKind::command, std::move(arguments),
                                 std::move(body));
}

std::expected<void, std::string> install_with_progress(CommandContext& context) {
    InstallProgressMeter meter([&context](json payload) {
        if (context.emit) {
            context.emit(install_progress_event, std::move(payload));
        }
    });
    return launcher::install_rage(context.system, context.client_archive, std::ref(meter));
}

std::optional<std::string> optional_text(const json& value) {
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

}  // namespace

std::vector<PageCall> command_calls(CommandContext& context) {
    return {
        // The registry it reads may wait for the prefix to be chosen.
        blocking(context, "check_rage_installed", {},
                 [&context](const json&) {
                     return CallResult(json(launcher::check_rage_installed(context.system)));
                 }),
        blocking(context, "install_rage", {},
                 [&context](const json&) { return null_or_error(install_with_progress(context)); }),
        blocking(context, "play_rage", {{"address", ArgumentType::optional_string}},
                 [&context](const json& args) {
                     return null_or_error(
                         launcher::play_rage(context.system, context.state.launch_in_progress,
                                             optional_text(args["address"]), context.launch));
                 }),
        immediate("relaunch_as_admin", {},
                  [&context](const json&) {
                      auto relaunched = launcher::relaunch_as_admin(context.system);
                      if (relaunched) {
                          context.app.request_exit(0);
                      }
                      return null_or_error(std::move(relaunched));
                  }),
        immediate("open_log_folder", {},
                  [&context](const json&) { return open_log_folder(context.system); }),
        immediate("update_discord_presence_online", {{"online", ArgumentType::int32}},
                  [&context](const json& args) {
                      return null_or_error(presence::update_discord_presence_online(
                          context.presence, args["online"].get<std::int32_t>()));
                  }),
        immediate("hide_main_window_to_tray", {},
                  [&context](const json&) { return hide_main_window_to_tray(context.app); }),
        immediate("set_minimize_to_tray_on_close", {{"enabled", ArgumentType::boolean}},
                  [&context](const json& args) {
                      context.state.close_to_tray.store(args["enabled"].get<bool>());
                      return CallResult(json(nullptr));
                  }),
    };
}

}  // namespace nimbo::app
