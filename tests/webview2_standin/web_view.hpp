#pragma once
// The web view over one page target of the browser: navigation with its
// NavigationStarting, the application origin served through Fetch and
// WebResourceRequested, scripts added to new documents, chrome.webview
// messages, new-window requests and process failures.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser_link.hpp"
#include "com_support.hpp"
#include "web_objects.hpp"

namespace nimbo::standin {

// Every call of the interface that this stand-in does not model answers
// E_NOTIMPL and is recorded, so that a test sees the host rely on it.
#define NIMBO_STANDIN_UNSUPPORTED(Signature, name) \
    HRESULT STDMETHODCALLTYPE Signature override { \
        return unsupported(name);                  \
    }

class WebView final : public ComObject<WebView, ICoreWebView2>, public PageListener {
  public:
    // Attaches to a new page target; on the UI thread.
    static std::expected<ComPtr<WebView>, std::string> open(std::shared_ptr<BrowserLink> browser,
                                                            int width, int height);
    ~WebView() override;

    // What the controller asks of it.
    void set_viewport(int width, int height);
    void set_background(COREWEBVIEW2_COLOR color);
    void close();
    bool closed() const { return closed_; }
    BrowserLink& browser() { return *browser_; }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    NIMBO_STANDIN_UNSUPPORTED(NavigateToString(LPCWSTR), "NavigateToString")
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
    NIMBO_STANDIN_UNSUPPORTED(add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                                 EventRegistrationToken*),
                              "add_ContentLoading")
    NIMBO_STANDIN_UNSUPPORTED(remove_ContentLoading(EventRegistrationToken),
                              "remove_ContentLoading")
    NIMBO_STANDIN_UNSUPPORTED(add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                                EventRegistrationToken*),
                              "add_SourceChanged")
    NIMBO_STANDIN_UNSUPPORTED(remove_SourceChanged(EventRegistrationToken), "remove_SourceChanged")
    NIMBO_STANDIN_UNSUPPORTED(add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                                 EventRegistrationToken*),
                              "add_HistoryChanged")
    NIMBO_STANDIN_UNSUPPORTED(remove_HistoryChanged(EventRegistrationToken),
                              "remove_HistoryChanged")
    NIMBO_STANDIN_UNSUPPORTED(add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                      EventRegistrationToken*),
                              "add_NavigationCompleted")
    NIMBO_STANDIN_UNSUPPORTED(remove_NavigationCompleted(EventRegistrationToken),
                              "remove_NavigationCompleted")
    NIMBO_STANDIN_UNSUPPORTED(
        add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                    EventRegistrationToken*),
        "add_FrameNavigationStarting")
    NIMBO_STANDIN_UNSUPPORTED(remove_FrameNavigationStarting(EventRegistrationToken),
                              "remove_FrameNavigationStarting")
    NIMBO_STANDIN_UNSUPPORTED(
        add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                     EventRegistrationToken*),
        "add_FrameNavigationCompleted")
    NIMBO_STANDIN_UNSUPPORTED(remove_FrameNavigationCompleted(EventRegistrationToken),
                              "remove_FrameNavigationCompleted")
    NIMBO_STANDIN_UNSUPPORTED(add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                      EventRegistrationToken*),
                              "add_ScriptDialogOpening")
    NIMBO_STANDIN_UNSUPPORTED(remove_ScriptDialogOpening(EventRegistrationToken),
                              "remove_ScriptDialogOpening")
    NIMBO_STANDIN_UNSUPPORTED(add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                      EventRegistrationToken*),
                              "add_PermissionRequested")
    NIMBO_STANDIN_UNSUPPORTED(remove_PermissionRequested(EventRegistrationToken),
                              "remove_PermissionRequested")
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    NIMBO_STANDIN_UNSUPPORTED(CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                             ICoreWebView2CapturePreviewCompletedHandler*),
                              "CapturePreview")
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
    NIMBO_STANDIN_UNSUPPORTED(
        CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR,
                                   ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*),
        "CallDevToolsProtocolMethod")
    NIMBO_STANDIN_UNSUPPORTED(get_BrowserProcessId(UINT32*), "get_BrowserProcessId")
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override { return give(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override { return give(FALSE, value); }
    NIMBO_STANDIN_UNSUPPORTED(GoBack(), "GoBack")
    NIMBO_STANDIN_UNSUPPORTED(GoForward(), "GoForward")
    NIMBO_STANDIN_UNSUPPORTED(
        GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**),
        "GetDevToolsProtocolEventReceiver")
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
    NIMBO_STANDIN_UNSUPPORTED(
        add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                 EventRegistrationToken*),
        "add_DocumentTitleChanged")
    NIMBO_STANDIN_UNSUPPORTED(remove_DocumentTitleChanged(EventRegistrationToken),
                              "remove_DocumentTitleChanged")
    NIMBO_STANDIN_UNSUPPORTED(get_DocumentTitle(LPWSTR*), "get_DocumentTitle")
    NIMBO_STANDIN_UNSUPPORTED(AddHostObjectToScript(LPCWSTR, VARIANT*), "AddHostObjectToScript")
    NIMBO_STANDIN_UNSUPPORTED(RemoveHostObjectFromScript(LPCWSTR), "RemoveHostObjectFromScript")
    NIMBO_STANDIN_UNSUPPORTED(OpenDevToolsWindow(), "OpenDevToolsWindow")
    NIMBO_STANDIN_UNSUPPORTED(add_ContainsFullScreenElementChanged(
                                  ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                                  EventRegistrationToken*),
                              "add_ContainsFullScreenElementChanged")
    NIMBO_STANDIN_UNSUPPORTED(remove_ContainsFullScreenElementChanged(EventRegistrationToken),
                              "remove_ContainsFullScreenElementChanged")
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
        return give(FALSE, value);
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    NIMBO_STANDIN_UNSUPPORTED(
        add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                 EventRegistrationToken*),
        "add_WindowCloseRequested")
    NIMBO_STANDIN_UNSUPPORTED(remove_WindowCloseRequested(EventRegistrationToken),
                              "remove_WindowCloseRequested")

    void on_page_event(const DevToolsEvent& event) override;
    void on_target_created(const nlohmann::json& info) override;
    void on_browser_exited() override;

  private:
    WebView(std::shared_ptr<BrowserLink> browser, std::string target, std::string session);

    // E_NOTIMPL, recorded.
    HRESULT unsupported(const char* name);
    // Whether a call may go on: the right thread and a view not closed.
    HRESULT usable() const;

    struct Script {
        std::wstring id;
        std::string source;
        std::string devtools_id;  // once the browser has it
        bool removed = false;
    };
    struct Filter {
        std::wstring pattern;  // as the host wrote it
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    };

    void activate_script(const std::shared_ptr<Script>& script);
    void register_script(const std::shared_ptr<Script>& script);
    void release_navigation_barrier();
    void update_fetch_patterns();
    void on_request_paused(const nlohmann::json& params);
    void serve(const nlohmann::json& params, bool app_document);
    void finish_request(const std::string& request_id, const std::string& url,
                        const ComPtr<WebResourceRequestedArgs>& args);
    void on_binding_called(const nlohmann::json& params);
    void on_window_open(const nlohmann::json& params);
    void raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    void deliver_message(const std::string& json);
    bool filtered(const std::wstring& host_url, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;

    std::shared_ptr<BrowserLink> browser_;
    std::string target_;
    std::string session_;
    std::string main_frame_;
    std::string main_url_ = "about:blank";
    int main_context_ = 0;
    std::map<int, std::string> context_frames_;
    ComPtr<Settings> settings_;

    HandlerList<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    HandlerList<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
    HandlerList<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    HandlerList<ICoreWebView2WebMessageReceivedEventHandler> message_received_;
    HandlerList<ICoreWebView2ProcessFailedEventHandler> process_failed_;

    std::vector<std::shared_ptr<Script>> scripts_;
    // Scripts whose completion came while a navigation the host asked for
    // before it was still on its way: they wait for that document.
    std::vector<std::shared_ptr<Script>> waiting_scripts_;
    int navigations_in_flight_ = 0;
    bool committed_since_navigate_ = true;
    std::vector<Filter> filters_;
    std::uint64_t next_script_ = 1;
    std::uint64_t next_navigation_ = 1;
    // Popups the page opened, and how many the host has already handled.
    std::set<std::string> popups_;
    int popups_to_close_ = 0;
    bool closed_ = false;
};

#undef NIMBO_STANDIN_UNSUPPORTED

class Controller final : public ComObject<Controller, ICoreWebView2Controller2> {
  public:
    Controller(ComPtr<WebView> view, HWND parent);

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override;
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                    EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                     EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*,
                                           EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*,
                                            EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
        ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;

  private:
    HRESULT usable() const;
    HRESULT unsupported(const char* name);
    void note(const std::string& call, nlohmann::json fields = nlohmann::json::object());

    ComPtr<WebView> view_;
    HWND parent_;
    RECT bounds_{};
    BOOL visible_ = TRUE;
    double zoom_ = 1.0;
    COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
};

}  // namespace nimbo::standin
