/*
 * Builds the table entries through which the page drives its window, opens outside links, restarts
 * the program and reads its version. Each entry pairs a name and argument rules with a handler
 * that answers through a CallReply. PageCalls::dispatch checks the rules before it runs the
 * handler, so handlers index their arguments directly. The window is fetched through a function on
 * each call, because Host builds these entries before it has a window.
 */
#include "webhost/operations.hpp"

#include <array>
#include <memory>
#include <utility>

#include "webhost/page.hpp"

namespace nimbo::webhost {
namespace {

using nlohmann::json;
using WindowSource = std::function<Window*()>;

// Every window operation answers null, also while there is no window.
PageCall window_call(std::string name, std::vector<ArgumentRule> arguments,
                     std::function<void(Window&, const json&)> act, const WindowSource& window) {
    return {std::move(name), CallKind::host_operation, std::move(arguments),
            [act = std::move(act), window](const json& args, CallReply reply) {
                if (Window* target = window()) {
                    act(*target, args);
                }
                reply(json(nullptr));
            }};
}

std::vector<ArgumentRule> size_rules() {
    return {{"width", ArgumentType::pixels}, {"height", ArgumentType::pixels}};
}

std::vector<PageCall> window_calls(const WindowSource& window, const std::function<void()>& shown) {
    using Action = void (Window::*)();
    // Only operations without arguments or a follow-up step fit this table; window.show is added
    // apart because it also has to run `shown`.
    static constexpr std::array<std::pair<std::string_view, Action>, 5> actions{{
        {"window.hide", &Window::hide},
        {"window.minimize", &Window::minimize},
        {"window.close", &Window::close},
        {"window.center", &Window::center},
        {"window.startDragging", &Window::start_dragging},
    }};
    std::vector<PageCall> calls;
    calls.push_back(window_call(
        "window.show", {},
        [shown](Window& w, const json&) {
            // The order matters: the window is shown first and then reported. Host's callback
            // marks the page as shown, which keeps a pending watch from offering a reload, and
            // clears the crash count. With no window this action does not run, so nothing is
            // reported.
            w.show();
            if (shown) {
                shown();
            }
        },
        window));
    for (const auto& [name, action] : actions) {
        calls.push_back(window_call(
            std::string(name), {}, [action](Window& w, const json&) { (w.*action)(); }, window));
    }
    calls.push_back(window_call(
        "window.setSize", size_rules(),
        [](Window& w, const json& args) { w.set_size(args["width"], args["height"]); }, window));
    calls.push_back(window_call(
        "window.setMinSize", size_rules(),
        [](Window& w, const json& args) { w.set_min_size(args["width"], args["height"]); },
        window));
    calls.push_back(window_call(
        "window.setResizable", {{"resizable", ArgumentType::boolean}},
        [](Window& w, const json& args) { w.set_resizable(args["resizable"]); }, window));
    calls.push_back({"window.currentMonitor",
                     CallKind::host_operation,
                     {},
                     [window](const json&, CallReply reply) {
                         Window* target = window();
                         // A missing window and a window that knows no monitor both end as an
                         // empty optional, and the page gets null for either.
                         const auto monitor = target ? target->current_monitor() : std::nullopt;
                         if (!monitor) {
                             reply(json(nullptr));
                             return;
                         }
                         reply(json{{"width", monitor->width},
                                    {"height", monitor->height},
                                    {"scaleFactor", monitor->scale_factor}});
                     }});
    return calls;
}

PageCall open_call(HostOperationTargets& targets) {
    return {"opener.open",
            CallKind::host_operation,
            {{"url", ArgumentType::string, "an http, https, mailto or tel address",
              [](std::string_view url) { return is_external_link(url); }}},
            [open = targets.open_external](const json& args, CallReply reply) {
                auto opened = open(args["url"].get<std::string>());
                reply(opened ? CallResult(json(nullptr))
                             : CallResult(std::unexpected(std::move(opened.error()))));
            }};
}

}  // namespace

std::vector<PageCall> host_operation_calls(HostOperationTargets targets) {
    std::vector<PageCall> all = window_calls(targets.window, targets.window_shown);
    all.push_back(open_call(targets));
    all.push_back({"process.restart",
                   CallKind::host_operation,
                   {},
                   [restart = targets.restart](const json&, CallReply reply) {
                       // A restart that works does not return, so a reply is sent only on failure
                       // and the returned string is its error text.
                       reply(std::unexpected(restart()));
                   }});
    all.push_back(
        {"app.version",
         CallKind::host_operation,
         {},
         [version = targets.version](const json&, CallReply reply) { reply(json(version)); }});
    return all;
}

}  // namespace nimbo::webhost
