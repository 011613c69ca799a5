#include "webhost/engine.hpp"

// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <shlwapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/product.hpp"
#include "platform/windows/wide.hpp"
#include "platform/windows/win32_error.hpp"
#include "webhost/bridge.hpp"
#include "webhost/webview2/bridge_relay.hpp"
#include "webhost/webview2/com_handler.hpp"
#include "webhost/webview2/environment_options.hpp"
#include "webhost/webview2/main_window.hpp"
#include "webhost/webview2/runtime_loader.hpp"
#include "webhost/webview2/start_failure.hpp"
#include "webhost/webview2/tray_icon.hpp"

namespace nimbo::webhost {
namespace {

using nlohmann::json;
using platform::windows_edition::to_utf8;
using platform::windows_edition::to_wide;
using namespace webview2;

constexpr UINT task_message = WM_APP + 1;
constexpr UINT tray_message = WM_APP + 2;
constexpr UINT_PTR tray_retry_timer = 1;
constexpr UINT tray_retry_ms = 2000;
// A launcher started as the last one ends (a restart, an update) finds the
// profile folder still held for a moment: it tries again for a few seconds.
constexpr UINT_PTR start_retry_timer = 2;
constexpr UINT start_retry_ms = 500;
constexpr int start_attempts = 10;
// How long an ending launcher waits for its browser to let the folder go.
constexpr ULONGLONG browser_exit_limit_ms = 3000;
// A browser that keeps dying is not started again without end.
constexpr int browser_restarts = 3;
constexpr int icon_resource = 1;

std::wstring executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring folder_of(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// The view's profile lives with the user's local data, never beside the
// executable (which may be in a folder the player cannot write to).
std::wstring user_data_folder() {
    wchar_t local[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::wstring(local) + L"\\" + to_wide(base::identifier) + L"\\WebView2";
}

HICON load_icon(int size) {
    auto* icon =
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon_resource),
                                      IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

// The path of an address under the application origin, without query or fragment.
std::string app_path(std::string_view url) {
    std::string_view path = url.substr(std::min(url.size(), app_origin.size()));
    path = path.substr(0, path.find_first_of("?#"));
    return path.empty() ? "/" : std::string(path);
}

std::string take_string(LPWSTR text) {
    if (text == nullptr) {
        return {};
    }
    std::string utf8 = to_utf8(text);
    CoTaskMemFree(text);
    return utf8;
}

class WebView2Engine final : public Engine {
  public:
    explicit WebView2Engine(EngineEvents& events) : events_(events) {}

    bool start();

    void post(std::function<void()> task) override;
    void run_loop() override;
    void quit_loop() override { PostQuitMessage(0); }
    bool in_nested_loop() const override { return false; }
    std::expected<EngineWindow*, EngineFailure> create_window(const WindowSpec& wanted) override;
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
    void fail(HRESULT result, std::string detail);

    HRESULT request_environment();
    bool try_again_later(HRESULT result);
    void on_environment(ComPtr<ICoreWebView2Environment> environment);
    void on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    void start_browser_again();
    void close_browser();
    void on_controller(ComPtr<ICoreWebView2Controller> controller);
    void configure(ICoreWebView2* view);
    void add_page_scripts(std::vector<std::wstring> scripts, std::size_t next);
    void serve(ICoreWebView2WebResourceRequestedEventArgs* request);
    void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* message);

    EngineEvents& events_;
    HINSTANCE instance_ = GetModuleHandleW(nullptr);
    std::optional<WebView2Loader> loader_;
    int start_attempt_ = 0;
    int browser_restart_ = 0;
    // From the start of the shut-down on, posted work is dropped.
    bool shutting_down_ = false;
    HWND hidden_ = nullptr;
    UINT taskbar_created_ = 0;
    std::unique_ptr<MainWindow> main_window_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2> view_;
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

void WebView2Engine::post(std::function<void()> task) {
    auto* parcel = new std::function<void()>(std::move(task));
    if (!PostMessageW(hidden_, task_message, 0, reinterpret_cast<LPARAM>(parcel))) {
        delete parcel;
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
        std::unique_ptr<std::function<void()>> task(
            reinterpret_cast<std::function<void()>*>(lparam));
        if (!shutting_down_) {
            (*task)();
        }
        return 0;
    }
    if (message == WM_TIMER && wparam == start_retry_timer) {
        KillTimer(hidden_, start_retry_timer);
        if (const HRESULT asked = request_environment(); FAILED(asked)) {
            fail(asked, "cannot create the WebView2 environment");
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

void WebView2Engine::fail(HRESULT result, std::string detail) {
    events_.engine_failed({start_failure_text(result), detail + " (" + hresult_text(result) + ")"});
}

std::expected<EngineWindow*, EngineFailure> WebView2Engine::create_window(
    const WindowSpec& wanted) {
    if (main_window_) {
        return std::unexpected(EngineFailure{"", "the main window exists already"});
    }
    if (wanted.service_certificate) {
        // The build refuses such a setting for this edition; never trust the
        // system's store in its place without a word.
        return std::unexpected(
            EngineFailure{"", "this web view cannot trust the service's own certificate"});
    }
    const std::wstring folder = folder_of(executable_path());
    auto loader = load_webview2(folder, minimum_runtime_version);
    if (!loader) {
        return std::unexpected(EngineFailure{std::string(missing_runtime_text), loader.error()});
    }
    loader_ = *loader;
    main_window_ =
        std::make_unique<MainWindow>(instance_, wanted,
                                     MainWindowEvents{
                                         .close_requested = [this] { events_.close_requested(); },
                                         .destroyed =
                                             [this] {
                                                 view_.Reset();
                                                 events_.window_destroyed();
                                             },
                                     });
    if (main_window_->handle() == nullptr) {
        main_window_.reset();
        return std::unexpected(EngineFailure{"", "cannot create the main window"});
    }
    if (const HRESULT started = request_environment(); FAILED(started)) {
        return std::unexpected(EngineFailure{
            start_failure_text(started),
            "cannot create the WebView2 environment (" + hresult_text(started) + ")"});
    }
    return main_window_.get();
}

HRESULT WebView2Engine::request_environment() {
    const std::wstring data_folder = user_data_folder();
    const HRESULT asked = loader_->create_environment(
        nullptr, data_folder.empty() ? nullptr : data_folder.c_str(),
        application_environment_options().Get(),
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this](HRESULT result, ICoreWebView2Environment* environment) {
                if (SUCCEEDED(result) && environment != nullptr) {
                    on_environment(environment);
                } else if (!try_again_later(result)) {
                    fail(result, "no environment");
                }
                return S_OK;
            })
            .Get());
    if (FAILED(asked) && try_again_later(asked)) {
        return S_OK;
    }
    return asked;
}

bool WebView2Engine::try_again_later(HRESULT result) {
    if (!profile_still_held(result) || ++start_attempt_ >= start_attempts) {
        return false;
    }
    std::fprintf(stderr, "nimbo-launcher: the web view's folder is still held (%s); trying again\n",
                 hresult_text(result).c_str());
    environment_.Reset();
    return SetTimer(hidden_, start_retry_timer, start_retry_ms, nullptr) != 0;
}

void WebView2Engine::destroy_window() {
    if (main_window_) {
        main_window_->destroy();
    }
}

void WebView2Engine::reload_page() {
    if (view_) {
        view_->Navigate(to_wide(entry_url).c_str());
    }
}

// A renderer that is gone or hangs takes the page with it: the core loads it
// again. A browser that is gone has closed the view too: it is made anew.
// The runtime starts its other processes again by itself.
void WebView2Engine::on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            post([this] { start_browser_again(); });
            break;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
            events_.page_crashed("the page's renderer ended");
            break;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
            events_.page_crashed("the page's renderer stopped answering");
            break;
        default:
            break;
    }
}

void WebView2Engine::start_browser_again() {
    if (!main_window_ || main_window_->handle() == nullptr) {
        return;
    }
    if (++browser_restart_ > browser_restarts) {
        fail(E_ABORT, "the web view's browser keeps ending");
        return;
    }
    main_window_->close_view();
    view_.Reset();
    environment_.Reset();
    start_attempt_ = 0;
    events_.page_crashed("the web view's browser ended");
    if (const HRESULT asked = request_environment(); FAILED(asked)) {
        fail(asked, "cannot create the WebView2 environment again");
    }
}

void WebView2Engine::shut_down() {
    tray_.reset();
    close_browser();
}

// The browser lets the profile folder go only once it has seen its last view
// closed; a launcher started right after this one needs the folder. So the
// view is closed, not abandoned, and the browser's exit awaited, briefly.
void WebView2Engine::close_browser() {
    shutting_down_ = true;
    KillTimer(hidden_, start_retry_timer);
    ComPtr<ICoreWebView2Environment5> watched;
    if (environment_) {
        environment_->QueryInterface(IID_ICoreWebView2Environment5,
                                     reinterpret_cast<void**>(watched.GetAddressOf()));
    }
    bool exited = false;
    EventRegistrationToken token{};
    if (watched) {
        watched->add_BrowserProcessExited(
            make_handler<ICoreWebView2BrowserProcessExitedEventHandler>(
                IID_ICoreWebView2BrowserProcessExitedEventHandler,
                [&exited](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
                    exited = true;
                    return S_OK;
                })
                .Get(),
            &token);
    }
    if (main_window_) {
        main_window_->close_view();
    }
    view_.Reset();
    const ULONGLONG deadline = GetTickCount64() + browser_exit_limit_ms;
    for (ULONGLONG now = GetTickCount64(); watched && !exited && now < deadline;
         now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (watched) {
        watched->remove_BrowserProcessExited(token);
    }
    if (watched && !exited) {
        std::fprintf(stderr, "nimbo-launcher: the web view's browser did not end in time\n");
    }
    environment_.Reset();
}

void WebView2Engine::on_environment(ComPtr<ICoreWebView2Environment> environment) {
    environment_ = std::move(environment);
    if (!main_window_ || main_window_->handle() == nullptr) {
        return;
    }
    const HRESULT started = environment_->CreateCoreWebView2Controller(
        main_window_->handle(),
        make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [this](HRESULT result, ICoreWebView2Controller* controller) {
                if (SUCCEEDED(result) && controller != nullptr) {
                    on_controller(controller);
                } else if (!try_again_later(result)) {
                    fail(result, "no controller");
                }
                return S_OK;
            })
            .Get());
    if (FAILED(started)) {
        fail(started, "no controller");
    }
}

void WebView2Engine::on_controller(ComPtr<ICoreWebView2Controller> controller) {
    if (!main_window_ || main_window_->handle() == nullptr) {
        controller->Close();
        return;
    }
    ComPtr<ICoreWebView2Controller2> painted;
    if (SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2,
                                             reinterpret_cast<void**>(painted.GetAddressOf())))) {
        painted->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, 0, 0, 0});
    }
    ComPtr<ICoreWebView2> view;
    start_attempt_ = 0;
    if (FAILED(controller->get_CoreWebView2(view.GetAddressOf())) || !view) {
        fail(E_NOINTERFACE, "the controller has no web view");
        return;
    }
    main_window_->attach(controller);
    view_ = view;
    configure(view.Get());
    add_page_scripts({to_wide(page_bridge_script()), to_wide(webview_relay_script)}, 0);
}

// The runtime applies an added script only once its completion has run: the
// bridge must be in the very first document, so the scripts go in one after
// the other and the page is opened from the last completion.
void WebView2Engine::add_page_scripts(std::vector<std::wstring> scripts, std::size_t next) {
    if (!view_) {
        return;
    }
    if (next == scripts.size()) {
        view_->Navigate(to_wide(entry_url).c_str());
        return;
    }
    const std::wstring script = scripts[next];
    const HRESULT added = view_->AddScriptToExecuteOnDocumentCreated(
        script.c_str(),
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            [this, scripts = std::move(scripts), next](HRESULT result, LPCWSTR) mutable {
                if (FAILED(result)) {
                    fail(result, "cannot add the page's scripts");
                } else {
                    add_page_scripts(std::move(scripts), next + 1);
                }
                return S_OK;
            })
            .Get());
    if (FAILED(added)) {
        fail(added, "cannot add the page's scripts");
    }
}

void WebView2Engine::configure(ICoreWebView2* view) {
    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view->get_Settings(settings.GetAddressOf())) && settings) {
        settings->put_AreDevToolsEnabled(FALSE);
        settings->put_AreDefaultContextMenusEnabled(FALSE);
        settings->put_IsStatusBarEnabled(FALSE);
        settings->put_IsZoomControlEnabled(FALSE);
        ComPtr<ICoreWebView2Settings3> keys;
        if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                               reinterpret_cast<void**>(keys.GetAddressOf())))) {
            keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        }
    }
    const std::wstring filter = to_wide(app_origin) + L"/*";
    view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    EventRegistrationToken token{};
    view->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* request) {
                serve(request);
                return S_OK;
            })
            .Get(),
        &token);
    view->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                if (!events_.navigation_requested(take_string(uri), NavigationKind::navigation)) {
                    args->put_Cancel(TRUE);
                }
                return S_OK;
            })
            .Get(),
        &token);
    view->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                // No second view ever opens; a link may still go outside.
                args->put_Handled(TRUE);
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                events_.navigation_requested(take_string(uri), NavigationKind::new_window);
                return S_OK;
            })
            .Get(),
        &token);
    view->add_ProcessFailed(make_handler<ICoreWebView2ProcessFailedEventHandler>(
                                IID_ICoreWebView2ProcessFailedEventHandler,
                                [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                                    if (SUCCEEDED(args->get_ProcessFailedKind(&kind))) {
                                        on_process_failed(kind);
                                    }
                                    return S_OK;
                                })
                                .Get(),
                            &token);
    view->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* message) {
                on_web_message(message);
                return S_OK;
            })
            .Get(),
        &token);
}

void WebView2Engine::serve(ICoreWebView2WebResourceRequestedEventArgs* request) {
    ComPtr<ICoreWebView2WebResourceRequest> asked;
    LPWSTR uri = nullptr;
    if (FAILED(request->get_Request(asked.GetAddressOf())) || !asked ||
        FAILED(asked->get_Uri(&uri))) {
        return;
    }
    const std::string url = take_string(uri);
    if (!is_app_url(url)) {
        return;
    }
    const PageResponse page = events_.resource_requested(app_path(url));
    ComPtr<IStream> body;
    body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(page.body.data()),
                                  static_cast<UINT>(page.body.size())));
    std::string header_lines;
    for (const auto& [name, value] : response_headers(page)) {
        header_lines += (header_lines.empty() ? "" : "\r\n") + name + ": " + value;
    }
    const std::wstring headers = to_wide(header_lines);
    const std::wstring reason = to_wide(std::string(reason_phrase(page.status)));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (SUCCEEDED(environment_->CreateWebResourceResponse(
            body.Get(), page.status, reason.c_str(), headers.c_str(), response.GetAddressOf()))) {
        request->put_Response(response.Get());
    }
}

void WebView2Engine::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* message) {
    LPWSTR source = nullptr;
    LPWSTR text = nullptr;
    if (FAILED(message->get_Source(&source))) {
        return;
    }
    const std::string document = take_string(source);
    // A message that is not a string is no bridge request.
    if (FAILED(message->TryGetWebMessageAsString(&text))) {
        return;
    }
    const std::string body = take_string(text);
    // The view's own message event comes from its top-level document only;
    // frames have events of their own, which the host does not listen to.
    events_.message_received({document, true}, body);
}

void WebView2Engine::evaluate(const std::string& script) {
    if (view_) {
        view_->ExecuteScript(to_wide(script).c_str(), nullptr);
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
