/*
 * Drives a Chromium page over the DevTools protocol and presents it to a host as a WebView2 view
 * and controller. WebView::open creates and attaches the page; after that, host calls become
 * DevTools calls, and on_page_event turns DevTools events into the host's COM events. A top-level
 * document passes through on_request_paused, serve and finish_request, and complete_navigation
 * reports its end; these steps share the pending navigation and the main frame's id. Addresses
 * have a host form and a browser form, translated by to_host and to_browser. Controller stores
 * window state, records what the host sets, and passes size, background and closing to its view.
 */
#include "web_view.hpp"

#include "address_map.hpp"
#include "page_scripts.hpp"
#include "wine_paths.hpp"

namespace nimbo::standin {

using nlohmann::json;

namespace {

// Both classes answer with this once the view is closed. ERROR_INVALID_STATE is 5023, so the host
// sees 0x8007139F.
const HRESULT closed_view = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Packs three bytes into a 24-bit number and cuts it into four 6-bit digits, padding a short tail
// with '='. For "Ma" (77, 97) the tail branch builds 0x4D6100, whose digits 19, 22 and 4 give
// "TWE=". Empty input gives empty text.
std::string base64(const std::string& bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters, padding included.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round to a huge number for inputs
    // shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter: where char is signed, a byte of 128 or more would extend its sign over
        // the upper bits, and n >> 18, which has no mask, would index outside the digits.
        const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                           (unsigned char)bytes[i + 2];
        text += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], digits[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned n = (unsigned char)bytes[i] << 16;
        text += {digits[n >> 18], digits[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        text += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], '='};
    }
    return text;
}

// Maps the DevTools resource type to the WebView2 context that filters are compared with. A type
// not in the table, or an empty one, becomes OTHER, which a filter for ALL still matches.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const std::string& type) {
    static const std::map<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> contexts{
        {"Document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
        {"Stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
        {"Image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
        {"Media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
        {"Font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
        {"Script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
        {"XHR", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
        {"Fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
        {"TextTrack", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK},
        {"EventSource", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE},
        {"WebSocket", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET},
        {"Manifest", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST},
        {"SignedExchange", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE},
        {"Ping", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING},
        {"CSPViolationReport", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT},
    };
    const auto found = contexts.find(type);
    return found == contexts.end() ? COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER : found->second;
}

// The runtime's filter patterns: '*' for any run of characters.
bool matches(std::wstring_view pattern, std::wstring_view text) {
    // Walks both strings once and remembers only the latest '*'. On a mismatch that star takes one
    // more character and matching restarts behind it. With "a*c" and "abcc" the star first takes
    // "b", then "bc", and the last c matches. Besides '*', a '?' stands for exactly one character.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::wstring_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, so a '*' in the pattern is a wildcard
        // even where the text itself has a '*'. It starts by matching nothing: resume marks the
        // text position to fall back to.
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == text[t] || pattern[p] == L'?')) {
            ++p;
            ++t;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up; what is left of the pattern may only be stars, since they can match
    // nothing. "abc*" therefore matches "abc", while "abcd" does not.
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

// Turns a DevTools header object into a list of wide name and value pairs. A value that is not a
// string is written as its JSON text, so 5 becomes "5". Anything but an object gives an empty
// list.
HeaderList headers_of(const json& object) {
    HeaderList headers;
    if (object.is_object()) {
        for (const auto& [name, value] : object.items()) {
            headers.emplace_back(
                widen(name), widen(value.is_string() ? value.get<std::string>() : value.dump()));
        }
    }
    return headers;
}

// Schemes the browser navigates itself; any other (mailto, tel) it would
// hand to the system, which a headless browser does not have.
bool browser_navigates(const std::string& url) {
    // rfind with position 0 can only match at the very start, so this is a case-sensitive prefix
    // test that does not search the rest of the address. The colon belongs to the prefix: "https:"
    // does not pass as "http:" but through its own entry.
    for (const char* scheme : {"http:", "https:", "about:", "data:", "blob:", "file:"}) {
        if (url.rfind(scheme, 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Builds a ready view in a fixed order of blocking calls: create the page, attach a session,
// construct the view so that it listens, enable the domains, then install the binding and page
// script. A failed step that is checked returns its message as the error instead of a view.
std::expected<ComPtr<WebView>, std::string> WebView::open(std::shared_ptr<BrowserLink> browser,
                                                          int width, int height) {
    const auto target = browser->call_and_wait("Target.createTarget", {{"url", "about:blank"}});
    if (!target) {
        return std::unexpected("no page: " + target.error());
    }
    const std::string target_id = target->value("targetId", std::string());
    // With flatten set, the session's traffic shares the browser connection and is told apart by
    // its session id, which is why later calls pass session_.
    const auto attached = browser->call_and_wait("Target.attachToTarget",
                                                 {{"targetId", target_id}, {"flatten", true}});
    if (!attached) {
        return std::unexpected("cannot attach to the page: " + attached.error());
    }
    ComPtr<WebView> view(
        new WebView(browser, target_id, attached->value("sessionId", std::string())));
    const std::string& session = view->session_;
    for (const char* domain : {"Page.enable", "Runtime.enable", "Inspector.enable"}) {
        if (auto enabled = browser->call_and_wait(domain, json::object(), session); !enabled) {
            return std::unexpected(std::string(domain) + ": " + enabled.error());
        }
    }
    // A binding exists only once Runtime is enabled.
    browser->call_and_wait("Runtime.addBinding", {{"name", binding_name}}, session);
    // The reply is not looked at, so the identifier of this script is not kept. Unlike the host's
    // scripts it has no entry in scripts_, and RemoveScriptToExecuteOnDocumentCreated cannot reach
    // it.
    browser->call_and_wait("Page.addScriptToEvaluateOnNewDocument", {{"source", webview_script}},
                           session);
    const auto tree = browser->call_and_wait("Page.getFrameTree", json::object(), session);
    if (!tree) {
        return std::unexpected("no frame tree: " + tree.error());
    }
    // Must be known before update_fetch_patterns starts pausing requests: on_request_paused
    // compares frame ids with it to tell the top-level document from a document in a frame.
    view->main_frame_ = (*tree)["frameTree"]["frame"].value("id", std::string());
    view->set_viewport(width, height);
    view->update_fetch_patterns();
    return view;
}

// Initialising settings_ reads browser_, so browser_ must stay declared before settings_ in the
// class. The parameter of the same meaning is already moved from at that point and would be empty.
WebView::WebView(std::shared_ptr<BrowserLink> browser, std::string target, std::string session)
    : browser_(std::move(browser)),
      target_(std::move(target)),
      session_(std::move(session)),
      settings_(make_object<Settings>(browser_->record_handle(), browser_->ui_handle())) {
    // Registers a bare pointer to this view, which the destructor has to take back with forget()
    // before the object goes away.
    browser_->listen(session_, this);
    browser_->view_opened(target_);
}

WebView::~WebView() {
    // Comes first so that events of this session no longer find a view that is being destroyed.
    // The page is closed here only if close() has not done it, which keeps view_closed() paired
    // one to one with the constructor's view_opened().
    browser_->forget(session_);
    if (!closed_) {
        browser_->call("Target.closeTarget", {{"targetId", target_}});
        browser_->view_closed();
    }
}

// Leaves a trace of an interface method the host called but which has no implementation here, then
// answers E_NOTIMPL. The name is passed without its interface prefix.
HRESULT WebView::unsupported(const char* name) {
    browser_->record().write("unsupported", {{"call", std::string("ICoreWebView2.") + name}});
    return E_NOTIMPL;
}

// The common gate for host calls. The thread is checked before closed_, so a call from the wrong
// thread gets the thread error even on a closed view. Callers pass __func__, which is the bare
// method name and completes the "ICoreWebView2." prefix.
HRESULT WebView::usable(const char* call) const {
    if (const HRESULT here =
            browser_->ui().refuse_other_thread(std::string("ICoreWebView2.") + call);
        FAILED(here)) {
        return here;
    }
    return closed_ ? closed_view : S_OK;
}

// An empty or negative size is ignored and the page keeps its last one. A window of no height, for
// example, leaves the previous layout in place. The scale factor is fixed at 1, so one unit of
// width is one CSS pixel.
void WebView::set_viewport(int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    browser_->call(
        "Emulation.setDeviceMetricsOverride",
        {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}},
        session_);
}

// The colour channels stay in 0 to 255 but DevTools wants alpha in 0 to 1: 255 becomes 1.0 and 0
// stays 0. Dividing by 255.0 rather than 255 matters, since integer division would turn 128 into
// 0.
void WebView::set_background(COREWEBVIEW2_COLOR color) {
    browser_->call(
        "Emulation.setDefaultBackgroundColorOverride",
        {{"color", {{"r", color.R}, {"g", color.G}, {"b", color.B}, {"a", color.A / 255.0}}}},
        session_);
}

// Can be called repeatedly; only the first call has an effect. The view keeps listening to its
// session until it is destroyed, so events may still arrive afterwards, which is why
// complete_navigation, activate_script and on_unresponsive look at closed_ themselves.
void WebView::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    browser_->call("Target.closeTarget", {{"targetId", target_}});
    browser_->view_closed();
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    // This is the same object that on_binding_called consults for each message, so what the host
    // changes through it applies to messages that arrive later.
    return give_object(ComPtr<ICoreWebView2Settings>(settings_.Get()), settings);
}

// Reports the address of the committed document in host form. After Navigate it stays at the old
// address until Page.frameNavigated arrives.
HRESULT WebView::get_Source(LPWSTR* uri) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return task_string(widen(to_host(main_url_)), uri);
}

// Only starts the navigation: S_OK means that the request was sent. NavigationStarting follows
// when the document request is paused, and NavigationCompleted when it has ended.
HRESULT WebView::Navigate(LPCWSTR uri) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    if (uri == nullptr || *uri == L'\0') {
        return E_INVALIDARG;
    }
    const std::string url = narrow(uri);
    browser_->record().write("navigate", {{"uri", url}});
    // From here until its document exists, scripts completing later wait.
    ++navigations_in_flight_;
    // Until Page.frameNavigated sets this again, contexts and stopped loads belong to the document
    // before this navigation and must not release the barrier.
    committed_since_navigate_ = false;
    // The reply callback holds a reference, so the view lives at least until the browser has
    // answered or the callback is dropped.
    ComPtr<WebView> self(this);
    browser_->call("Page.navigate", {{"url", to_browser(url)}}, session_,
                   [self](std::expected<json, std::string> reply) {
                       // Page.navigate can reply without a protocol error and still carry
                       // errorText for a load that failed. Either way the awaited document may not
                       // come, so scripts held back for it are let go here.
                       if (!reply || reply->contains("errorText")) {
                           self->release_navigation_barrier();
                       }
                   });
    return S_OK;
}

// Raises no barrier, unlike Navigate: a script that completes during a reload is registered at
// once, unless an earlier Navigate is still in flight. The reloaded document passes through
// on_request_paused like any other.
HRESULT WebView::Reload() {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    browser_->call("Page.reload", json::object(), session_);
    return S_OK;
}

HRESULT WebView::Stop() {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    browser_->call("Page.stopLoading", json::object(), session_);
    return S_OK;
}

HRESULT WebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                        EventRegistrationToken* token) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return navigation_starting_.add(h, token);
}
// Removal checks the thread but not closed_, so a host can still take its handlers off after
// closing the view. The other remove_ methods of this class follow the same rule, while the add_
// methods need an open view.
HRESULT WebView::remove_NavigationStarting(EventRegistrationToken token) {
    if (const HRESULT ok =
            browser_->ui().refuse_other_thread("ICoreWebView2.remove_NavigationStarting");
        FAILED(ok)) {
        return ok;
    }
    return navigation_starting_.remove(token);
}
HRESULT WebView::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                         EventRegistrationToken* token) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return navigation_completed_.add(h, token);
}
HRESULT WebView::remove_NavigationCompleted(EventRegistrationToken token) {
    if (const HRESULT ok =
            browser_->ui().refuse_other_thread("ICoreWebView2.remove_NavigationCompleted");
        FAILED(ok)) {
        return ok;
    }
    return navigation_completed_.remove(token);
}
HRESULT WebView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                   EventRegistrationToken* token) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return process_failed_.add(h, token);
}
HRESULT WebView::remove_ProcessFailed(EventRegistrationToken token) {
    if (const HRESULT ok = browser_->ui().refuse_other_thread("ICoreWebView2.remove_ProcessFailed");
        FAILED(ok)) {
        return ok;
    }
    return process_failed_.remove(token);
}
HRESULT WebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                        EventRegistrationToken* token) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return message_received_.add(h, token);
}
HRESULT WebView::remove_WebMessageReceived(EventRegistrationToken token) {
    if (const HRESULT ok =
            browser_->ui().refuse_other_thread("ICoreWebView2.remove_WebMessageReceived");
        FAILED(ok)) {
        return ok;
    }
    return message_received_.remove(token);
}
HRESULT WebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                        EventRegistrationToken* token) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return new_window_requested_.add(h, token);
}
HRESULT WebView::remove_NewWindowRequested(EventRegistrationToken token) {
    if (const HRESULT ok =
            browser_->ui().refuse_other_thread("ICoreWebView2.remove_NewWindowRequested");
        FAILED(ok)) {
        return ok;
    }
    return new_window_requested_.remove(token);
}
// A handler alone receives nothing: serve asks the host only if a filter added with
// AddWebResourceRequestedFilter matches as well.
HRESULT WebView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                          EventRegistrationToken* token) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return resource_requested_.add(h, token);
}
HRESULT WebView::remove_WebResourceRequested(EventRegistrationToken token) {
    if (const HRESULT ok =
            browser_->ui().refuse_other_thread("ICoreWebView2.remove_WebResourceRequested");
        FAILED(ok)) {
        return ok;
    }
    return resource_requested_.remove(token);
}

// Gives the script its host-side id at once but completes in a later task on the UI thread. The
// Script record is shared by scripts_, that task, the waiting list and the DevTools reply, so a
// removal marked in one place is seen by the others. A null handler is accepted.
HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    if (script == nullptr) {
        return E_INVALIDARG;
    }
    auto added = std::make_shared<Script>();
    added->id = L"standin-script-" + std::to_wstring(next_script_++);
    added->source = narrow(script);
    scripts_.push_back(added);
    ComPtr<WebView> self(this);
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done(handler);
    // The script counts from its completion on, not from this call.
    browser_->ui().post([self, added, done] {
        // Runs before the host's handler, so that a Navigate made from inside that handler is
        // issued after the script has been registered.
        self->activate_script(added);
        if (done) {
            self->browser_->ui().call_handler("AddScriptToExecuteOnDocumentCreated completion",
                                              [&] { done->Invoke(S_OK, added->id.c_str()); });
        }
    });
    return S_OK;
}

// Decides between registering now and waiting. With a Navigate still in flight the script is
// parked, because registering it could make it run in that document, which the host asked for
// before the script counted. A script removed before its completion is dropped here.
void WebView::activate_script(const std::shared_ptr<Script>& script) {
    if (script->removed || closed_) {
        return;
    }
    browser_->record().write("script_active", {{"id", narrow(script->id)},
                                               {"waits_for_document", navigations_in_flight_ > 0}});
    if (navigations_in_flight_ > 0) {
        waiting_scripts_.push_back(script);
        return;
    }
    register_script(script);
}

// The identifier arrives later with the reply and is stored in the shared record, where removal
// looks for it. The callback needs only the script, so it does not hold the view.
void WebView::register_script(const std::shared_ptr<Script>& script) {
    browser_->call("Page.addScriptToEvaluateOnNewDocument", {{"source", script->source}}, session_,
                   [script](std::expected<json, std::string> reply) {
                       if (reply) {
                           script->devtools_id = reply->value("identifier", std::string());
                       }
                   });
}

// Ends the wait for a document however many Navigate calls were counted: the counter goes to 0
// rather than down by one. Calling it again is harmless. Leaving early at 0 loses nothing, since
// scripts are parked only while the counter is above 0.
void WebView::release_navigation_barrier() {
    if (navigations_in_flight_ == 0) {
        return;
    }
    navigations_in_flight_ = 0;
    // The list is emptied as it is taken, so a script cannot be registered twice by a later
    // release. Those removed while they waited are skipped.
    for (const auto& script : std::exchange(waiting_scripts_, {})) {
        if (!script->removed) {
            register_script(script);
        }
    }
}

// Marks the record as removed and keeps it in scripts_. An id that is unknown or already removed
// is not an error and also returns S_OK.
HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    if (id == nullptr) {
        return E_INVALIDARG;
    }
    for (const auto& script : scripts_) {
        if (script->id == id && !script->removed) {
            script->removed = true;
            // A script that is still waiting has no identifier; for it the removed flag is enough,
            // because activate_script and release_navigation_barrier test it before registering.
            if (!script->devtools_id.empty()) {
                browser_->call("Page.removeScriptToEvaluateOnNewDocument",
                               {{"identifier", script->devtools_id}}, session_);
            }
        }
    }
    return S_OK;
}

// Evaluates in the main frame's default context and hands the result to the handler as JSON text:
// 1 + 1 arrives as 2, and a string arrives with its quotes. The view and the handler are both held
// until the reply.
HRESULT WebView::ExecuteScript(LPCWSTR script,
                               ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    if (script == nullptr) {
        return E_INVALIDARG;
    }
    json params{{"expression", narrow(script)}, {"returnByValue", true}};
    // 0 means that no context of the main document is known, as between two documents. The
    // parameter is then left out and the browser chooses the context.
    if (main_context_ != 0) {
        params["contextId"] = main_context_;
    }
    ComPtr<WebView> self(this);
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> done(handler);
    browser_->call("Runtime.evaluate", std::move(params), session_,
                   [self, done](std::expected<json, std::string> reply) {
                       if (!done) {
                           return;
                       }
                       // Three outcomes share the default "null": a failed call, which also sets
                       // E_FAIL, a script that threw, which still reports S_OK, and a result
                       // without a value, such as undefined.
                       HRESULT code = S_OK;
                       std::string result = "null";
                       if (!reply) {
                           code = E_FAIL;
                       } else if (!reply->contains("exceptionDetails")) {
                           const json& value = (*reply)["result"];
                           if (value.contains("value")) {
                               result = value["value"].dump();
                           }
                       }
                       // The handler gets a pointer into this local string and the lambda captures
                       // by reference, so call_handler has to run the lambda before it returns.
                       // The event loops further down rely on the same.
                       const std::wstring wide = widen(result);
                       self->browser_->ui().call_handler("ExecuteScript completion",
                                                         [&] { done->Invoke(code, wide.c_str()); });
                   });
    return S_OK;
}

// Dumping the JSON text once more turns it into a quoted script literal, so the page function
// receives a string to parse: {"a":1} is passed as "{\"a\":1}". The ?. makes the call do nothing
// in a document that does not define the function.
void WebView::deliver_message(const std::string& json_text) {
    const std::string call =
        "globalThis." + std::string(deliver_name) + "?.(" + json(json_text).dump() + ")";
    json params{{"expression", call}};
    if (main_context_ != 0) {
        params["contextId"] = main_context_;
    }
    browser_->call("Runtime.evaluate", std::move(params), session_);
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR text) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    // Parsing only checks the text, with exceptions turned off so that bad JSON shows up as a
    // discarded value. The page gets the host's own text, not a reformatted copy.
    if (text == nullptr || json::parse(narrow(text), nullptr, false).is_discarded()) {
        return E_INVALIDARG;
    }
    deliver_message(narrow(text));
    return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    if (text == nullptr) {
        return E_INVALIDARG;
    }
    // The string is first made into JSON, so that deliver_message always takes JSON text: hi
    // becomes "hi" with quotes here and is quoted a second time there.
    deliver_message(json(narrow(text)).dump());
    return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR uri,
                                               const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    if (uri == nullptr) {
        return E_INVALIDARG;
    }
    // The pattern is stored in host form, because filtered compares it with host addresses;
    // update_fetch_patterns translates it for the browser. Adding the same filter twice keeps two
    // entries.
    filters_.push_back({uri, context});
    update_fetch_patterns();
    return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(const LPCWSTR uri,
                                                  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    if (uri == nullptr) {
        return E_INVALIDARG;
    }
    const auto before = filters_.size();
    // Pattern and context must both be equal. Duplicates go together, so one removal undoes
    // repeated additions of the same filter.
    std::erase_if(filters_,
                  [&](const Filter& f) { return f.pattern == uri && f.context == context; });
    if (filters_.size() == before) {
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    update_fetch_patterns();
    return S_OK;
}

// Every top-level document is paused, for NavigationStarting; the host's
// filters add the requests it wants to answer.
void WebView::update_fetch_patterns() {
    json patterns = json::array();
    // The Document type also covers documents in frames. They are paused too, and
    // on_request_paused passes them on without NavigationStarting.
    patterns.push_back(
        {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}});
    // The filter's context is left out here, so the browser may pause more than the host wants.
    // serve applies the context through filtered and lets the surplus continue.
    for (const Filter& filter : filters_) {
        patterns.push_back(
            {{"urlPattern", to_browser(narrow(filter.pattern))}, {"requestStage", "Request"}});
    }
    // Requests of the mapped origin go nowhere else: no host filter, no answer.
    patterns.push_back(
        {{"urlPattern", std::string(browser_origin) + "/*"}, {"requestStage", "Request"}});
    // Sends the complete list, rebuilt from filters_, so this has to be called after each change
    // to the filters.
    browser_->call("Fetch.enable", {{"patterns", patterns}}, session_);
}

bool WebView::filtered(const std::wstring& host_url,
                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
    // One matching filter is enough, so their order does not matter. Both the context and the
    // address must fit, and the address has to be in host form.
    for (const Filter& filter : filters_) {
        if ((filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
             filter.context == context) &&
            matches(filter.pattern, host_url)) {
            return true;
        }
    }
    return false;
}

// Dispatches DevTools events by name and ignores those it does not know. Besides raising host
// events it maintains the state other methods depend on: the main frame, its address, its script
// context and the frame each context belongs to.
void WebView::on_page_event(const DevToolsEvent& event) {
    const json& params = event.params;
    if (event.method == "Fetch.requestPaused") {
        on_request_paused(params);
    } else if (event.method == "Runtime.executionContextCreated") {
        const json& context = params["context"];
        const json aux = context.value("auxData", json::object());
        const int id = context.value("id", 0);
        const std::string frame = aux.value("frameId", std::string());
        // Contexts of frames are noted as well, since on_binding_called needs them to tell which
        // frame a message came from.
        context_frames_[id] = frame;
        // A frame can have further contexts, such as isolated worlds, which are not the default
        // one. They must not replace main_context_, or host scripts would run apart from the
        // page's own globals.
        if (frame == main_frame_ && aux.value("isDefault", false)) {
            main_context_ = id;
            // Only the document of that navigation, not one reported late.
            if (committed_since_navigate_) {
                release_navigation_barrier();
            }
        }
    } else if (event.method == "Runtime.executionContextDestroyed") {
        const int id = params.value("executionContextId", 0);
        context_frames_.erase(id);
        // The report about an old context may come after the new one was created; the comparison
        // keeps the newer id in that case.
        if (id == main_context_) {
            main_context_ = 0;
        }
    } else if (event.method == "Runtime.executionContextsCleared") {
        context_frames_.clear();
        main_context_ = 0;
    } else if (event.method == "Runtime.bindingCalled") {
        on_binding_called(params);
    } else if (event.method == "Page.frameNavigated") {
        const json& frame = params["frame"];
        // Only the top frame has no parent. Its commit is what lets the next default context, or
        // the end of loading, release waiting scripts.
        if (!frame.contains("parentId")) {
            committed_since_navigate_ = true;
            main_frame_ = frame.value("id", main_frame_);
            // DevTools reports the fragment separately, with its '#', so the full address is put
            // together from both parts.
            main_url_ =
                frame.value("url", std::string()) + frame.value("urlFragment", std::string());
        }
    } else if (event.method == "Page.navigatedWithinDocument") {
        // A fragment change or history.pushState alters the address without a new document, so
        // neither the contexts nor the barrier are touched.
        if (params.value("frameId", std::string()) == main_frame_) {
            main_url_ = params.value("url", main_url_);
        }
    } else if (event.method == "Page.frameStoppedLoading") {
        // Catches a document whose default context did not release the barrier after the commit.
        // If it is already released, this does nothing.
        if (params.value("frameId", std::string()) == main_frame_ && committed_since_navigate_) {
            release_navigation_barrier();
        }
    } else if (event.method == "Page.frameRequestedNavigation") {
        const std::string url = params.value("url", std::string());
        const bool top = params.value("frameId", std::string()) == main_frame_ &&
                         params.value("disposition", std::string()) == "currentTab";
        if (top && detail::starts_origin(url, host_origin)) {
            // The page named its own origin as the host knows it, which
            // Chromium cannot load: it goes to the mapped address instead,
            // and NavigationStarting comes with its request.
            browser_->call("Page.navigate", {{"url", to_browser(url)}}, session_);
        } else if (top && !browser_navigates(url)) {
            // mailto: and tel: never reach the network, so no request is paused:
            // the host hears of them here. Nothing follows either way.
            const UINT64 id = next_navigation_++;
            auto args = make_object<NavigationStartingArgs>(widen(url), id, TRUE, HeaderList{});
            for (const auto& handler : navigation_starting_.snapshot()) {
                browser_->ui().call_handler("NavigationStarting",
                                            [&] { handler->Invoke(this, args.Get()); });
            }
            browser_->record().write("navigation_starting",
                                     {{"uri", url}, {"cancelled", args->cancelled()}});
        }
    } else if (event.method == "Page.loadEventFired") {
        // Only a navigation still pending completes here; one that was failed or answered with an
        // error status has already been cleared. It is copied and reset before the handlers run,
        // so they find no navigation that is already over. A status of 0 means that none was noted
        // from a host answer, and 200 is reported.
        if (pending_navigation_) {
            const PendingNavigation done = *pending_navigation_;
            pending_navigation_.reset();
            complete_navigation(done.id, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN,
                                done.http_status != 0 ? done.http_status : 200);
        }
    } else if (event.method == "Page.windowOpen") {
        on_window_open(params);
    } else if (event.method == "Inspector.targetCrashed") {
        raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    }
}

// Handles a request the browser holds until it is told to fail, continue or fulfil it, so each
// path has to end in one of these. For the top-level document it asks NavigationStarting first;
// other requests go straight to serve.
void WebView::on_request_paused(const json& params) {
    const std::string request_id = params.value("requestId", std::string());
    const json& request = params["request"];
    const std::string url = request.value("url", std::string());
    // Both tests are needed: an image in the main frame fails the first, and the document of an
    // iframe fails the second.
    const bool top_document = params.value("resourceType", std::string()) == "Document" &&
                              params.value("frameId", std::string()) == main_frame_;
    if (top_document) {
        const UINT64 id = next_navigation_++;
        // A new document in the top frame ends the one on its way before it.
        if (pending_navigation_) {
            const UINT64 superseded = pending_navigation_->id;
            pending_navigation_.reset();
            // The old navigation is reported as completed before the new one starts, so the host
            // never sees two top-level navigations open at once.
            complete_navigation(superseded, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED,
                                0);
        }
        auto args = make_object<NavigationStartingArgs>(
            widen(to_host(url)), id, FALSE, headers_of(request.value("headers", json::object())));
        for (const auto& handler : navigation_starting_.snapshot()) {
            browser_->ui().call_handler("NavigationStarting",
                                        [&] { handler->Invoke(this, args.Get()); });
        }
        // Written after the handlers, because the record includes whether one of them cancelled.
        browser_->record().write("navigation_starting",
                                 {{"uri", to_host(url)}, {"cancelled", args->cancelled()}});
        // No document will follow a cancelled navigation, so waiting scripts are released here and
        // the completion is reported at once. The navigation was not yet stored as pending, so
        // nothing has to be cleared.
        if (args->cancelled()) {
            browser_->call("Fetch.failRequest",
                           {{"requestId", request_id}, {"errorReason", "Aborted"}}, session_);
            release_navigation_barrier();
            complete_navigation(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
            return;
        }
        // Has to be set before serve, which may fail the navigation straight away through
        // fail_pending_navigation.
        pending_navigation_ = PendingNavigation{id};
    }
    serve(params, top_document);
}

// A test takes the application origin away (as a broken install or a
// failing runtime would) by creating the file NIMBO_STANDIN_OFFLINE_FILE
// names, and gives it back by removing it.
namespace {
// GetEnvironmentVariableW returns 0 for an unset variable and the size it needs when the buffer is
// too small. Both are rejected before path is used, as its content would not be usable. The file
// is looked up on each call, so a change takes effect with the next request.
bool app_origin_offline() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"NIMBO_STANDIN_OFFLINE_FILE", path, MAX_PATH);
    return length > 0 && length < MAX_PATH && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}
}  // namespace

// Decides who answers a paused request, in this order: an offline application origin fails, a
// request without a matching filter or without a handler is failed or continued by its origin, and
// the remaining ones go to the host.
void WebView::serve(const json& params, bool top_document) {
    const std::string request_id = params.value("requestId", std::string());
    const json& request = params["request"];
    const std::string url = request.value("url", std::string());
    // Comes before the filters, so the host's handlers are not asked while the origin is offline.
    // Other addresses are unaffected.
    if (is_browser_app_url(url) && app_origin_offline()) {
        browser_->record().write("offline", {{"uri", to_host(url)}});
        browser_->call("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", "Failed"}},
                       session_);
        if (top_document) {
            fail_pending_navigation(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED);
        }
        return;
    }
    const std::wstring host_url = widen(to_host(url));
    const auto context = context_of(params.value("resourceType", std::string()));
    if (!filtered(host_url, context) || resource_requested_.empty()) {
        if (is_browser_app_url(url)) {
            // The application origin exists only through the host's answers.
            browser_->call("Fetch.failRequest",
                           {{"requestId", request_id}, {"errorReason", "Failed"}}, session_);
            if (top_document) {
                fail_pending_navigation(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
            }
        } else {
            browser_->call("Fetch.continueRequest", {{"requestId", request_id}}, session_);
        }
        return;
    }
    // Stays null for a request without a body, such as a plain GET.
    ComPtr<IStream> body;
    if (request.contains("postData")) {
        body = memory_stream(request["postData"].get<std::string>());
    }
    auto asked = make_object<WebResourceRequest>(
        host_url, widen(request.value("method", std::string("GET"))),
        headers_of(request.value("headers", json::object())), body);
    ComPtr<WebView> self(this);
    // The deferral's completion may come from any thread: it finishes on ours.
    auto args_slot = std::make_shared<ComPtr<WebResourceRequestedArgs>>();
    auto args = make_object<WebResourceRequestedArgs>(
        asked, context, [self, request_id, url, args_slot, top_document] {
            // The deferred path: the values are captured by copy and the view by reference count,
            // since serve has long returned when this runs.
            self->browser_->ui().post([self, request_id, url, args_slot, top_document] {
                self->finish_request(request_id, url, *args_slot, top_document);
                args_slot->Reset();
            });
        });
    *args_slot = args;
    for (const auto& handler : resource_requested_.snapshot()) {
        browser_->ui().call_handler("WebResourceRequested",
                                    [&] { handler->Invoke(this, args.Get()); });
    }
    // Without a deferral the answer is complete once the handlers return. With one, finishing is
    // left to the posted task; doing it here too would answer the request twice.
    if (!args->deferred()) {
        finish_request(request_id, url, args, top_document);
        args_slot->Reset();
    }
}

// Sends the host's response to the browser, or falls back when there is none: the application
// origin fails because no server stands behind it, while another address continues to the network.
void WebView::finish_request(const std::string& request_id, const std::string& url,
                             const ComPtr<WebResourceRequestedArgs>& args, bool top_document) {
    ComPtr<ICoreWebView2WebResourceResponse> given = args ? args->response() : nullptr;
    // Only responses of this class can be read back. The cast gives null both for no response and
    // for a foreign object; the latter is recorded as a violation and then treated as no answer.
    auto* response = dynamic_cast<WebResourceResponse*>(given.Get());
    if (response == nullptr) {
        if (given) {
            browser_->record().write("violation",
                                     {{"rule", "a response not made by this environment"}});
        }
        const bool app = is_browser_app_url(url);
        browser_->call(app ? "Fetch.failRequest" : "Fetch.continueRequest",
                       app ? json{{"requestId", request_id}, {"errorReason", "Failed"}}
                           : json{{"requestId", request_id}},
                       session_);
        if (app && top_document) {
            fail_pending_navigation(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
        }
        return;
    }
    json headers = json::array();
    for (const auto& [name, value] : response->headers()) {
        headers.push_back({{"name", narrow(name)}, {"value", narrow(value)}});
    }
    // The host may have left the stream at its end after writing, and reading from there would
    // give an empty body. Null content skips only the seek; read_stream is still called with it
    // and has to accept null.
    if (response->content() != nullptr) {
        LARGE_INTEGER start{};
        response->content()->Seek(start, STREAM_SEEK_SET, nullptr);
    }
    // Fetch.fulfillRequest takes the body as base64 text, so binary content such as images gets
    // through the JSON message unchanged.
    json fulfil{{"requestId", request_id},
                {"responseCode", response->status()},
                {"responseHeaders", headers},
                {"body", base64(read_stream(response->content()))}};
    if (!response->reason().empty()) {
        fulfil["responsePhrase"] = narrow(response->reason());
    }
    browser_->record().write("resource", {{"uri", to_host(url)}, {"status", response->status()}});
    browser_->call("Fetch.fulfillRequest", std::move(fulfil), session_);
    // A 404 completes the navigation now, as failed and with status 404; clearing it keeps the
    // load event of the error page from completing it again. A 200 is only noted and reported when
    // Page.loadEventFired arrives.
    if (top_document && pending_navigation_) {
        // An error status ends in an error page: not a success, whatever
        // the body says.
        if (response->status() >= 400) {
            const UINT64 id = pending_navigation_->id;
            pending_navigation_.reset();
            complete_navigation(id, false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN,
                                response->status());
        } else {
            pending_navigation_->http_status = response->status();
        }
    }
}

// Turns a call of the page's binding into WebMessageReceived. Calls to another binding, from
// frames, while messages are disabled or with a payload that is not a JSON object raise no event.
void WebView::on_binding_called(const json& params) {
    if (params.value("name", std::string()) != binding_name) {
        return;
    }
    const auto frame = context_frames_.find(params.value("executionContextId", 0));
    // The view's own event belongs to its top-level document; frames have
    // events of their own, which this stand-in does not model.
    if (frame == context_frames_.end() || frame->second != main_frame_) {
        browser_->record().write("frame_message_dropped");
        return;
    }
    if (!settings_->IsWebMessageEnabled()) {
        return;
    }
    const json message = json::parse(params.value("payload", std::string()), nullptr, false);
    if (!message.is_object()) {
        return;
    }
    // A payload of {"json":"\"hi\"","string":true} gives the text "hi" with its quotes as JSON,
    // and hi without them as the string form. Without the flag as_string stays empty, which marks
    // a message that was not a plain string.
    const std::string text = message.value("json", std::string("null"));
    std::optional<std::wstring> as_string;
    if (message.value("string", false)) {
        as_string = widen(json::parse(text, nullptr, false).get<std::string>());
    }
    auto args = make_object<WebMessageReceivedArgs>(widen(to_host(main_url_)), widen(text),
                                                    std::move(as_string));
    for (const auto& handler : message_received_.snapshot()) {
        browser_->ui().call_handler("WebMessageReceived",
                                    [&] { handler->Invoke(this, args.Get()); });
    }
}

// Asks the host about a window the page opens. The browser opens its popup regardless, so a
// handled request means closing that popup; an unhandled one leaves it open.
void WebView::on_window_open(const json& params) {
    const std::string url = params.value("url", std::string());
    auto args = make_object<NewWindowRequestedArgs>(
        widen(to_host(url)), params.value("userGesture", false) ? TRUE : FALSE,
        browser_->record_handle());
    for (const auto& handler : new_window_requested_.snapshot()) {
        browser_->ui().call_handler("NewWindowRequested",
                                    [&] { handler->Invoke(this, args.Get()); });
    }
    browser_->record().write("new_window_requested",
                             {{"uri", to_host(url)}, {"handled", args->handled()}});
    if (!args->handled()) {
        return;
    }
    // The popup's target may exist already or appear shortly.
    if (!popups_.empty()) {
        for (const std::string& popup : std::exchange(popups_, {})) {
            browser_->call("Target.closeTarget", {{"targetId", popup}});
        }
    } else {
        // The popup has not been reported yet, so the debt is counted and on_target_created closes
        // the next one that appears.
        ++popups_to_close_;
    }
}

// The other half of on_window_open, as the two events can come in either order. If the window
// request came first, popups_to_close_ is above 0 and the page is closed at once; otherwise its id
// is kept in popups_ until the host's answer is known. Targets opened by other pages, and those
// that are not pages, are ignored.
void WebView::on_target_created(const json& info) {
    if (info.value("openerId", std::string()) != target_ ||
        info.value("type", std::string()) != "page") {
        return;
    }
    const std::string popup = info.value("targetId", std::string());
    browser_->record().write("popup_opened", {{"url", to_host(info.value("url", std::string()))}});
    if (popups_to_close_ > 0) {
        --popups_to_close_;
        browser_->call("Target.closeTarget", {{"targetId", popup}});
    } else {
        popups_.insert(popup);
    }
}

// Does nothing when no navigation is pending. The id is saved and the state cleared before the
// handlers run, so the same navigation is not completed twice.
void WebView::fail_pending_navigation(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    if (!pending_navigation_) {
        return;
    }
    const UINT64 id = pending_navigation_->id;
    pending_navigation_.reset();
    complete_navigation(id, false, status, 0);
}

// Reports the end of a navigation under the id its NavigationStarting had. After close() it stays
// silent and writes no record either. An http_status of 0 goes with navigations that ended without
// a response.
void WebView::complete_navigation(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                                  int http_status) {
    if (closed_) {
        return;
    }
    browser_->record().write("navigation_completed", {{"id", id},
                                                      {"success", success},
                                                      {"web_error_status", int(status)},
                                                      {"http_status", http_status}});
    auto args = make_object<NavigationCompletedArgs>(id, success, status, http_status);
    for (const auto& handler : navigation_completed_.snapshot()) {
        browser_->ui().call_handler("NavigationCompleted",
                                    [&] { handler->Invoke(this, args.Get()); });
    }
}

void WebView::on_unresponsive() {
    if (!closed_) {
        raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    }
}

HRESULT WebView::get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* level) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return give(memory_target_, level);
}

HRESULT WebView::put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    // The level is only stored and recorded; nothing is sent to the browser. In the record, a
    // value other than LOW appears as "normal".
    memory_target_ = level;
    browser_->record().write(
        "memory_target",
        {{"level", level == COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW ? "low" : "normal"}});
    return S_OK;
}

void WebView::on_browser_exited() {
    raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

// Renderer crashes, hangs and the exit of the whole browser share this one event and differ only
// in kind. The record is written before the handlers run, as it does not depend on their answer.
void WebView::raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    browser_->record().write("process_failed", {{"kind", int(kind)}});
    auto args = make_object<ProcessFailedArgs>(kind);
    for (const auto& handler : process_failed_.snapshot()) {
        browser_->ui().call_handler("ProcessFailed", [&] { handler->Invoke(this, args.Get()); });
    }
}

// --- controller ---------------------------------------------------------------

Controller::Controller(ComPtr<WebView> view, HWND parent)
    : view_(std::move(view)), parent_(parent) {
    // Starts with the parent's client area, so get_Bounds has an answer before the first
    // put_Bounds. The page's viewport is not touched here.
    GetClientRect(parent_, &bounds_);
}

// Follows the same order as the view's own gate: first the thread, then whether the view is
// closed. The controller keeps no closed flag of its own and asks the view.
HRESULT Controller::usable(const char* call) const {
    if (const HRESULT here = on_ui_thread(call); FAILED(here)) {
        return here;
    }
    return view_->closed() ? closed_view : S_OK;
}

// Kept apart from usable because Close needs the thread check but must also work on a closed view.
HRESULT Controller::on_ui_thread(const char* call) const {
    return view_->browser().ui().refuse_other_thread(std::string("ICoreWebView2Controller.") +
                                                     call);
}

HRESULT Controller::unsupported(const char* name) {
    view_->browser().record().write("unsupported",
                                    {{"call", std::string("ICoreWebView2Controller.") + name}});
    return E_NOTIMPL;
}

void Controller::note(const std::string& call, json fields) {
    // fields has to be a JSON object or null, since indexing by name turns null into an object but
    // fails on other types. A field named "call" would be overwritten.
    fields["call"] = call;
    view_->browser().record().write("controller", std::move(fields));
}

HRESULT Controller::get_IsVisible(BOOL* visible) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return give(visible_, visible);
}

HRESULT Controller::put_IsVisible(BOOL visible) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    // Visibility is stored and recorded for the test to see; the page itself is not told.
    visible_ = visible;
    note("put_IsVisible", {{"visible", visible != FALSE}});
    return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return give(bounds_, bounds);
}

HRESULT Controller::put_Bounds(RECT bounds) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    // Stored exactly as given, even when empty. Only the size reaches the page: left 10 and right
    // 810 give a width of 800, and set_viewport ignores an empty rectangle.
    bounds_ = bounds;
    note("put_Bounds", {{"left", bounds.left},
                        {"top", bounds.top},
                        {"right", bounds.right},
                        {"bottom", bounds.bottom}});
    view_->set_viewport(bounds.right - bounds.left, bounds.bottom - bounds.top);
    return S_OK;
}

HRESULT Controller::get_ZoomFactor(double* zoom) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return give(zoom_, zoom);
}

HRESULT Controller::put_ZoomFactor(double zoom) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    // Kept for get_ZoomFactor and recorded; the page is not scaled, and the value is not checked
    // against a range.
    zoom_ = zoom;
    note("put_ZoomFactor", {{"zoom", zoom}});
    return S_OK;
}

HRESULT Controller::add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                          EventRegistrationToken*) {
    // This and the other event methods answered through unsupported store no handler, so a host
    // that goes on in spite of E_NOTIMPL will not be called. Neither the thread nor the closed
    // state is checked first.
    return unsupported("add_ZoomFactorChanged");
}
HRESULT Controller::remove_ZoomFactorChanged(EventRegistrationToken) {
    return unsupported("remove_ZoomFactorChanged");
}

HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
    // Zoom goes first, and if it is refused the bounds stay as they were. A successful call leaves
    // two records, one for each setter.
    if (const HRESULT ok = put_ZoomFactor(zoom); FAILED(ok)) {
        return ok;
    }
    return put_Bounds(bounds);
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    note("MoveFocus", {{"reason", int(reason)}});
    return S_OK;
}

HRESULT Controller::add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                           EventRegistrationToken*) {
    return unsupported("add_MoveFocusRequested");
}
HRESULT Controller::remove_MoveFocusRequested(EventRegistrationToken) {
    return unsupported("remove_MoveFocusRequested");
}
HRESULT Controller::add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) {
    return unsupported("add_GotFocus");
}
HRESULT Controller::remove_GotFocus(EventRegistrationToken) {
    return unsupported("remove_GotFocus");
}
HRESULT Controller::add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) {
    return unsupported("add_LostFocus");
}
HRESULT Controller::remove_LostFocus(EventRegistrationToken) {
    return unsupported("remove_LostFocus");
}
HRESULT Controller::add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*,
                                              EventRegistrationToken*) {
    return unsupported("add_AcceleratorKeyPressed");
}
HRESULT Controller::remove_AcceleratorKeyPressed(EventRegistrationToken) {
    return unsupported("remove_AcceleratorKeyPressed");
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return give(parent_, parent);
}

HRESULT Controller::put_ParentWindow(HWND parent) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    // Only the handle changes: the bounds are not read again from the new parent.
    parent_ = parent;
    note("put_ParentWindow");
    return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    note("NotifyParentWindowPositionChanged");
    return S_OK;
}

// A second Close is recorded again and returns S_OK, while the view ignores it. After the first,
// methods guarded by usable answer with the closed error.
HRESULT Controller::Close() {
    if (const HRESULT here = on_ui_thread(__func__); FAILED(here)) {
        return here;
    }
    note("Close");
    view_->close();
    return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** view) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return give_object(ComPtr<ICoreWebView2>(view_.Get()), view);
}

HRESULT Controller::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    return give(background_, color);
}

HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) {
    if (const HRESULT ok = usable(__func__); FAILED(ok)) {
        return ok;
    }
    // Only opaque or fully transparent colours are accepted by the runtime.
    if (color.A != 0 && color.A != 255) {
        return E_INVALIDARG;
    }
    // Reached only by accepted colours, so a rejected one leaves the stored value, the record and
    // the page unchanged.
    background_ = color;
    note("put_DefaultBackgroundColor",
         {{"r", color.R}, {"g", color.G}, {"b", color.B}, {"a", color.A}});
    view_->set_background(color);
    return S_OK;
}

}  // namespace nimbo::standin
