#include "webhost/operations.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/arguments.hpp"
#include "webhost/page.hpp"

namespace nimbo::webhost {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 15> allowed_operations{
    "window.show",           "window.hide",       "window.minimize",
    "window.close",          "window.center",     "window.startDragging",
    "window.setSize",        "window.setMinSize", "window.setResizable",
    "window.currentMonitor", "opener.open",       "process.restart",
    "app.version",           "updater.check",     "updater.downloadAndInstall",
};

base::ArgumentReader arguments(std::string_view name, const json& args) {
    return base::ArgumentReader("host operation", name, args);
}

OperationResult window_size_operation(std::string_view name, const json& args,
                                      WindowControl* window,
                                      void (WindowControl::*apply)(int, int)) {
    const auto reader = arguments(name, args);
    auto width = reader.pixels("width");
    if (!width) {
        return std::unexpected(width.error());
    }
    auto height = reader.pixels("height");
    if (!height) {
        return std::unexpected(height.error());
    }
    if (window != nullptr) {
        (window->*apply)(*width, *height);
    }
    return json(nullptr);
}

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
        auto resizable = arguments(name, args).boolean("resizable");
        if (!resizable) {
            return std::unexpected(resizable.error());
        }
        if (window != nullptr) {
            window->set_resizable(*resizable);
        }
        return json(nullptr);
    }
    // window.currentMonitor
    const auto monitor = window != nullptr ? window->current_monitor() : std::nullopt;
    if (!monitor) {
        return json(nullptr);
    }
    return json{{"width", monitor->width},
                {"height", monitor->height},
                {"scaleFactor", monitor->scale_factor}};
}

OperationResult open_operation(HostServices& services, const json& args) {
    constexpr std::string_view wanted = "an http, https, mailto or tel address";
    const auto reader = arguments("opener.open", args);
    auto url = reader.string("url", wanted);
    if (url && !is_external_link(*url)) {
        url = std::unexpected(reader.error("url", wanted));
    }
    if (!url) {
        return std::unexpected(url.error());
    }
    auto opened = services.open_external(*url);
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
        reply(std::unexpected(services.restart()));
    } else if (name == "app.version") {
        reply(json(services.version));
    } else if (name == "updater.check") {
        if (services.updater.check) {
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

}  // namespace nimbo::webhost
