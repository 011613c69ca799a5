/*
 * Gives a host its environment for a user data folder, on a browser already running there or on
 * one started by a worker thread. create_environment returns before the outcome is known; a task
 * on the UI thread later connects the BrowserLink and calls the completion handler with an
 * Environment or an error code. The Environment then makes controllers from posted tasks and
 * passes the link's exit and new-version notices to the handlers registered with it. Its
 * implemented COM methods check the calling thread before they look at their arguments.
 */
#include "environment.hpp"

#include <thread>

#include "web_objects.hpp"
#include "web_view.hpp"
#include "wine_paths.hpp"

namespace nimbo::standin {
namespace {

using nlohmann::json;

// The commas of a method's parameter list sit inside its parentheses, so the whole declaration
// counts as one macro argument.
#define NIMBO_STANDIN_ENVIRONMENT_UNSUPPORTED(Signature, name) \
    HRESULT STDMETHODCALLTYPE Signature override {             \
        return unsupported(name);                              \
    }

class Environment final : public ComObject<Environment, ICoreWebView2Environment5> {
  public:
    // Both callbacks hold a plain `this`. The link is shared and can outlive the environment, so
    // the destructor has to replace them with empty ones.
    explicit Environment(std::shared_ptr<BrowserLink> browser) : browser_(std::move(browser)) {
        browser_->on_exit([this](bool normal) { on_browser_exit(normal); });
        browser_->on_new_version([this] { announce_new_version(); });
    }
    ~Environment() override {
        browser_->on_exit({});
        browser_->on_new_version({});
    }

    // A browser that has ended serves no new view: the host makes a new
    // environment, once this one has said the browser is gone.
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        // Checked first, so a call from another thread gets the thread error whatever its
        // arguments are.
        if (const HRESULT here = on_ui_thread(__func__); FAILED(here)) {
            return here;
        }
        if (handler == nullptr) {
            return E_POINTER;
        }
        if (!IsWindow(parent)) {
            return E_INVALIDARG;
        }
        if (browser_->exited()) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        // Holds a reference to the handler until the posted task has run, since the host may drop
        // its own once this call returns.
        ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
        std::shared_ptr<BrowserLink> browser = browser_;
        // The task captures the link and not `this`, so the host may release the environment
        // before the task runs. The window's size is read inside the task and is therefore the
        // size at that time.
        browser_->ui().post([browser, done, parent] {
            RECT client{};
            GetClientRect(parent, &client);
            auto view =
                WebView::open(browser, client.right - client.left, client.bottom - client.top);
            // S_OK has already been returned by now, so the failure can reach the host only
            // through the handler, with E_FAIL and no controller.
            if (!view) {
                browser->record().write("controller_failed", {{"why", view.error()}});
                browser->ui().call_handler("CreateCoreWebView2Controller completion",
                                           [&] { done->Invoke(E_FAIL, nullptr); });
                return;
            }
            // This reference lasts until the end of the task. A host that wants to keep the
            // controller takes its own inside the completion.
            auto controller = make_object<Controller>(*view, parent);
            browser->ui().call_handler("CreateCoreWebView2Controller completion",
                                       [&] { done->Invoke(S_OK, controller.Get()); });
        });
        return S_OK;
    }

    // `content` may be null, for a response without a body, and a null reason or header text
    // counts as empty. Detach leaves the new object's reference in *response, for the caller to
    // release.
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        if (const HRESULT here = on_ui_thread(__func__); FAILED(here)) {
            return here;
        }
        if (response == nullptr) {
            return E_POINTER;
        }
        *response = make_object<WebResourceResponse>(
                        ComPtr<IStream>(content), status, reason != nullptr ? reason : L"",
                        parse_header_lines(headers != nullptr ? headers : L""))
                        .Detach();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        if (const HRESULT here = on_ui_thread(__func__); FAILED(here)) {
            return here;
        }
        return task_string(browser_->version(), version);
    }

    // Raised when the test asks (the browser itself is never updated under a
    // running test).
    HRESULT STDMETHODCALLTYPE
    add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                   EventRegistrationToken* token) override {
        if (const HRESULT here = on_ui_thread(__func__); FAILED(here)) {
            return here;
        }
        return updates_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE
    remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
        if (const HRESULT here = on_ui_thread(__func__); FAILED(here)) {
            return here;
        }
        return updates_.remove(token);
    }

    // These methods record their name and return E_NOTIMPL. They make no thread check and leave
    // their output pointers as they were.
    NIMBO_STANDIN_ENVIRONMENT_UNSUPPORTED(
        CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR,
                                 ICoreWebView2WebResourceRequest**),
        "CreateWebResourceRequest")
    NIMBO_STANDIN_ENVIRONMENT_UNSUPPORTED(
        CreateCoreWebView2CompositionController(
            HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*),
        "CreateCoreWebView2CompositionController")
    NIMBO_STANDIN_ENVIRONMENT_UNSUPPORTED(CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo**),
                                          "CreateCoreWebView2PointerInfo")
    NIMBO_STANDIN_ENVIRONMENT_UNSUPPORTED(GetAutomationProviderForWindow(HWND, IUnknown**),
                                          "GetAutomationProviderForWindow")

    HRESULT STDMETHODCALLTYPE
    add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                             EventRegistrationToken* token) override {
        if (const HRESULT here = on_ui_thread(__func__); FAILED(here)) {
            return here;
        }
        return exits_.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override {
        if (const HRESULT here = on_ui_thread(__func__); FAILED(here)) {
            return here;
        }
        return exits_.remove(token);
    }

  private:
    // `call` is the method's __func__, so a refused registration is named
    // "ICoreWebView2Environment.add_BrowserProcessExited" in the record.
    HRESULT on_ui_thread(const char* call) const {
        return browser_->ui().refuse_other_thread(std::string("ICoreWebView2Environment.") + call);
    }

    void announce_new_version() {
        browser_->record().write("new_browser_version_available",
                                 {{"handlers", updates_.snapshot().size()}});
        // A handler may release the host's last reference to this environment. The extra one keeps
        // `this` valid until the loop is done.
        ComPtr<Environment> self(this);
        for (const auto& handler : updates_.snapshot()) {
            // The sender is the environment itself; this event carries no arguments object, hence
            // the null.
            browser_->ui().call_handler("NewBrowserVersionAvailable",
                                        [&] { handler->Invoke(this, nullptr); });
        }
    }

    HRESULT unsupported(const char* name) {
        browser_->record().write("unsupported",
                                 {{"call", std::string("ICoreWebView2Environment.") + name}});
        return E_NOTIMPL;
    }

    void on_browser_exit(bool normal) {
        const auto kind = normal ? COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL
                                 : COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
        browser_->record().write("browser_process_exited", {{"normal", normal}});
        // Holds the environment for the length of the loop, as a host may well let go of it on
        // hearing that its browser is gone.
        ComPtr<Environment> self(this);
        // One arguments object serves all the handlers of this exit.
        auto args = make_object<BrowserProcessExitedArgs>(kind);
        for (const auto& handler : exits_.snapshot()) {
            browser_->ui().call_handler("BrowserProcessExited",
                                        [&] { handler->Invoke(this, args.Get()); });
        }
    }

    // Also held by the tasks this environment posts and handed to the views it opens, so the link
    // does not end with the environment.
    std::shared_ptr<BrowserLink> browser_;
    HandlerList<ICoreWebView2NewBrowserVersionAvailableEventHandler> updates_;
    HandlerList<ICoreWebView2BrowserProcessExitedEventHandler> exits_;
};

}  // namespace

HRESULT create_environment(EnvironmentRequest request,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Null handlers and a UI thread object that cannot be made are reported by the return value.
    // Failures after that go to the handler, while this function returns S_OK.
    if (handler == nullptr) {
        return E_POINTER;
    }
    auto record = std::make_shared<Record>();
    auto ui = UiThread::create(record);
    if (!ui) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    // The browser's profile is a subfolder of the host's folder: C:\data becomes
    // C:\data\EBWebView. This longer path is the key for finding a live browser and its options,
    // so the same form must be used throughout.
    const std::wstring profile = request.user_data_folder + L"\\EBWebView";
    record->write("environment_requested", {{"user_data_folder", narrow(request.user_data_folder)},
                                            {"language", request.language}});
    // Captured by `finish`, and with it by the tasks below, so the handler stays alive until the
    // outcome has been delivered.
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
    // `environment` is a borrowed pointer: the caller keeps its own ComPtr until `finish` returns.
    // Each path below ends in one call of it.
    const auto finish = [ui, record, done](HRESULT code, ICoreWebView2Environment* environment) {
        if (FAILED(code)) {
            record->write("environment_failed", {{"code", code}});
        }
        ui->call_handler("CreateCoreWebView2Environment completion",
                         [&] { done->Invoke(code, environment); });
    };
    // One browser per user data folder, as the runtime has it: a second
    // environment with the same options shares the running one; with other
    // options it cannot be made while that browser runs.
    if (const auto live = live_browser(profile)) {
        // Compares the options the running browser was started with against those this request
        // would produce. A different language alone is enough for a refusal.
        if (started_options(profile) != launch_options(request.language, request.extra_arguments)) {
            record->write("environment_refused",
                          {{"why", "the folder's browser runs with other options"}});
            // Posted even though the answer is known, so that the completion does not run inside
            // the host's own call.
            ui->post([finish] { finish(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr); });
            return S_OK;
        }
        // `address` is copied into the task, because `live` is gone by the time it runs. The last
        // argument of connect is true here, for a browser found running, and false below for one
        // started by this request.
        ui->post([ui, record, finish, profile, address = *live] {
            auto link = BrowserLink::connect(record, ui, address, profile, true);
            // The browser may have ended between the lookup and this task. The host then hears the
            // same code as for a refusal.
            if (!link) {
                record->write("browser_failed", {{"why", link.error()}});
                finish(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
                return;
            }
            auto environment = make_object<Environment>(*link);
            finish(S_OK, environment.Get());
        });
        return S_OK;
    }
    BrowserLaunch launch{browser_executable(), profile, request.language, request.extra_arguments};
    // The browser takes a second to start: not on the UI thread.
    // Everything the UI thread owns moves on with the posted task, so that
    // none of it is released on this thread.
    std::thread([launch, poster = ui->poster(), ui = std::move(ui), record = std::move(record),
                 finish = std::move(finish)]() mutable {
        // Blocks this worker thread until the browser is up or has failed; the UI thread keeps
        // pumping messages meanwhile.
        auto started = start_browser(launch);
        // `poster` is a separate capture because `ui` itself moves into the task being posted. In
        // the outer capture list it comes before the move of `ui`: captures are initialised in
        // order, and the reverse would read an emptied pointer.
        poster.post([started, ui = std::move(ui), record = std::move(record),
                     finish = std::move(finish), profile = launch.profile] {
            if (!started) {
                // The detail goes to the record for the test to read; the host gets the code
                // alone.
                record->write("browser_failed", {{"why", started.error().detail}});
                finish(HRESULT(started.error().code), nullptr);
                return;
            }
            auto link = BrowserLink::connect(record, ui, *started, profile, false);
            if (!link) {
                record->write("browser_failed", {{"why", link.error()}});
                finish(E_FAIL, nullptr);
                return;
            }
            // Holds the environment while the completion runs; the host must take its own
            // reference there to keep it.
            auto environment = make_object<Environment>(*link);
            finish(S_OK, environment.Get());
        });
    }).detach();
    return S_OK;
}

}  // namespace nimbo::standin
