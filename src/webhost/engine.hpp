#pragma once
// What a web engine gives the host core (primitives only) and what it tells
// the core (its own events). The core owns the behaviour; an engine binds a
// window system and a web view to these few calls. The build links exactly
// one engine, whose create_engine makes it.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "webhost/navigation.hpp"
#include "webhost/operations.hpp"
#include "webhost/page.hpp"
#include "webhost/router.hpp"
#include "webhost/window.hpp"

namespace nimbo::webhost {

// Why the engine cannot go on: what the player is told (empty: nothing) and
// what the log says.
struct EngineFailure {
    std::string player_text;
    std::string detail;
};

// The engine's events. The engine calls them on the main thread from inside
// its own callbacks; each answers at once and leaves any further work to the
// main loop, so no modal box, shell call or nested loop runs inside them.
class EngineEvents {
  public:
    virtual ~EngineEvents() = default;
    // The player or the page asks to close the main window. The engine keeps
    // it; the core decides later and calls Engine::destroy_window if it goes.
    virtual void close_requested() = 0;
    // The main window and its view are gone.
    virtual void window_destroyed() = 0;
    // Whether the view may load `url`, for its own navigation or for a window
    // the page asks for; a refused address may be opened outside later.
    virtual bool navigation_requested(const std::string& url, NavigationKind kind) = 0;
    virtual void message_received(MessageSource source, std::string text) = 0;
    // The answer to a request for `path` under the application origin.
    virtual PageResponse resource_requested(std::string_view path) = 0;
    virtual void tray_menu_chosen(std::string item_id) = 0;
    virtual void tray_icon_clicked(TrayEvent event) = 0;
    // Something outside the program asks it to end, as a plain taskkill does:
    // the core ends it as the tray's quit item would.
    virtual void quit_requested() = 0;
    // The page's process ended (it crashed or stopped answering) and the page
    // with it: the core has it loaded again.
    virtual void page_crashed(std::string detail) = 0;
    // The page could not be loaded at all.
    virtual void page_failed(std::string detail) = 0;
    // The engine cannot show the page any more (it failed to start, or a
    // process of it is gone for good): the program ends with 1.
    virtual void engine_failed(EngineFailure failure) = 0;
};

class Engine {
  public:
    virtual ~Engine() = default;
    // Runs `task` on the main loop after the current event; any thread.
    virtual void post(std::function<void()> task) = 0;
    // Runs the main loop until quit_loop().
    virtual void run_loop() = 0;
    virtual void quit_loop() = 0;
    // True while a nested loop (a modal box) runs inside the main loop.
    virtual bool in_nested_loop() const = 0;
    // The main window, hidden, with its view loading the page.
    virtual std::expected<Window*, EngineFailure> create_window(const WindowSpec& wanted) = 0;
    virtual void destroy_window() = 0;
    // Loads the page again from its entry address; nothing while there is no
    // view (or while the engine is making its view again).
    virtual void reload_page() = 0;
    virtual std::expected<void, std::string> create_tray(const TraySpec& wanted) = 0;
    // Runs `script` in the page's bridge, on the main thread.
    virtual void evaluate(const std::string& script) = 0;
    // Shows the system's folder chooser over the main window and returns at
    // once; `done` gets the chosen folder (UTF-8) or nothing, on the main
    // loop. An engine whose edition has no use for it answers nothing.
    virtual void choose_folder(const std::string& /*title*/,
                               std::function<void(std::optional<std::string>)> done) {
        done(std::nullopt);
    }
    // Lets go of what would outlive the process (the tray icon, the view's
    // browser) before it ends.
    virtual void shut_down() = 0;
};

using EngineFactory =
    std::function<std::expected<std::unique_ptr<Engine>, std::string>(EngineEvents& events)>;

// Connects to the display and makes this build's engine.
std::expected<std::unique_ptr<Engine>, std::string> create_engine(EngineEvents& events);

}  // namespace nimbo::webhost
