/*
 * Runs the page's host operations by name and answers through a reply callback.
 * dispatch_host_operation checks the name against the allow list first, then routes it by prefix
 * or exact match to a window, opener, restart, version or updater branch. The window and opener
 * helpers return a result that is replied at once, while the updater branches hand the reply on to
 * the updater. Window and opener arguments are checked before anything acts on them, and a bad one
 * becomes an error text naming the operation and the argument.
 */
#include "host/operations.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/page.hpp"
#include "lib/config.hpp"

namespace nimbo::host {
namespace {

using nlohmann::json;

// A new operation needs an entry here and a branch below. With the entry alone, a window name
// would be answered as window.currentMonitor and any other as updater.downloadAndInstall, because
// those two are the fall-through cases.
constexpr std::array<std::string_view, 15> allowed_operations{
    "window.show",           "window.hide",       "window.minimize",
    "window.close",          "window.center",     "window.startDragging",
    "window.setSize",        "window.setMinSize", "window.setResizable",
    "window.currentMonitor", "opener.open",       "process.restart",
    "app.version",           "updater.check",     "updater.downloadAndInstall",
};

std::string argument_error(std::string_view operation, std::string_view argument,
                           std::string_view expected) {
    return "invalid args `" + std::string(argument) + "` for host operation `" +
           std::string(operation) + "`: expected " + std::string(expected);
}

// A missing key, an explicit null and arguments that are not an object all give null, so callers
// need just one type check.
json member(const json& args, std::string_view key) {
    if (!args.is_object()) {
        return nullptr;
    }
    const auto it = args.find(key);
    return it == args.end() ? json(nullptr) : *it;
}

// A size in logical pixels: a positive whole number a window can have.
std::expected<int, std::string> size_argument(const json& args, std::string_view operation,
                                              std::string_view key) {
    const json value = member(args, key);
    if (value.is_number()) {
        const double number = value.get<double>();
        // The range is checked before rounding, so 0.6 is refused though it would round to 1,
        // while 800.5 passes and becomes 801. The upper bound also keeps the cast to int from
        // overflowing.
        if (std::isfinite(number) && number >= 1 && number <= 100000) {
            return static_cast<int>(std::lround(number));
        }
    }
    return std::unexpected(argument_error(operation, key, "a positive number of pixels"));
}

// Both sizes are read before the window is touched, so a bad height leaves the width unapplied
// too.
OperationResult window_size_operation(std::string_view name, const json& args,
                                      WindowControl* window,
                                      void (WindowControl::*apply)(int, int)) {
    auto width = size_argument(args, name, "width");
    if (!width) {
        return std::unexpected(width.error());
    }
    auto height = size_argument(args, name, "height");
    if (!height) {
        return std::unexpected(height.error());
    }
    if (window != nullptr) {
        (window->*apply)(*width, *height);
    }
    return json(nullptr);
}

// A null window is no error: the action is skipped and the page gets null, though wrong arguments
// are still reported.
OperationResult window_operation(std::string_view name, const json& args, WindowControl* window) {
    using Action = void (WindowControl::*)();
    static constexpr std::array<std::pair<std::string_view, Action>, 6> actions{{
        {"window.show", &WindowControl::show},
        {"window.hide", &WindowControl::hide},
        {"window.minimize", &WindowControl::minimize},
        {"window.close", &WindowControl::close},
        {"window.center", &WindowControl::center},
        {"window.startDragging", &WindowControl::start_dragging},
    }};
    for (const auto& [action_name, action] : actions) {
        if (name == action_name) {
            if (window != nullptr) {
                (window->*action)();
            }
            return json(nullptr);
        }
    }
    if (name == "window.setSize") {
        return window_size_operation(name, args, window, &WindowControl::set_size);
    }
    if (name == "window.setMinSize") {
        return window_size_operation(name, args, window, &WindowControl::set_min_size);
    }
    if (name == "window.setResizable") {
        const json resizable = member(args, "resizable");
        if (!resizable.is_boolean()) {
            return std::unexpected(argument_error(name, "resizable", "a boolean"));
        }
        if (window != nullptr) {
            window->set_resizable(resizable.get<bool>());
        }
        return json(nullptr);
    }
    // window.currentMonitor
    const auto monitor = window != nullptr ? window->current_monitor() : std::nullopt;
    // Null tells the page that there is no window or no known monitor.
    if (!monitor) {
        return json(nullptr);
    }
    return json{{"width", monitor->width},
                {"height", monitor->height},
                {"scaleFactor", monitor->scale_factor}};
}

OperationResult open_operation(HostServices& services, const json& args) {
    const json url = member(args, "url");
    // The type test must come first, as get throws when the JSON value is not a string.
    if (!url.is_string() || !is_external_link(url.get<std::string>())) {
        return std::unexpected(
            argument_error("opener.open", "url", "an http, https, mailto or tel address"));
    }
    auto opened = services.open_external(url.get<std::string>());
    if (!opened) {
        return std::unexpected(opened.error());
    }
    return json(nullptr);
}

std::string not_available(std::string_view name) {
    return "host operation `" + std::string(name) + "` is not available yet";
}

}  // namespace

bool is_allowed_operation(std::string_view name) {
    return std::ranges::find(allowed_operations, name) != allowed_operations.end();
}

void dispatch_host_operation(HostServices& services, std::string_view name, const json& args,
                             OperationReply reply) {
    if (!is_allowed_operation(name)) {
        reply(std::unexpected("host operation `" + std::string(name) + "` is not allowed"));
    } else if (name.starts_with("window.")) {
        reply(window_operation(name, args, services.window));
    } else if (name == "opener.open") {
        reply(open_operation(services, args));
    } else if (name == "process.restart") {
        // The return value of restart is sent as the error, so a reply from this branch never
        // reports success.
        reply(std::unexpected(services.restart()));
    } else if (name == "app.version") {
        reply(json(lib::config::version));
    } else if (name == "updater.check") {
        if (services.updater.check) {
            // The reply is moved away, so nothing after this may call it; answering is now up to
            // the updater.
            services.updater.check(std::move(reply));
        } else {
            reply(std::unexpected(not_available(name)));
        }
    } else if (services.updater.download_and_install) {  // updater.downloadAndInstall
        services.updater.download_and_install(services.emit, std::move(reply));
    } else {
        reply(std::unexpected(not_available(name)));
    }
}

}  // namespace nimbo::host
