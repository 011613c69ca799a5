#pragma once
// The web-view host: the main loop, the main window with its web view, the
// bridge between page and program, the tray and the single-instance guard.
// Free of toolkit headers; the GTK and WebKit edition lives in host.cpp.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/operations.hpp"
#include "host/runtime.hpp"
#include "host/single_instance.hpp"
#include "lib/window_tray.hpp"

namespace nimbo::host {

// The main window is created hidden, without decorations, not resizable and
// black, and shows the embedded page.
struct WindowSpec {
    std::string label;
    std::string title;
    int width = 0;  // logical pixels of the content
    int height = 0;
};

struct TrayItem {
    std::string id;  // empty: a separator
    std::string text;
};

struct TraySpec {
    std::string id;
    std::string title;  // also the tooltip
    std::vector<TrayItem> items;
};

// A command call of the page; `reply` may be called from any thread.
using CommandHandler =
    std::function<void(std::string_view name, const nlohmann::json& args, OperationReply reply)>;
using WindowEventHandler = std::function<lib::CloseDecision(lib::Window&, lib::WindowEvent)>;
using TrayMenuHandler = std::function<void(std::string_view item_id)>;
using SetupStep = std::function<std::expected<void, std::string>()>;

struct HostHandlers {
    CommandHandler command;
    WindowEventHandler window_event;
    TrayMenuHandler tray_menu;
    std::function<void()> second_instance;
    SetupStep setup;
};

class Host final : public lib::Application {
  public:
    // Connects to the display; `guard` (may be null) is the single-instance
    // guard whose requests reach `second_instance`.
    static std::expected<std::unique_ptr<Host>, std::string> create(
        std::unique_ptr<SingleInstanceGuard> guard);
    ~Host() override;

    void set_handlers(HostHandlers handlers);
    // What the page's host operations act on; the window member is filled in
    // by the host when the main window exists.
    HostServices& services();
    Runtime& runtime();
    // Sends an event to the page, from any thread.
    void emit(std::string_view event, nlohmann::json payload);

    std::expected<void, std::string> create_main_window(const WindowSpec& wanted);
    // The tray icon is kept by the host for the rest of the process.
    std::expected<void, std::string> create_tray(const TraySpec& wanted);

    // Runs the set-up step as the loop starts, then the loop until it ends,
    // and ends the process with the loop's exit code. Workers are not joined.
    [[noreturn]] void run();

    lib::Window* window(std::string_view label) override;
    bool request_exit(int code) override;
    [[noreturn]] void exit_now(int code) override;

    struct Impl;

  private:
    explicit Host(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace nimbo::host
