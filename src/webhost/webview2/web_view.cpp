#include "webhost/webview2/web_view.hpp"

#include <shlwapi.h>

#include <cstdio>
#include <utility>

#include "platform/windows/wide.hpp"
#include "webhost/bridge.hpp"
#include "webhost/page.hpp"
#include "webhost/webview2/bridge_relay.hpp"
#include "webhost/webview2/environment_options.hpp"
#include "webhost/webview2/start_failure.hpp"

namespace nimbo::webhost::webview2 {
namespace {

using platform::windows_edition::to_utf8;
using platform::windows_edition::to_wide;

// A launcher started as the last one ends (a restart, an update) finds the
// profile folder still held for a moment: it tries again for a few seconds.
constexpr UINT start_retry_ms = 500;
constexpr int start_attempts = 10;
// How long an ending launcher waits for its browser to let the folder go.
constexpr ULONGLONG browser_exit_limit_ms = 3000;

std::string take_string(LPWSTR text) {
    if (text == nullptr) {
        return {};
    }
    std::string utf8 = to_utf8(text);
    CoTaskMemFree(text);
    return utf8;
}

}  // namespace

WebView::WebView(EngineEvents& events, HWND timers, UINT_PTR retry_timer,
                 std::function<void(std::function<void()>)> post)
    : events_(events), timers_(timers), retry_timer_(retry_timer), post_(std::move(post)) {}

std::expected<void, EngineFailure> WebView::load_runtime(const WindowSpec& wanted) {
    // The view's profile lives with the user's local data, never beside the
    // executable (which may be in a folder the player cannot write to).
    data_folder_ = wanted.places.data.wstring();
    const std::wstring program =
        wanted.places.program.empty() ? L"." : wanted.places.program.wstring();
    auto loader = load_webview2(program, minimum_runtime_version);
    if (!loader) {
        return std::unexpected(EngineFailure{std::string(missing_runtime_text), loader.error()});
    }
    loader_ = *loader;
    return {};
}

std::expected<void, EngineFailure> WebView::start(MainWindow& window) {
    window_ = &window;
    if (const HRESULT started = request_environment(); FAILED(started)) {
        return std::unexpected(EngineFailure{
            start_failure_text(started),
            "cannot create the WebView2 environment (" + hresult_text(started) + ")"});
    }
    return {};
}

void WebView::retry() {
    KillTimer(timers_, retry_timer_);
    if (const HRESULT asked = request_environment(); FAILED(asked)) {
        fail(asked, "cannot create the WebView2 environment");
    }
}

void WebView::fail(HRESULT result, std::string detail) {
    coming_ = false;
    events_.engine_failed({start_failure_text(result), detail + " (" + hresult_text(result) + ")"});
}

void WebView::reload_page() {
    if (view_) {
        view_->Navigate(to_wide(entry_url).c_str());
        return;
    }
    if (coming_ || closed_ || window_ == nullptr || window_->handle() == nullptr || !loader_) {
        return;
    }
    start_attempt_ = 0;
    if (const HRESULT asked = request_environment(); FAILED(asked)) {
        fail(asked, "cannot create the WebView2 environment again");
    }
}

void WebView::evaluate(const std::string& script) {
    if (view_) {
        view_->ExecuteScript(to_wide(script).c_str(), nullptr);
    }
}

void WebView::window_gone() {
    view_.Reset();
    window_ = nullptr;
}

// A renderer that is gone or hangs takes the page with it: the core loads it
// again. A browser that is gone has closed the view too: the core's reload
// makes it anew. The runtime starts its other processes again by itself.
void WebView::on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            post_([this] { browser_gone(); });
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

void WebView::browser_gone() {
    if (window_ == nullptr || window_->handle() == nullptr || closed_) {
        return;
    }
    window_->close_view();
    view_.Reset();
    environment_.Reset();
    events_.page_crashed("the web view's browser ended");
}

HRESULT WebView::request_environment() {
    coming_ = true;
    const HRESULT asked = loader_->create_environment(
        nullptr, data_folder_.empty() ? nullptr : data_folder_.c_str(),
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

bool WebView::try_again_later(HRESULT result) {
    if (!profile_still_held(result) || ++start_attempt_ >= start_attempts) {
        return false;
    }
    std::fprintf(stderr, "nimbo-launcher: the web view's folder is still held (%s); trying again\n",
                 hresult_text(result).c_str());
    environment_.Reset();
    return SetTimer(timers_, retry_timer_, start_retry_ms, nullptr) != 0;
}

// The browser lets the profile folder go only once it has seen its last view
// closed; a launcher started right after this one needs the folder. So the
// view is closed, not abandoned, and the browser's exit awaited, briefly.
void WebView::close_browser() {
    closed_ = true;
    KillTimer(timers_, retry_timer_);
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
    if (window_ != nullptr) {
        window_->close_view();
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

void WebView::on_environment(ComPtr<ICoreWebView2Environment> environment) {
    environment_ = std::move(environment);
    if (window_ == nullptr || window_->handle() == nullptr || closed_) {
        coming_ = false;
        return;
    }
    const HRESULT started = environment_->CreateCoreWebView2Controller(
        window_->handle(), make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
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

void WebView::on_controller(ComPtr<ICoreWebView2Controller> controller) {
    coming_ = false;
    if (window_ == nullptr || window_->handle() == nullptr || closed_) {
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
    window_->attach(controller);
    view_ = view;
    configure(view.Get());
    add_page_scripts({to_wide(page_bridge_script()), to_wide(webview_relay_script)}, 0);
}

// The runtime applies an added script only once its completion has run: the
// bridge must be in the very first document, so the scripts go in one after
// the other and the page is opened from the last completion.
void WebView::add_page_scripts(std::vector<std::wstring> scripts, std::size_t next) {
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

void WebView::configure(ICoreWebView2* view) {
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
        // A launcher is no browser: no form filled from what was typed
        // elsewhere, no page zoomed by a pinch on a touch pad (which the zoom
        // control does not cover), no page left by a swipe. Each where the
        // runtime has it.
        ComPtr<ICoreWebView2Settings4> autofill;
        if (SUCCEEDED(settings->QueryInterface(
                IID_ICoreWebView2Settings4, reinterpret_cast<void**>(autofill.GetAddressOf())))) {
            autofill->put_IsGeneralAutofillEnabled(FALSE);
        }
        ComPtr<ICoreWebView2Settings5> pinch;
        if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings5,
                                               reinterpret_cast<void**>(pinch.GetAddressOf())))) {
            pinch->put_IsPinchZoomEnabled(FALSE);
        }
        ComPtr<ICoreWebView2Settings6> swipe;
        if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings6,
                                               reinterpret_cast<void**>(swipe.GetAddressOf())))) {
            swipe->put_IsSwipeNavigationEnabled(FALSE);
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
    view->add_NavigationCompleted(
        make_handler<ICoreWebView2NavigationCompletedEventHandler>(
            IID_ICoreWebView2NavigationCompletedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                on_navigation_completed(args);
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

// A page that did not load (our own 404 or 500, a lost renderer, a refused
// request) would otherwise be noticed only when it never asks for its
// window. A navigation that was cancelled (the host's own refusal, or one
// replaced by the next) is no failure.
void WebView::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    BOOL success = TRUE;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (FAILED(args->get_IsSuccess(&success)) || success != FALSE ||
        FAILED(args->get_WebErrorStatus(&status)) ||
        status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) {
        return;
    }
    int http_status = 0;
    ComPtr<ICoreWebView2NavigationCompletedEventArgs2> detailed;
    if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2NavigationCompletedEventArgs2,
                                       reinterpret_cast<void**>(detailed.GetAddressOf())))) {
        detailed->get_HttpStatusCode(&http_status);
    }
    events_.page_failed("its navigation failed (web error status " + std::to_string(int(status)) +
                        ", HTTP status " + std::to_string(http_status) + ")");
}

void WebView::serve(ICoreWebView2WebResourceRequestedEventArgs* request) {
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
    const PageResponse page = events_.resource_requested(app_url_path(url));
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

void WebView::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* message) {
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

}  // namespace nimbo::webhost::webview2
