#pragma once
// The web-view host: the main loop, the main window with its web view, the
// bridge between page and program, the tray and the single-instance guard.
// Each engine (webhost/gtk, webhost/webview2) implements it; the build links
// exactly one, whose create_host makes it.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/error_box.hpp"
#include "platform/single_instance.hpp"
#include "webhost/operations.hpp"
#include "webhost/router.hpp"
#include "webhost/runtime.hpp"
#include "webhost/window.hpp"

namespace nimbo::webhost {

using WindowEventHandler = std::function<CloseDecision(Window&, WindowEvent)>;
using TrayMenuHandler = std::function<void(std::string_view item_id)>;
using TrayIconHandler = std::function<void(const TrayEvent& event)>;
using SetupStep = std::function<std::expected<void, std::string>()>;

struct HostHandlers {
    CommandHandler command;
    WindowEventHandler window_event;
    TrayMenuHandler tray_menu;
    // Clicks on the icon itself; the menu's own button never arrives here.
    TrayIconHandler tray_icon;
    std::function<void()> second_instance;
    SetupStep setup;
};

struct HostOptions {
    // The single-instance guard whose later starts reach `second_instance`;
    // may be null.
    std::unique_ptr<platform::SingleInstanceGuard> guard;
    // The service the page may connect to, named in its security policy.
    std::string service_origin;
};

class Host : public Application {
  public:
    void set_handlers(HostHandlers handlers) { handlers_ = std::move(handlers); }
    // What the page's host operations act on; the window member is filled in
    // by the host while the main window exists.
    HostServices& services() { return services_; }
    Runtime& runtime() { return runtime_; }
    // Sends an event to the page, from any thread.
    void emit(std::string_view event, nlohmann::json payload) {
        services_.emit(event, std::move(payload));
    }

    // The engine's modal error box; callable from any thread.
    virtual platform::ErrorBox& message_box() = 0;
    virtual std::expected<void, std::string> create_main_window(const WindowSpec& wanted) = 0;
    // The tray icon is kept by the host for the rest of the process.
    virtual std::expected<void, std::string> create_tray(const TraySpec& wanted) = 0;
    // Runs the set-up step as the loop starts, then the loop until it ends,
    // and ends the process with the loop's exit code. Workers are not joined.
    [[noreturn]] virtual void run() = 0;

  protected:
    HostHandlers handlers_;
    HostServices services_;
    Runtime runtime_{2, 4};
};

// Connects to the display and makes this build's host.
std::expected<std::unique_ptr<Host>, std::string> create_host(HostOptions options);

}  // namespace nimbo::webhost
