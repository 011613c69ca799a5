/*
 * Lets a host's calls on ICoreWebView2 and its controller be answered by a page of a real browser
 * that is driven over the DevTools protocol. Calls come in through the COM interfaces of WebView;
 * what the page and the browser do comes back through its PageListener overrides, and the handler
 * lists lead from there to the host's event handlers. Controller holds a reference to one WebView
 * and keeps the window side: bounds, visibility, zoom, parent and background. A WebView comes from
 * open, since its constructor is private. Navigations, added scripts and request filters are kept
 * as state of the view, because their answers arrive later than the calls that caused them.
 */
#pragma once
// The web view over one page target of the browser: navigation with its
// NavigationStarting, the application origin served through Fetch and
// WebResourceRequested, scripts added to new documents, chrome.webview
// messages, new-window requests and process failures.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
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

// The view answers up to ICoreWebView2_19, for its memory usage target; what
// the versions between add is not modelled.
class WebView final : public ComObject<WebView, ICoreWebView2_19>, public PageListener {
  public:
    // Attaches to a new page target; on the UI thread.
    static std::expected<ComPtr<WebView>, std::string> open(std::shared_ptr<BrowserLink> browser,
                                                            int width, int height);
    // Overrides a virtual destructor of a base, so destroying the view through that base still
    // runs this one.
    ~WebView() override;

    // What the controller asks of it.
    void set_viewport(int width, int height);
    // The colour has its alpha in the first member, ahead of red, green and blue.
    void set_background(COREWEBVIEW2_COLOR color);
    // Closing is separate from destruction: the host may still hold references to the view
    // afterwards, and closed_ is what tells later calls that the view is gone.
    void close();
    // Reads a plain bool without a lock, so it belongs on the same thread as the code that sets
    // closed_.
    bool closed() const { return closed_; }
    // The reference points into the object that browser_ shares. It takes no share of its own, so
    // a caller that keeps it must not outlive the last owner of the link.
    BrowserLink& browser() { return *browser_; }

    // By COM rules the caller gets a reference of its own and must release it. The view keeps one
    // Settings object in settings_, so what the host sets there lasts from one call to the next.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    // The interface hands out a wide string that the caller frees with CoTaskMemFree, while the
    // view keeps its address as a narrow string in main_url_. Before the first navigation that
    // address is about:blank.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    // Success here can mean no more than that the navigation was accepted. How it ended is told
    // later through NavigationCompleted, which is why the view keeps pending_navigation_ between
    // the two.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    NIMBO_STANDIN_UNSUPPORTED(NavigateToString(LPCWSTR), "NavigateToString")
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                     EventRegistrationToken* token) override;
    // The token is the one that the matching add call wrote out; tokens of other events belong to
    // other handler lists.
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
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* token) override;
    // Taking the handler out does not end a navigation: the state in pending_navigation_ is kept
    // apart from the list of handlers.
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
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
    // The id of the new script goes to the completion handler and not to the caller directly, so
    // the host can't remove the script by id before that handler has run.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    // Takes the id the host was given, Script::id, and not the browser's devtools_id. The two are
    // separate strings, and the second may still be empty when this call comes.
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
    // The result reaches the handler as JSON text, so a script that yields the string ok is
    // reported with its quotes, as "ok".
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    NIMBO_STANDIN_UNSUPPORTED(CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                             ICoreWebView2CapturePreviewCompletedHandler*),
                              "CapturePreview")
    HRESULT STDMETHODCALLTYPE Reload() override;
    // The text must already be JSON. The page receives the parsed value, so {"a":1} arrives as an
    // object and not as a string.
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    // The page must receive the text as a string, but deliver_message takes JSON. The text
    // therefore has to be quoted and escaped on the way: hi becomes "hi", and a quote inside it
    // becomes \".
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
        // A fixed answer to match the change event above, which can't be subscribed to. It does
        // not look at closed_, so it stays the same after the view is closed.
        return give(FALSE, value);
    }
    // A handler alone is not enough to see requests: the event is raised for those that match a
    // filter from AddWebResourceRequestedFilter, so the host needs both calls.
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
    // The pattern and the context together make one filter. The browser pauses requests by its own
    // Fetch patterns, so a change of filters_ has to be carried over to it with
    // update_fetch_patterns.
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    // Must name the same pattern and context as the call that added the filter. Filter keeps the
    // pattern as the host wrote it, which makes that comparison possible.
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    NIMBO_STANDIN_UNSUPPORTED(
        add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                 EventRegistrationToken*),
        "add_WindowCloseRequested")
    NIMBO_STANDIN_UNSUPPORTED(remove_WindowCloseRequested(EventRegistrationToken),
                              "remove_WindowCloseRequested")

    // ICoreWebView2_2
    NIMBO_STANDIN_UNSUPPORTED(
        add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler*,
                                        EventRegistrationToken*),
        "add_WebResourceResponseReceived")
    NIMBO_STANDIN_UNSUPPORTED(remove_WebResourceResponseReceived(EventRegistrationToken),
                              "remove_WebResourceResponseReceived")
    NIMBO_STANDIN_UNSUPPORTED(NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*),
                              "NavigateWithWebResourceRequest")
    NIMBO_STANDIN_UNSUPPORTED(add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler*,
                                                   EventRegistrationToken*),
                              "add_DOMContentLoaded")
    NIMBO_STANDIN_UNSUPPORTED(remove_DOMContentLoaded(EventRegistrationToken),
                              "remove_DOMContentLoaded")
    NIMBO_STANDIN_UNSUPPORTED(get_CookieManager(ICoreWebView2CookieManager**), "get_CookieManager")
    NIMBO_STANDIN_UNSUPPORTED(get_Environment(ICoreWebView2Environment**), "get_Environment")
    // ICoreWebView2_3
    NIMBO_STANDIN_UNSUPPORTED(TrySuspend(ICoreWebView2TrySuspendCompletedHandler*), "TrySuspend")
    NIMBO_STANDIN_UNSUPPORTED(Resume(), "Resume")
    NIMBO_STANDIN_UNSUPPORTED(get_IsSuspended(BOOL*), "get_IsSuspended")
    NIMBO_STANDIN_UNSUPPORTED(
        SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND),
        "SetVirtualHostNameToFolderMapping")
    NIMBO_STANDIN_UNSUPPORTED(ClearVirtualHostNameToFolderMapping(LPCWSTR),
                              "ClearVirtualHostNameToFolderMapping")
    // ICoreWebView2_4
    NIMBO_STANDIN_UNSUPPORTED(add_FrameCreated(ICoreWebView2FrameCreatedEventHandler*,
                                               EventRegistrationToken*),
                              "add_FrameCreated")
    NIMBO_STANDIN_UNSUPPORTED(remove_FrameCreated(EventRegistrationToken), "remove_FrameCreated")
    NIMBO_STANDIN_UNSUPPORTED(add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler*,
                                                   EventRegistrationToken*),
                              "add_DownloadStarting")
    NIMBO_STANDIN_UNSUPPORTED(remove_DownloadStarting(EventRegistrationToken),
                              "remove_DownloadStarting")
    // ICoreWebView2_5
    NIMBO_STANDIN_UNSUPPORTED(
        add_ClientCertificateRequested(ICoreWebView2ClientCertificateRequestedEventHandler*,
                                       EventRegistrationToken*),
        "add_ClientCertificateRequested")
    NIMBO_STANDIN_UNSUPPORTED(remove_ClientCertificateRequested(EventRegistrationToken),
                              "remove_ClientCertificateRequested")
    // ICoreWebView2_6
    NIMBO_STANDIN_UNSUPPORTED(OpenTaskManagerWindow(), "OpenTaskManagerWindow")
    // ICoreWebView2_7
    NIMBO_STANDIN_UNSUPPORTED(PrintToPdf(LPCWSTR, ICoreWebView2PrintSettings*,
                                         ICoreWebView2PrintToPdfCompletedHandler*),
                              "PrintToPdf")
    // ICoreWebView2_8
    NIMBO_STANDIN_UNSUPPORTED(add_IsMutedChanged(ICoreWebView2IsMutedChangedEventHandler*,
                                                 EventRegistrationToken*),
                              "add_IsMutedChanged")
    NIMBO_STANDIN_UNSUPPORTED(remove_IsMutedChanged(EventRegistrationToken),
                              "remove_IsMutedChanged")
    NIMBO_STANDIN_UNSUPPORTED(get_IsMuted(BOOL*), "get_IsMuted")
    NIMBO_STANDIN_UNSUPPORTED(put_IsMuted(BOOL), "put_IsMuted")
    NIMBO_STANDIN_UNSUPPORTED(
        add_IsDocumentPlayingAudioChanged(ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*,
                                          EventRegistrationToken*),
        "add_IsDocumentPlayingAudioChanged")
    NIMBO_STANDIN_UNSUPPORTED(remove_IsDocumentPlayingAudioChanged(EventRegistrationToken),
                              "remove_IsDocumentPlayingAudioChanged")
    NIMBO_STANDIN_UNSUPPORTED(get_IsDocumentPlayingAudio(BOOL*), "get_IsDocumentPlayingAudio")
    // ICoreWebView2_9
    NIMBO_STANDIN_UNSUPPORTED(add_IsDefaultDownloadDialogOpenChanged(
                                  ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*,
                                  EventRegistrationToken*),
                              "add_IsDefaultDownloadDialogOpenChanged")
    NIMBO_STANDIN_UNSUPPORTED(remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken),
                              "remove_IsDefaultDownloadDialogOpenChanged")
    NIMBO_STANDIN_UNSUPPORTED(get_IsDefaultDownloadDialogOpen(BOOL*),
                              "get_IsDefaultDownloadDialogOpen")
    NIMBO_STANDIN_UNSUPPORTED(OpenDefaultDownloadDialog(), "OpenDefaultDownloadDialog")
    NIMBO_STANDIN_UNSUPPORTED(CloseDefaultDownloadDialog(), "CloseDefaultDownloadDialog")
    NIMBO_STANDIN_UNSUPPORTED(get_DefaultDownloadDialogCornerAlignment(
                                  COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*),
                              "get_DefaultDownloadDialogCornerAlignment")
    NIMBO_STANDIN_UNSUPPORTED(put_DefaultDownloadDialogCornerAlignment(
                                  COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT),
                              "put_DefaultDownloadDialogCornerAlignment")
    NIMBO_STANDIN_UNSUPPORTED(get_DefaultDownloadDialogMargin(POINT*),
                              "get_DefaultDownloadDialogMargin")
    NIMBO_STANDIN_UNSUPPORTED(put_DefaultDownloadDialogMargin(POINT),
                              "put_DefaultDownloadDialogMargin")
    // ICoreWebView2_10
    NIMBO_STANDIN_UNSUPPORTED(
        add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler*,
                                         EventRegistrationToken*),
        "add_BasicAuthenticationRequested")
    NIMBO_STANDIN_UNSUPPORTED(remove_BasicAuthenticationRequested(EventRegistrationToken),
                              "remove_BasicAuthenticationRequested")
    // ICoreWebView2_11
    NIMBO_STANDIN_UNSUPPORTED(CallDevToolsProtocolMethodForSession(
                                  LPCWSTR, LPCWSTR, LPCWSTR,
                                  ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*),
                              "CallDevToolsProtocolMethodForSession")
    NIMBO_STANDIN_UNSUPPORTED(
        add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler*,
                                 EventRegistrationToken*),
        "add_ContextMenuRequested")
    NIMBO_STANDIN_UNSUPPORTED(remove_ContextMenuRequested(EventRegistrationToken),
                              "remove_ContextMenuRequested")
    // ICoreWebView2_12
    NIMBO_STANDIN_UNSUPPORTED(
        add_StatusBarTextChanged(ICoreWebView2StatusBarTextChangedEventHandler*,
                                 EventRegistrationToken*),
        "add_StatusBarTextChanged")
    NIMBO_STANDIN_UNSUPPORTED(remove_StatusBarTextChanged(EventRegistrationToken),
                              "remove_StatusBarTextChanged")
    NIMBO_STANDIN_UNSUPPORTED(get_StatusBarText(LPWSTR*), "get_StatusBarText")
    // ICoreWebView2_13
    NIMBO_STANDIN_UNSUPPORTED(get_Profile(ICoreWebView2Profile**), "get_Profile")
    // ICoreWebView2_14
    NIMBO_STANDIN_UNSUPPORTED(
        add_ServerCertificateErrorDetected(ICoreWebView2ServerCertificateErrorDetectedEventHandler*,
                                           EventRegistrationToken*),
        "add_ServerCertificateErrorDetected")
    NIMBO_STANDIN_UNSUPPORTED(remove_ServerCertificateErrorDetected(EventRegistrationToken),
                              "remove_ServerCertificateErrorDetected")
    NIMBO_STANDIN_UNSUPPORTED(ClearServerCertificateErrorActions(
                                  ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler*),
                              "ClearServerCertificateErrorActions")
    // ICoreWebView2_15
    NIMBO_STANDIN_UNSUPPORTED(add_FaviconChanged(ICoreWebView2FaviconChangedEventHandler*,
                                                 EventRegistrationToken*),
                              "add_FaviconChanged")
    NIMBO_STANDIN_UNSUPPORTED(remove_FaviconChanged(EventRegistrationToken),
                              "remove_FaviconChanged")
    NIMBO_STANDIN_UNSUPPORTED(get_FaviconUri(LPWSTR*), "get_FaviconUri")
    NIMBO_STANDIN_UNSUPPORTED(GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT,
                                         ICoreWebView2GetFaviconCompletedHandler*),
                              "GetFavicon")
    // ICoreWebView2_16
    NIMBO_STANDIN_UNSUPPORTED(Print(ICoreWebView2PrintSettings*,
                                    ICoreWebView2PrintCompletedHandler*),
                              "Print")
    NIMBO_STANDIN_UNSUPPORTED(ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND), "ShowPrintUI")
    NIMBO_STANDIN_UNSUPPORTED(PrintToPdfStream(ICoreWebView2PrintSettings*,
                                               ICoreWebView2PrintToPdfStreamCompletedHandler*),
                              "PrintToPdfStream")
    // ICoreWebView2_17
    NIMBO_STANDIN_UNSUPPORTED(PostSharedBufferToScript(ICoreWebView2SharedBuffer*,
                                                       COREWEBVIEW2_SHARED_BUFFER_ACCESS, LPCWSTR),
                              "PostSharedBufferToScript")
    // ICoreWebView2_18
    NIMBO_STANDIN_UNSUPPORTED(
        add_LaunchingExternalUriScheme(ICoreWebView2LaunchingExternalUriSchemeEventHandler*,
                                       EventRegistrationToken*),
        "add_LaunchingExternalUriScheme")
    NIMBO_STANDIN_UNSUPPORTED(remove_LaunchingExternalUriScheme(EventRegistrationToken),
                              "remove_LaunchingExternalUriScheme")
    // ICoreWebView2_19: the level is kept and recorded; the stand-in's
    // browser does nothing with it.
    HRESULT STDMETHODCALLTYPE
    get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* level) override;
    HRESULT STDMETHODCALLTYPE
    put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override;

    // Entry for what the browser reports about this page. The private on_request_paused,
    // on_binding_called and on_window_open each take the params object of an event.
    void on_page_event(const DevToolsEvent& event) override;
    // A target is described by a JSON object of its own here and not by a page event, since a new
    // target such as a popup is not yet part of this view's session.
    void on_target_created(const nlohmann::json& info) override;
    // Comes without details, so the kind of failure that raise_process_failed needs has to be
    // chosen on this side.
    void on_browser_exited() override;
    // Separate from the exit above because the process still exists: a host may want to wait or
    // reload here, where after an exit it needs a new view.
    void on_unresponsive() override;

  private:
    // Takes ids that already exist. Creating the target and attaching to it can fail, and open can
    // return that as an error string, which a constructor can't.
    WebView(std::shared_ptr<BrowserLink> browser, std::string target, std::string session);

    // E_NOTIMPL, recorded.
    HRESULT unsupported(const char* name);
    // Whether the call may go on: the right thread and a view not closed.
    HRESULT usable(const char* call) const;

    // One script added by the host. It is held by shared_ptr because scripts_, waiting_scripts_
    // and an answer still under way can refer to the same record, and each must see a change to
    // the others' copy, above all to removed.
    struct Script {
        // The host's name for the script, wide like the interface's strings, and usable before the
        // browser has given its own.
        std::wstring id;
        std::string source;
        std::string devtools_id;  // once the browser has it
        // Remembers a removal that comes while devtools_id is still empty. There is no id to give
        // the browser at that moment, so the wish has to stay on the record until the id arrives.
        bool removed = false;
    };
    struct Filter {
        std::wstring pattern;  // as the host wrote it
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    };

    // Takes the shared record and not an id, so the script stays alive while its registration is
    // on the way, even if it leaves scripts_ meanwhile.
    void activate_script(const std::shared_ptr<Script>& script);
    void register_script(const std::shared_ptr<Script>& script);
    // Has no argument: what is to be let go follows from the view's own waiting_scripts_,
    // navigations_in_flight_ and committed_since_navigate_.
    void release_navigation_barrier();
    // The browser has its own copy of the patterns. Changing filters_ without this call would
    // leave it pausing requests by the old set.
    void update_fetch_patterns();
    // A request paused by Fetch stays halted until it is continued, fulfilled or failed. Each path
    // from here, including those where no filter or handler applies, must end in one of these, or
    // the page waits forever.
    void on_request_paused(const nlohmann::json& params);
    void serve(const nlohmann::json& params, bool app_document);
    // The host may answer later through a deferral, so the arguments are held by ComPtr. The id
    // and the address are plain references: code that calls this from a later callback must have
    // kept copies of both strings.
    void finish_request(const std::string& request_id, const std::string& url,
                        const ComPtr<WebResourceRequestedArgs>& args, bool top_document);
    // A binding call names the execution context it came from and not the frame, so main_context_
    // and context_frames_ are needed to tell the top document from a frame inside it.
    void on_binding_called(const nlohmann::json& params);
    void on_window_open(const nlohmann::json& params);
    // The kind is the one thing a caller passes, so different failures share this path to the
    // handlers in process_failed_.
    void raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    // The top document's navigation `id` has ended: loaded, or not.
    void fail_pending_navigation(COREWEBVIEW2_WEB_ERROR_STATUS status);
    // Gets the id from its caller, so that the host can match the end of a navigation with its
    // start. The two status values are on different scales: with a 404 the server did answer, so
    // http_status is set although the navigation is no success, while a failed connection has an
    // error status and no HTTP status.
    void complete_navigation(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                             int http_status);
    // The navigation the top document is on its way to, until it completes.
    struct PendingNavigation {
        // Ids are counted up from next_navigation_, which starts at 1, so 0 stands for no
        // navigation.
        UINT64 id = 0;
        // 0 is no HTTP status, so it can mean that none has been received.
        int http_status = 0;
        // Kept apart from http_status, so that a navigation can count as answered even where there
        // is no status to record.
        bool answered = false;
    };
    // Expects complete JSON text. Plain strings must be encoded before they get here.
    void deliver_message(const std::string& json);
    // Takes the address as a wide string, like Filter::pattern, and in the host's form, so both
    // sides of the comparison are written alike. It is const and changes no filter.
    bool filtered(const std::wstring& host_url, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;

    // A share in the link, so the connection lasts at least as long as this view, whatever other
    // owners do.
    std::shared_ptr<BrowserLink> browser_;
    // Names the page itself in the browser.
    std::string target_;
    // Names this view's attachment to the target. DevTools commands for the page are addressed by
    // session, so the two ids are not interchangeable.
    std::string session_;
    // Page events also come from frames inside the page. Comparing their frame id with this one
    // tells whether the top document is meant.
    std::string main_frame_;
    std::string main_url_ = "about:blank";
    // 0 until a context of the top document is known. Contexts are replaced with the document, so
    // a number from before a navigation must not be used after it.
    int main_context_ = 0;
    // From execution context to the id of its frame, to find the frame for events that give just
    // the context.
    std::map<int, std::string> context_frames_;
    ComPtr<Settings> settings_;

    // These six lists match the six events whose add and remove calls are modelled above.
    // Supporting another event takes a new list here as well as replacing its two macro lines.
    HandlerList<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    HandlerList<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
    HandlerList<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    HandlerList<ICoreWebView2WebMessageReceivedEventHandler> message_received_;
    HandlerList<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    HandlerList<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    // Empty while the top document is not on its way anywhere, so it must be checked before use: a
    // failure or an answer can come when nothing is pending.
    std::optional<PendingNavigation> pending_navigation_;
    COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL memory_target_ =
        COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL;

    // A vector keeps the order in which the host added the scripts, which a map by id would not.
    std::vector<std::shared_ptr<Script>> scripts_;
    // Scripts whose completion came while a navigation the host asked for
    // before it was still on its way: they wait for that document.
    std::vector<std::shared_ptr<Script>> waiting_scripts_;
    // A count and not a flag, because the host may call Navigate again before the earlier
    // navigation has got through. With two on the way, the end of one leaves 1, so scripts still
    // have something to wait for.
    int navigations_in_flight_ = 0;
    // Starts true: before the first Navigate there is no document to wait for, and a script added
    // then must not be held back.
    bool committed_since_navigate_ = true;
    std::vector<Filter> filters_;
    // Counted up, so the id of a removed script is not given to a later one, and a stale id can't
    // hit the wrong script.
    std::uint64_t next_script_ = 1;
    std::uint64_t next_navigation_ = 1;
    // Popups the page opened, and how many the host has already handled.
    std::set<std::string> popups_;
    // A number and not a set of ids: the event for an opened window does not carry the target id
    // of the popup, so the two can't be matched by name. The count says how many popup targets may
    // be closed without asking the host again.
    int popups_to_close_ = 0;
    // Separate from the lifetime of the object, which the host's references decide.
    bool closed_ = false;
};

#undef NIMBO_STANDIN_UNSUPPORTED

// The window side of a view. It refers to the view and the view has no pointer back, so the two
// don't keep each other alive in a cycle. The macro used above no longer exists here, so calls
// that are not modelled need bodies of their own.
class Controller final : public ComObject<Controller, ICoreWebView2Controller2> {
  public:
    // Takes the reference by value, so the caller can move its own in. The parent is a bare window
    // handle, and holding it does not keep the window alive.
    Controller(ComPtr<WebView> view, HWND parent);

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    // A RECT holds edges, while WebView::set_viewport takes a size, so the edges must be
    // subtracted: left 10, top 20, right 810, bottom 620 give 800 by 600.
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override;
    // A factor and not a percentage: 1.5 means 150 percent.
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                    EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override;
    // Sets two values that are otherwise set one by one, so bounds_ and zoom_ must both be up to
    // date after it.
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
    // The host may hold the view as well, so dropping view_ alone would not end it. WebView::close
    // is what marks it closed for those other holders.
    HRESULT STDMETHODCALLTYPE Close() override;
    // The caller gets its own reference to the view, which can therefore outlive this controller.
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;

  private:
    // Gives an HRESULT, so a method can return the failure to the host as it is. The name of the
    // call is passed in to tell which one was refused.
    HRESULT usable(const char* call) const;
    // The thread check on its own, apart from usable, for calls where the state of the view does
    // not matter.
    HRESULT on_ui_thread(const char* call) const;
    HRESULT unsupported(const char* name);
    // The default is an empty object and not the null that a default json would be, so fields can
    // be looked up in the same way when a call has no details. The value is a copy and may be
    // changed or moved on.
    void note(const std::string& call, nlohmann::json fields = nlohmann::json::object());

    ComPtr<WebView> view_;
    HWND parent_;
    // All zero, an area of 0 by 0, until the host sets bounds.
    RECT bounds_{};
    // Visible from the start, without a call to put_IsVisible.
    BOOL visible_ = TRUE;
    double zoom_ = 1.0;
    // In the order alpha, red, green, blue: opaque white. An alpha of 0 would make it transparent.
    COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
};

}  // namespace nimbo::standin
