/*
 * Declares COM objects that carry one event or exchange between the view and the host's handlers.
 * The view builds an object from plain values, the host reads and changes it through its WebView2
 * interface, and the view then reads the outcome through ordinary accessors such as response(),
 * cancelled() or handled(). Requests, responses and navigation arguments share their header
 * objects by reference, so edits made through the interface are visible to the view. Most setters
 * just store a value; Settings also checks the calling thread and writes to the record.
 */
#pragma once
// The small objects the runtime hands to event handlers: header collections,
// web-resource requests and responses, event arguments, deferrals, settings.
// They hold values only; the view decides what they mean.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com_support.hpp"

namespace nimbo::standin {

// Declared only: the classes below hold these through shared_ptr, which accepts an incomplete
// type, so users of this header need not include theirs.
class Record;
class UiThread;

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// "Name: value" lines, separated by CR LF (or LF), as CreateWebResourceResponse takes them.
HeaderList parse_header_lines(const std::wstring& lines);

// The whole of a stream from its current position; nothing for no stream.
std::string read_stream(IStream* stream);

// A stream over a copy of `bytes`.
ComPtr<IStream> memory_stream(const std::string& bytes);

// A cursor over its own list of headers. It starts on the first entry, so a caller reads the
// current header before the first MoveNext, and get_HasCurrentHeader is FALSE from the start for
// an empty list.
class HeaderIterator final
    : public ComObject<HeaderIterator, ICoreWebView2HttpHeadersCollectionIterator> {
  public:
    explicit HeaderIterator(HeaderList headers) : headers_(std::move(headers)) {}
    // Fails with ERROR_INVALID_INDEX once the cursor is past the end, and with E_POINTER when
    // either output is null.
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override;
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override;

  private:
    HeaderList headers_;
    // Index of the current header, from 0 up to and including the size, where the size means the
    // end.
    std::size_t at_ = 0;
};

// Both kinds of header collection read the same way; names compare ignoring case.
class HeaderStore {
  public:
    // Kept in insertion order and may hold the same name more than once. It is open to the owning
    // collections, which append to it directly.
    HeaderList list;
    // A missing name sets the output to null and returns ERROR_NOT_FOUND as an HRESULT.
    HRESULT get(LPCWSTR name, LPWSTR* value) const;
    // Keeps the matching entries in list order, each with the spelling of the name it was stored
    // under.
    HRESULT get_all(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) const;
    // Returns S_OK whether or not the name is there; the answer is in `value`.
    HRESULT contains(LPCWSTR name, BOOL* value) const;
    HRESULT iterator(ICoreWebView2HttpHeadersCollectionIterator** value) const;
    // Drops each entry with this name; a name that is absent changes nothing.
    void remove(LPCWSTR name);
};

// The request side of the header collections: a header can be replaced or removed. Reading is
// passed on to HeaderStore, so both collections answer lookups alike.
class RequestHeaders final : public ComObject<RequestHeaders, ICoreWebView2HttpRequestHeaders> {
  public:
    explicit RequestHeaders(HeaderList list) { store_.list = std::move(list); }
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        return store_.get(name, value);
    }
    HRESULT STDMETHODCALLTYPE
    GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) override {
        return store_.get_all(name, value);
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
        return store_.contains(name, value);
    }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) override {
        return store_.iterator(value);
    }
    // A view of the live list, valid while this object lives; it includes changes the host made
    // through SetHeader and RemoveHeader.
    const HeaderList& list() const { return store_.list; }

  private:
    HeaderStore store_;
};

// The response side of the header collections: its interface can only add headers, not replace or
// remove them, so repeated names stay as separate entries.
class ResponseHeaders final : public ComObject<ResponseHeaders, ICoreWebView2HttpResponseHeaders> {
  public:
    explicit ResponseHeaders(HeaderList list) { store_.list = std::move(list); }
    HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
        return store_.contains(name, value);
    }
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        return store_.get(name, value);
    }
    HRESULT STDMETHODCALLTYPE
    GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) override {
        return store_.get_all(name, value);
    }
    HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) override {
        return store_.iterator(value);
    }
    // Reached by the view through WebResourceResponse::headers(); it shows headers appended after
    // the response was made.
    const HeaderList& list() const { return store_.list; }

  private:
    HeaderStore store_;
};

// A request as the host sees it in a WebResourceRequested event. The URI, method and body can be
// replaced, while the header object stays the same for the request's whole life and is edited in
// place.
class WebResourceRequest final
    : public ComObject<WebResourceRequest, ICoreWebView2WebResourceRequest> {
  public:
    WebResourceRequest(std::wstring uri, std::wstring method, HeaderList headers,
                       ComPtr<IStream> content)
        : uri_(std::move(uri)),
          method_(std::move(method)),
          headers_(make_object<RequestHeaders>(std::move(headers))),
          content_(std::move(content)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return task_string(uri_, uri); }
    // Null is refused with E_INVALIDARG and the old URI stays; the text itself is not checked.
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        return task_string(method_, method);
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
    // Hands out the stored stream itself, not a copy, so its read position is shared by whoever
    // reads it.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        return give_object(content_, content);
    }
    // Null is accepted and leaves the request without a body. The ComPtr takes its own reference
    // and drops the one to the earlier stream.
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        content_ = content;
        return S_OK;
    }
    // Converted to the interface type first, because the member points to the concrete class. The
    // caller gets the live collection, so its edits change this request.
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        return give_object(ComPtr<ICoreWebView2HttpRequestHeaders>(headers_), headers);
    }

  private:
    std::wstring uri_;
    std::wstring method_;
    // Set in the constructor and not replaced afterwards.
    ComPtr<RequestHeaders> headers_;
    ComPtr<IStream> content_;
};

// An answer to a request, with two faces: the COM methods let the host fill it in, and the plain
// accessors below let the view read the result without allocating strings.
class WebResourceResponse final
    : public ComObject<WebResourceResponse, ICoreWebView2WebResourceResponse> {
  public:
    WebResourceResponse(ComPtr<IStream> content, int status, std::wstring reason,
                        HeaderList headers)
        : content_(std::move(content)),
          status_(status),
          reason_(std::move(reason)),
          headers_(make_object<ResponseHeaders>(std::move(headers))) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        return give_object(content_, content);
    }
    // Null is accepted and gives a response without a body.
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        content_ = content;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
        return give_object(ComPtr<ICoreWebView2HttpResponseHeaders>(headers_), headers);
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override { return give(status_, status); }
    // Accepts 100 to 999; anything else returns E_INVALIDARG and keeps the current status.
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        return task_string(reason_, reason);
    }
    // Null is stored as an empty phrase, since a wstring cannot be built from a null pointer.
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
        reason_ = reason != nullptr ? reason : L"";
        return S_OK;
    }

    // A borrowed pointer: no reference is added, so it holds only while this response keeps the
    // stream. It is null when there is no body, which read_stream accepts.
    IStream* content() const { return content_.Get(); }
    int status() const { return status_; }
    const std::wstring& reason() const { return reason_; }
    // Reads through to the header object, so headers appended after construction are included.
    const HeaderList& headers() const { return headers_->list(); }

  private:
    ComPtr<IStream> content_;
    int status_;
    std::wstring reason_;
    ComPtr<ResponseHeaders> headers_;
};

// Completes once; `completed` runs on the thread that calls Complete.
class Deferral final : public ComObject<Deferral, ICoreWebView2Deferral> {
  public:
    explicit Deferral(std::function<void()> completed) : completed_(std::move(completed)) {}
    HRESULT STDMETHODCALLTYPE Complete() override;

  private:
    // Empty once Complete has been called, which is how a second call is recognised.
    std::function<void()> completed_;
};

// Carries one request to the host and the host's answer back. After the handlers return,
// deferred() tells whether the answer may still be on its way; in that case the callback given
// here runs when the host completes its deferral.
class WebResourceRequestedArgs final
    : public ComObject<WebResourceRequestedArgs, ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    // `deferral_completed` is only passed on to the Deferral; without a GetDeferral call it does
    // not run. It must be callable, as Complete treats an empty function as already completed.
    WebResourceRequestedArgs(ComPtr<WebResourceRequest> request,
                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                             std::function<void()> deferral_completed)
        : request_(std::move(request)),
          context_(context),
          deferral_completed_(std::move(deferral_completed)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        return give_object(ComPtr<ICoreWebView2WebResourceRequest>(request_), request);
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
        return give_object(response_, response);
    }
    // The last call wins, and null takes back an earlier answer. The response is held by
    // reference, so the host can still change it after setting it.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        response_ = response;
        return S_OK;
    }
    // Succeeds once per event; later calls return ERROR_INVALID_STATE as an HRESULT.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        return give(context_, context);
    }

    // Stays true after the deferral completes: it says that one was taken, not that one is
    // pending.
    bool deferred() const { return deferred_; }
    // The answer as this object's response, or nothing when none was set
    // (or one that did not come from this environment).
    ComPtr<ICoreWebView2WebResourceResponse> response() const { return response_; }

  private:
    ComPtr<WebResourceRequest> request_;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
    // Kept here until the host asks for a deferral, then handed to the new Deferral.
    std::function<void()> deferral_completed_;
    // Null until put_Response is called with an object.
    ComPtr<ICoreWebView2WebResourceResponse> response_;
    bool deferred_ = false;
};

// Announces a navigation that the host may still stop. The handler sets Cancel, and the view reads
// cancelled() afterwards; nothing here acts on the choice by itself.
class NavigationStartingArgs final
    : public ComObject<NavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs> {
  public:
    NavigationStartingArgs(std::wstring uri, UINT64 id, BOOL user_initiated, HeaderList headers)
        : uri_(std::move(uri)),
          id_(id),
          user_initiated_(user_initiated),
          headers_(make_object<RequestHeaders>(std::move(headers))) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return task_string(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        return give(user_initiated_, value);
    }
    // Constant: these arguments have no field for a redirect.
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return give(FALSE, value); }
    HRESULT STDMETHODCALLTYPE
    get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
        return give_object(ComPtr<ICoreWebView2HttpRequestHeaders>(headers_), headers);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give(cancel_, cancel); }
    // Can be set and cleared again; the value that stands when the view reads it counts.
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give(id_, id); }
    // Compares with FALSE because a BOOL is an int, and any nonzero value means true.
    bool cancelled() const { return cancel_ != FALSE; }

  private:
    std::wstring uri_;
    // NavigationCompletedArgs has an id of the same type, so a host can pair the start of a
    // navigation with its end.
    UINT64 id_;
    BOOL user_initiated_;
    ComPtr<RequestHeaders> headers_;
    BOOL cancel_ = FALSE;
};

// Tells the host that a page wants a new window. The host can only mark the request as handled:
// supplying a window, deferring, or reading window features is written to the record as
// unsupported and returns E_NOTIMPL, so a host that relies on them shows up in the test.
class NewWindowRequestedArgs final
    : public ComObject<NewWindowRequestedArgs, ICoreWebView2NewWindowRequestedEventArgs> {
  public:
    NewWindowRequestedArgs(std::wstring uri, BOOL user_initiated, std::shared_ptr<Record> record)
        : uri_(std::move(uri)), user_initiated_(user_initiated), record_(std::move(record)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return task_string(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
    // Answers with a null window, since none can be set.
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
        return give(handled_, handled);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        return give(user_initiated_, value);
    }
    // With no deferral to be had, the host has to decide before its handler returns.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) override;
    // FALSE unless the host called put_Handled; any nonzero value counts as handled.
    bool handled() const { return handled_ != FALSE; }

  private:
    std::wstring uri_;
    BOOL user_initiated_;
    // Needed only for the entries about unsupported calls.
    std::shared_ptr<Record> record_;
    BOOL handled_ = FALSE;
};

// One message from the page, in both forms a host may ask for. The JSON form is there for each
// message, while the text form is optional and depends on what the page sent.
class WebMessageReceivedArgs final
    : public ComObject<WebMessageReceivedArgs, ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    // The caller supplies both forms ready-made; nothing here derives one from the other. For a
    // page message "hi", `json` would include the quotes and `text` would not; for an object,
    // `text` is left empty.
    WebMessageReceivedArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
        : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return task_string(source_, source);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        return task_string(json_, json);
    }
    // Only a message that was a string has a string form.
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        if (text == nullptr) {
            return E_POINTER;
        }
        // Tests whether there is a string, not whether it has characters: an empty string message
        // still succeeds.
        if (!text_) {
            *text = nullptr;
            return E_INVALIDARG;
        }
        return task_string(*text_, text);
    }

  private:
    std::wstring source_;
    std::wstring json_;
    std::optional<std::wstring> text_;
};

// Reports which kind of process failure took place; it carries the kind alone and is fixed once
// built.
class ProcessFailedArgs final
    : public ComObject<ProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs> {
  public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE
    get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        return give(kind_, kind);
    }

  private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// Reports how the browser process ended, as the kind given by whoever creates it.
class BrowserProcessExitedArgs final
    : public ComObject<BrowserProcessExitedArgs, ICoreWebView2BrowserProcessExitedEventArgs> {
  public:
    explicit BrowserProcessExitedArgs(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE
    get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override {
        return give(kind_, kind);
    }
    // The browser is a Linux process: Wine knows no id for it.
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override { return give(0u, id); }

  private:
    COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind_;
};

// Every value the host sets is kept and written to the record; a call from
// another thread is refused (and recorded) as the runtime refuses it.
class Settings final : public ComObject<Settings, ICoreWebView2Settings6> {
  public:
    Settings(std::shared_ptr<Record> record, std::shared_ptr<UiThread> ui)
        : record_(std::move(record)), ui_(std::move(ui)) {}

// Makes one BOOL setting: getter, setter, a plain accessor for the view, and the field with its
// starting value. IsScriptEnabled yields get_IsScriptEnabled, put_IsScriptEnabled,
// IsScriptEnabled() and IsScriptEnabled_. Getter and setter check the thread first, so a refused
// call neither reads nor changes the field. The setter keeps the BOOL as given but records it as
// true or false. The accessor has no thread check and writes nothing.
#define NIMBO_STANDIN_SETTING(Name, start)                                   \
  public:                                                                    \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {             \
        if (const HRESULT here = on_ui_thread("get_" #Name); FAILED(here)) { \
            return here;                                                     \
        }                                                                    \
        return give(Name##_, value);                                         \
    }                                                                        \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {              \
        if (const HRESULT here = on_ui_thread("put_" #Name); FAILED(here)) { \
            return here;                                                     \
        }                                                                    \
        Name##_ = value;                                                     \
        note(#Name, value != FALSE);                                         \
        return S_OK;                                                         \
    }                                                                        \
    bool Name() const { return Name##_ != FALSE; }                           \
                                                                             \
  private:                                                                   \
    BOOL Name##_ = start;

    // The second argument is the value before the host changes anything; it is not written to the
    // record, so the record shows just what the host set. A name must match the interface's own,
    // as it becomes part of the overriding methods.
    NIMBO_STANDIN_SETTING(IsScriptEnabled, TRUE)
    NIMBO_STANDIN_SETTING(IsWebMessageEnabled, TRUE)
    NIMBO_STANDIN_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
    NIMBO_STANDIN_SETTING(IsStatusBarEnabled, TRUE)
    NIMBO_STANDIN_SETTING(AreDevToolsEnabled, TRUE)
    NIMBO_STANDIN_SETTING(AreDefaultContextMenusEnabled, TRUE)
    NIMBO_STANDIN_SETTING(AreHostObjectsAllowed, TRUE)
    NIMBO_STANDIN_SETTING(IsZoomControlEnabled, TRUE)
    NIMBO_STANDIN_SETTING(IsBuiltInErrorPageEnabled, TRUE)
    NIMBO_STANDIN_SETTING(AreBrowserAcceleratorKeysEnabled, TRUE)
    NIMBO_STANDIN_SETTING(IsPasswordAutosaveEnabled, FALSE)
    NIMBO_STANDIN_SETTING(IsGeneralAutofillEnabled, TRUE)
    NIMBO_STANDIN_SETTING(IsPinchZoomEnabled, TRUE)
    NIMBO_STANDIN_SETTING(IsSwipeNavigationEnabled, TRUE)
#undef NIMBO_STANDIN_SETTING

  public:
    // The access label above is needed because each expansion of the macro ends in a private
    // section.
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override;
    // Null resets the agent to an empty string. The macro does not fit here, since this value is a
    // string.
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;

  private:
    // Returns S_OK on the UiThread's thread. From another it records the call under its full name,
    // for example ICoreWebView2Settings.put_UserAgent, and returns the error the caller must pass
    // on.
    HRESULT on_ui_thread(const char* call) const;
    // Called after the new value is stored, so refused calls do not appear as settings.
    void note(const char* name, bool value);

    std::shared_ptr<Record> record_;
    // Shared ownership: a Settings object the host still holds keeps the UiThread, and with it the
    // window, alive.
    std::shared_ptr<UiThread> ui_;
    // Empty until the host sets one.
    std::wstring user_agent_;
};

// How a top-level navigation ended: its document loaded, or not (and why).
class NavigationCompletedArgs final
    : public ComObject<NavigationCompletedArgs, ICoreWebView2NavigationCompletedEventArgs2> {
  public:
    // The values are stored side by side and not checked against each other, so the caller must
    // pass a success flag, error status and HTTP status that agree.
    NavigationCompletedArgs(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                            int http_status)
        : id_(id), success_(success), status_(status), http_status_(http_status) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
        // The field is a bool and the interface wants a BOOL, hence the conversion.
        return give(success_ ? TRUE : FALSE, success);
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
        return give(status_, status);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give(id_, id); }
    // This getter belongs to the second version of the event arguments' interface, which is why
    // the class implements that one.
    HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) override {
        return give(http_status_, status);
    }

  private:
    UINT64 id_;
    bool success_;
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
    int http_status_;
};

}  // namespace nimbo::standin
