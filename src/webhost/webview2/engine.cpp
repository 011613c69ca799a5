#include "webhost/engine.hpp"

// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/product.hpp"
#include "platform/windows/wide.hpp"
#include "webhost/webview2/com_handler.hpp"
#include "webhost/webview2/main_window.hpp"
#include "webhost/webview2/tray_icon.hpp"
#include "webhost/webview2/web_view.hpp"

namespace nimbo::webhost {
namespace {

using platform::windows_edition::to_wide;
using namespace webview2;

// Wakes the loop for the posted tasks; it carries nothing itself, as any
// program may post it to a top-level window.
constexpr UINT task_message = WM_APP + 1;
constexpr UINT tray_message = WM_APP + 2;
constexpr UINT_PTR tray_retry_timer = 1;
constexpr UINT tray_retry_ms = 2000;
constexpr UINT_PTR start_retry_timer = 2;
constexpr int icon_resource = 1;

HICON load_icon(int size) {
    auto* icon =
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon_resource),
                                      IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

class WebView2Engine final : public Engine {
  public:
    explicit WebView2Engine(EngineEvents& events) : events_(events) {}

    bool start();

    void post(std::function<void()> task) override;
    void run_loop() override;
    void quit_loop() override { PostQuitMessage(0); }
    bool in_nested_loop() const override { return false; }
    std::expected<Window*, EngineFailure> create_window(const WindowSpec& wanted) override;
    void destroy_window() override;
    std::expected<void, std::string> create_tray(const TraySpec& wanted) override;
    void evaluate(const std::string& script) override;
    void reload_page() override;
    // The icon would stay in the notification area until the pointer passed
    // over it, and the next launcher needs the profile folder let go.
    void shut_down() override;

  private:
    static LRESULT CALLBACK hidden_procedure(HWND, UINT, WPARAM, LPARAM);
    LRESULT on_hidden_message(UINT message, WPARAM wparam, LPARAM lparam);
    void on_tray_callback(LPARAM lparam);
    void add_tray_icon();
    void run_next_task();

    EngineEvents& events_;
    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    // From the start of the shut-down on, posted work is dropped.
    bool shutting_down_ = false;
    HWND hidden_ = nullptr;
    UINT taskbar_created_ = 0;
    std::mutex tasks_mutex_;
    std::deque<std::function<void()>> tasks_;
    std::unique_ptr<MainWindow> main_window_;
    std::optional<WebView> view_;
    std::optional<TrayIcon> tray_;
    std::vector<TrayItem> tray_items_;
    HMENU tray_menu_ = nullptr;
};

bool WebView2Engine::start() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = hidden_procedure;
    type.hInstance = instance_;
    // The installer finds the player's running launcher by this class.
    type.lpszClassName = L"NimboLauncherHost";
    if (RegisterClassExW(&type) == 0) {
        return false;
    }
    // A hidden top-level window rather than a message-only one: only
    // top-level windows hear Explorer's "TaskbarCreated" broadcast.
    hidden_ = CreateWindowExW(0, type.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              instance_, this);
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    if (hidden_ != nullptr && taskbar_created_ != 0) {
        // Explorer runs at medium integrity: an elevated launcher would not
        // hear its broadcast, and its icon would not come back.
        ChangeWindowMessageFilterEx(hidden_, taskbar_created_, MSGFLT_ALLOW, nullptr);
    }
    return hidden_ != nullptr &&
           MainWindow::register_class(instance_, load_icon(GetSystemMetrics(SM_CXICON)),
                                      load_icon(GetSystemMetrics(SM_CXSMICON)));
}

// One wake-up a task, so each runs after the events before it, as a posted
// message would. Should the wake-up be lost (a full queue), the task runs at
// the next one.
void WebView2Engine::post(std::function<void()> task) {
    {
        std::lock_guard lock(tasks_mutex_);
        tasks_.push_back(std::move(task));
    }
    PostMessageW(hidden_, task_message, 0, 0);
}

void WebView2Engine::run_next_task() {
    std::function<void()> task;
    {
        std::lock_guard lock(tasks_mutex_);
        if (tasks_.empty()) {
            return;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    if (!shutting_down_) {
        task();
    }
}

LRESULT CALLBACK WebView2Engine::hidden_procedure(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<WebView2Engine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->hidden_ == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return self->on_hidden_message(message, wparam, lparam);
}

LRESULT WebView2Engine::on_hidden_message(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == task_message) {
        run_next_task();
        return 0;
    }
    if (message == WM_TIMER && wparam == start_retry_timer) {
        if (view_) {
            view_->retry();
        }
        return 0;
    }
    if (message == tray_message) {
        on_tray_callback(lparam);
        return 0;
    }
    if ((message == taskbar_created_ && taskbar_created_ != 0) ||
        (message == WM_TIMER && wparam == tray_retry_timer)) {
        add_tray_icon();
        return 0;
    }
    // A plain taskkill closes every top-level window: this one must not go
    // quietly, or the program would live on with no loop to post to.
    if (message == WM_CLOSE) {
        events_.quit_requested();
        return 0;
    }
    return DefWindowProcW(hidden_, message, wparam, lparam);
}

void WebView2Engine::on_tray_callback(LPARAM lparam) {
    const std::optional<TrayEvent> event = tray_event_of(lparam);
    if (!event) {
        return;
    }
    if (event->kind == TrayEvent::Kind::click && event->button == MouseButton::right &&
        event->state == ButtonState::up && tray_menu_ != nullptr) {
        // The menu is the notification area's own modal loop: it runs from
        // the loop, not inside the icon's callback.
        post([this] {
            const std::string chosen = choose_from_tray_menu(hidden_, tray_menu_, tray_items_);
            if (!chosen.empty()) {
                events_.tray_menu_chosen(chosen);
            }
        });
        return;
    }
    events_.tray_icon_clicked(*event);
}

std::expected<Window*, EngineFailure> WebView2Engine::create_window(const WindowSpec& wanted) {
    if (main_window_) {
        return std::unexpected(EngineFailure{"", "the main window exists already"});
    }
    if (wanted.service_certificate) {
        // The build refuses such a setting for this edition; never trust the
        // system's store in its place without a word.
        return std::unexpected(
            EngineFailure{"", "this web view cannot trust the service's own certificate"});
    }
    view_.emplace(events_, hidden_, start_retry_timer,
                  [this](std::function<void()> task) { post(std::move(task)); });
    if (auto loaded = view_->load_runtime(wanted); !loaded) {
        view_.reset();
        return std::unexpected(loaded.error());
    }
    main_window_ =
        std::make_unique<MainWindow>(instance_, wanted,
                                     MainWindowEvents{
                                         .close_requested = [this] { events_.close_requested(); },
                                         .destroyed =
                                             [this] {
                                                 if (view_) {
                                                     view_->window_gone();
                                                 }
                                                 events_.window_destroyed();
                                             },
                                     });
    if (main_window_->handle() == nullptr) {
        view_.reset();
        main_window_.reset();
        return std::unexpected(EngineFailure{"", "cannot create the main window"});
    }
    if (auto started = view_->start(*main_window_); !started) {
        view_.reset();
        main_window_.reset();
        return std::unexpected(started.error());
    }
    return main_window_.get();
}

void WebView2Engine::destroy_window() {
    if (main_window_) {
        main_window_->destroy();
    }
}

void WebView2Engine::reload_page() {
    if (view_) {
        view_->reload_page();
    }
}

void WebView2Engine::evaluate(const std::string& script) {
    if (view_) {
        view_->evaluate(script);
    }
}

// The browser lets the profile folder go only once it has seen its last view
// closed; a launcher started right after this one needs the folder.
void WebView2Engine::shut_down() {
    shutting_down_ = true;
    tray_.reset();
    if (view_) {
        view_->close_browser();
    }
}

std::expected<void, std::string> WebView2Engine::create_tray(const TraySpec& wanted) {
    tray_items_ = wanted.items;
    if (tray_menu_ == nullptr) {
        tray_menu_ = build_tray_menu(tray_items_);
    }
    tray_.emplace(hidden_, tray_message, load_icon(GetSystemMetrics(SM_CXSMICON)),
                  to_wide(wanted.title), system_notify_icon());
    add_tray_icon();
    return {};
}

// While Windows starts, the notification area may refuse icons for a while:
// the launcher goes on and tries again until it takes the icon (or Explorer
// announces itself with "TaskbarCreated").
void WebView2Engine::add_tray_icon() {
    if (!tray_) {
        return;
    }
    if (tray_->add()) {
        KillTimer(hidden_, tray_retry_timer);
    } else {
        SetTimer(hidden_, tray_retry_timer, tray_retry_ms, nullptr);
    }
}

void WebView2Engine::run_loop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

std::expected<std::unique_ptr<Engine>, std::string> create_engine(EngineEvents& events) {
    // The manifest asks for it too; this covers a copy started without it.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // WebView2 runs its callbacks on a single-threaded apartment's thread.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return std::unexpected("cannot initialise COM on the main thread");
    }
    auto engine = std::make_unique<WebView2Engine>(events);
    if (!engine->start()) {
        return std::unexpected("cannot create the host's windows");
    }
    return engine;
}

}  // namespace nimbo::webhost
