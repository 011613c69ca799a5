#pragma once
// The web-view host: the main loop, the main window with its web view, the
// page's calls, the tray and the single-instance guard. The behaviour lives
// here once; the engine (webhost/gtk, webhost/webview2) gives the primitives.
// Engine events reach the program's handlers through the main loop, never
// from inside the engine's own callbacks.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/single_instance.hpp"
#include "platform/system.hpp"
#include "webhost/engine.hpp"
#include "webhost/page_calls.hpp"
#include "webhost/runtime.hpp"
#include "webhost/window.hpp"

namespace nimbo::webhost {

using WindowEventHandler = std::function<CloseDecision(Window&, WindowEvent)>;
using TrayMenuHandler = std::function<void(std::string_view item_id)>;
using TrayIconHandler = std::function<void(const TrayEvent& event)>;
using SetupStep = std::function<std::expected<void, std::string>()>;

struct HostHandlers {
    WindowEventHandler window_event;
    TrayMenuHandler tray_menu;
    // Clicks on the icon itself; the menu's own button never arrives here.
    TrayIconHandler tray_icon;
    std::function<void()> second_instance;
    // Runs first on the main loop; a failure ends the program with 1.
    SetupStep setup;
};

struct HostOptions {
    // The single-instance guard whose later starts reach `second_instance`;
    // may be null.
    std::unique_ptr<platform::SingleInstanceGuard> guard;
    // The service the page may connect to, named in its security policy.
    std::string service_origin;
    std::string version;  // the launcher's, for app.version
    // Error boxes, links to the outside and restart go through it. Required.
    platform::System* system = nullptr;
    // Ends the process at once with the code; the platform's way by default.
    std::function<void(int code)> end_process;
    // How long a loaded page may take to ask for its window; past it the
    // window is shown with a box offering to load the page again. Zero: as
    // long as it takes.
    std::chrono::milliseconds page_show_limit{0};
    // How often a crashed page is loaded again before the player is asked.
    int page_reloads = 2;
};

class Host final : public Application, private EngineEvents {
  public:
    static std::expected<std::unique_ptr<Host>, std::string> create(HostOptions options,
                                                                    const EngineFactory& engine);
    ~Host() override;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void set_handlers(HostHandlers handlers) { handlers_ = std::move(handlers); }
    // What the page may call; the host's own operations are in it already.
    PageCalls& calls() { return calls_; }
    Runtime& runtime() { return runtime_; }
    // Sends an event to the page, from any thread.
    void emit(std::string_view event, const nlohmann::json& payload);
    // The system's folder chooser, from any thread; `done` runs on the main
    // loop with the folder or nothing.
    void choose_folder(std::string title, std::function<void(std::optional<std::string>)> done);

    std::expected<void, std::string> create_main_window(const WindowSpec& wanted);
    // The tray icon is kept for the rest of the process.
    std::expected<void, std::string> create_tray(const TraySpec& wanted);
    // Runs the set-up step as the loop starts, then the loop until it ends,
    // and ends the process with the loop's exit code. Workers are not joined.
    [[noreturn]] void run();
    // The loop alone: its exit code, with the process still there.
    int run_loop();

    // Application
    Window* window(std::string_view label) override;
    bool request_exit(int code) override;
    // From any thread; the loop's thread carries it out.
    [[noreturn]] void exit_now(int code) override;

  private:
    explicit Host(HostOptions options);

    // EngineEvents
    void close_requested() override;
    void window_destroyed() override;
    bool navigation_requested(const std::string& url, NavigationKind kind) override;
    void message_received(MessageSource source, std::string text) override;
    PageResponse resource_requested(std::string_view path) override;
    void tray_menu_chosen(std::string item_id) override;
    void tray_icon_clicked(TrayEvent event) override;
    void quit_requested() override;
    void page_crashed(std::string detail) override;
    void page_failed(std::string detail) override;
    void engine_failed(EngineFailure failure) override;

    void watch_page();
    void offer_reload(std::string_view why);

    void quit(int code);
    void evaluate_later(std::string script);
    void release_guard();
    void show_error(const EngineFailure& failure);
    std::string restart();
    std::expected<void, std::string> open_external(const std::string& url);

    HostOptions options_;
    // The thread the host was made on, whose loop it runs.
    std::thread::id loop_thread_;
    std::unique_ptr<Engine> engine_;
    HostHandlers handlers_;
    PageCalls calls_;
    Window* main_window_ = nullptr;
    std::string main_label_;
    bool loop_running_ = false;
    int exit_code_ = 0;
    // Whether the page in the view has asked for its window, and which
    // watch of it is the current one (older timers find another number).
    bool page_shown_ = false;
    unsigned page_watch_ = 0;
    int crashes_unshown_ = 0;
    Runtime runtime_{2, 4};
};

}  // namespace nimbo::webhost
