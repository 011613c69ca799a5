/*
 * Routes named commands with JSON arguments to the launcher and answers through a reply callback.
 * dispatch_command checks the arguments, then either runs the action at once or hands it to
 * run_async, which replies from a worker task. Success is answered with JSON null, except for the
 * install check, which returns its result. A bad argument is answered with an error text and the
 * action is not run.
 */
#include "lib/commands.hpp"

#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "launcher/discovery.hpp"
#include "launcher/elevation.hpp"
#include "launcher/install.hpp"
#include "launcher/launch.hpp"
#include "lib/logging.hpp"
#include "lib/presence.hpp"

namespace nimbo::lib {
namespace {

using nlohmann::json;
using ArgResult = std::expected<json, std::string>;

std::string argument_error(std::string_view command, std::string_view argument,
                           std::string_view expected) {
    return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) +
           "`: expected " + std::string(expected);
}

// The member `key` of the arguments, or null when it is missing.
json member(const json& args, std::string_view key) {
    // Arguments that are not an object count as having no members, so a required argument then
    // fails its type check.
    if (!args.is_object()) {
        return nullptr;
    }
    auto it = args.find(key);
    return it == args.end() ? json(nullptr) : *it;
}

std::expected<std::int32_t, std::string> int32_argument(const json& args, std::string_view command,
                                                        std::string_view key) {
    const json value = member(args, key);
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    // The library calls unsigned numbers integers too, so they are handled first by their own
    // range: 2147483647 passes, 2147483648 does not.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t{high}) {
        return static_cast<std::int32_t>(value.get<std::uint64_t>());
    }
    // Unsigned values are kept out here because reading 18446744073709551615 as signed would give
    // -1 and pass the range check. Fractions such as 1.5 match neither branch.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto number = value.get<std::int64_t>();
        if (number >= low && number <= high) {
            return static_cast<std::int32_t>(number);
        }
    }
    return std::unexpected(argument_error(command, key, "a 32-bit signed integer"));
}

std::expected<bool, std::string> bool_argument(const json& args, std::string_view command,
                                               std::string_view key) {
    const json value = member(args, key);
    if (!value.is_boolean()) {
        return std::unexpected(argument_error(command, key, "a boolean"));
    }
    return value.get<bool>();
}

std::expected<std::optional<std::string>, std::string> optional_string_argument(
    const json& args, std::string_view command, std::string_view key) {
    const json value = member(args, key);
    // A missing member and an explicit null both mean that no value was given.
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_string()) {
        return std::unexpected(argument_error(command, key, "a string or null"));
    }
    return value.get<std::string>();
}

CommandResult null_or_error(std::expected<void, std::string> outcome) {
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    return json(nullptr);
}

// Hands a blocking body to a worker. A body that dies with an exception
// answers as a failed worker task would, never as a success.
void run_async(CommandContext& context, std::function<std::expected<void, std::string>()> body,
               CommandReply reply) {
    // Body and reply are moved into the task because this function may return before the task
    // runs.
    context.run_blocking([body = std::move(body), reply = std::move(reply)] {
        CommandResult result;
        try {
            result = null_or_error(body());
        } catch (const std::exception& failure) {
            result = std::unexpected("join error: task panicked: " + std::string(failure.what()));
        }
        reply(std::move(result));
    });
}

CommandResult open_log_folder(platform::System& system) {
    auto executable = system.files.executable_path();
    if (!executable) {
        return std::unexpected(executable.error().text());
    }
    if (!executable->has_parent_path()) {
        return std::unexpected("не вдалося визначити папку");
    }
    auto opened = system.shell.open_folder(executable->parent_path());
    if (!opened) {
        return std::unexpected(opened.error().text());
    }
    return json(nullptr);
}

CommandResult hide_main_window_to_tray(Application& app) {
    // Having no main window is not an error; the answer is null either way.
    if (Window* window = app.window(main_window_label)) {
        window->hide();
    }
    return json(nullptr);
}

}  // namespace

std::string unknown_command_text(std::string_view name) {
    return "command " + std::string(name) + " not found";
}

// For a known name the reply is used once, either here or by the worker. For an unknown name it is
// never called, so answering is left to the caller.
Dispatch dispatch_command(CommandContext& context, std::string_view name, const json& args,
                          CommandReply reply) {
    if (name == "check_rage_installed") {
        reply(json(launcher::check_rage_installed(context.system)));
    } else if (name == "install_rage") {
        // The task keeps a reference into the context, which must therefore outlive the worker.
        run_async(context, [&system = context.system] { return launcher::install_rage(system); },
                  std::move(reply));
    } else if (name == "play_rage") {
        auto address = optional_string_argument(args, name, "address");
        if (!address) {
            reply(std::unexpected(address.error()));
            // Returning here keeps the game from being started and a second reply from being sent.
            return Dispatch::handled;
        }
        run_async(
            context,
            [&context, address = std::move(*address)] {
                // The address was moved into the task, since the local variable is gone once this
                // function returns.
                return launcher::play_rage(context.system, context.state, address);
            },
            std::move(reply));
    } else if (name == "relaunch_as_admin") {
        reply(null_or_error(launcher::relaunch_as_admin(context.system, context.app)));
    } else if (name == "open_log_folder") {
        reply(open_log_folder(context.system));
    } else if (name == "update_discord_presence_online") {
        auto online = int32_argument(args, name, "online");
        reply(online ? null_or_error(update_discord_presence_online(*online))
                     : CommandResult(std::unexpected(online.error())));
    } else if (name == "hide_main_window_to_tray") {
        reply(hide_main_window_to_tray(context.app));
    } else if (name == "set_minimize_to_tray_on_close") {
        auto enabled = bool_argument(args, name, "enabled");
        // The setting is stored only when the argument is a real boolean; otherwise the old value
        // stays and the error is sent.
        if (enabled) {
            context.state.close_to_tray.store(*enabled);
        }
        reply(enabled ? CommandResult(json(nullptr))
                      : CommandResult(std::unexpected(enabled.error())));
    } else {
        return Dispatch::not_handled;
    }
    return Dispatch::handled;
}

}  // namespace nimbo::lib
