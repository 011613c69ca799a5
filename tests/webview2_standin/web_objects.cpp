/*
 * Implements the less trivial parts of the objects passed to the host's event handlers. Header
 * text is split into name and value pairs, which HeaderStore searches by a linear scan, handing
 * out strings or iterators that own a copy of the entries. A deferral carries a callback from the
 * event arguments to the host, and completing it runs that callback once. Settings calls first
 * pass the UiThread's thread check, and changes go to the record. New-window features that are not
 * provided answer E_NOTIMPL and leave an entry there too.
 */
#include "web_objects.hpp"

#include <shlwapi.h>

#include "record.hpp"
#include "ui_thread.hpp"
#include "wine_paths.hpp"

namespace nimbo::standin {
namespace {

// An ordinal comparison does not depend on the user's locale. The first string is passed with its
// length, the second runs to its terminator (-1).
bool same_name(const std::wstring& a, LPCWSTR b) {
    return b != nullptr &&
           CompareStringOrdinal(a.c_str(), int(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

// Strips spaces and tabs from both ends; text made only of those has no first position and becomes
// empty.
std::wstring trimmed(std::wstring text) {
    const auto first = text.find_first_not_of(L" \t");
    const auto last = text.find_last_not_of(L" \t");
    return first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1);
}

}  // namespace

// Cuts at LF and then drops a trailing CR, so both line endings work. "A: 1\r\nB:x:y" gives ("A",
// "1") and ("B", "x:y"), as only the first colon separates.
HeaderList parse_header_lines(const std::wstring& lines) {
    HeaderList headers;
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find(L'\n', start);
        if (end == std::wstring::npos) {
            end = lines.size();
        }
        std::wstring line = lines.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
        }
        // Lines with no colon, or with nothing before it, are skipped without an error.
        if (const auto colon = line.find(L':'); colon != std::wstring::npos && colon > 0) {
            headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
        // After a last line without LF this is one past the size, which ends the loop.
        start = end + 1;
    }
    return headers;
}

std::string read_stream(IStream* stream) {
    std::string bytes;
    if (stream == nullptr) {
        return bytes;
    }
    char chunk[64 * 1024];
    for (;;) {
        ULONG got = 0;
        const HRESULT read = stream->Read(chunk, sizeof chunk, &got);
        // Appended before the result is checked, so bytes delivered along with a failure are kept.
        // A failed read therefore ends like the end of the stream, with what was read so far.
        bytes.append(chunk, got);
        if (FAILED(read) || got == 0) {
            return bytes;
        }
    }
}

ComPtr<IStream> memory_stream(const std::string& bytes) {
    ComPtr<IStream> stream;
    // SHCreateMemStream returns a reference that is already ours; Attach takes it over without
    // adding another. If it fails, the result is a null pointer.
    stream.Attach(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), UINT(bytes.size())));
    return stream;
}

HRESULT HeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value) {
    if (name == nullptr || value == nullptr) {
        return E_POINTER;
    }
    if (at_ >= headers_.size()) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
    }
    if (const HRESULT made = task_string(headers_[at_].first, name); FAILED(made)) {
        return made;
    }
    return task_string(headers_[at_].second, value);
}

HRESULT HeaderIterator::get_HasCurrentHeader(BOOL* has) {
    return give(BOOL(at_ < headers_.size()), has);
}

// Stops one past the last header and stays there. With two headers the calls answer TRUE, FALSE,
// FALSE.
HRESULT HeaderIterator::MoveNext(BOOL* has_next) {
    if (at_ < headers_.size()) {
        ++at_;
    }
    return give(BOOL(at_ < headers_.size()), has_next);
}

// Gives the first match in list order; get_all is the way to see repeated headers.
HRESULT HeaderStore::get(LPCWSTR name, LPWSTR* value) const {
    if (name == nullptr || value == nullptr) {
        return E_POINTER;
    }
    for (const auto& [key, text] : list) {
        if (same_name(key, name)) {
            return task_string(text, value);
        }
    }
    *value = nullptr;
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// No match is not an error here: the caller gets S_OK and an iterator with no current header.
HRESULT HeaderStore::get_all(LPCWSTR name,
                             ICoreWebView2HttpHeadersCollectionIterator** value) const {
    if (name == nullptr || value == nullptr) {
        return E_POINTER;
    }
    HeaderList found;
    for (const auto& entry : list) {
        if (same_name(entry.first, name)) {
            found.push_back(entry);
        }
    }
    *value = make_object<HeaderIterator>(std::move(found)).Detach();
    return S_OK;
}

HRESULT HeaderStore::contains(LPCWSTR name, BOOL* value) const {
    if (name == nullptr || value == nullptr) {
        return E_POINTER;
    }
    *value = FALSE;
    for (const auto& entry : list) {
        if (same_name(entry.first, name)) {
            *value = TRUE;
        }
    }
    return S_OK;
}

// The iterator works on a copy of the list, so changing headers while walking it neither disturbs
// nor shows up in the walk.
HRESULT HeaderStore::iterator(ICoreWebView2HttpHeadersCollectionIterator** value) const {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = make_object<HeaderIterator>(list).Detach();
    return S_OK;
}

void HeaderStore::remove(LPCWSTR name) {
    std::erase_if(list, [&](const auto& entry) { return same_name(entry.first, name); });
}

// Removes each entry of that name, in whatever case, and adds one at the end. Setting "accept" on
// Accept, Host, ACCEPT leaves Host, accept.
HRESULT RequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
    if (name == nullptr || value == nullptr) {
        return E_POINTER;
    }
    store_.remove(name);
    store_.list.emplace_back(name, value);
    return S_OK;
}

HRESULT RequestHeaders::RemoveHeader(LPCWSTR name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    store_.remove(name);
    return S_OK;
}

// Keeps existing entries of the same name, which headers such as Set-Cookie need.
HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value) {
    if (name == nullptr || value == nullptr) {
        return E_POINTER;
    }
    store_.list.emplace_back(name, value);
    return S_OK;
}

HRESULT WebResourceRequest::put_Uri(LPCWSTR uri) {
    if (uri == nullptr) {
        return E_INVALIDARG;
    }
    uri_ = uri;
    return S_OK;
}

HRESULT WebResourceRequest::put_Method(LPCWSTR method) {
    if (method == nullptr) {
        return E_INVALIDARG;
    }
    method_ = method;
    return S_OK;
}

// Three digits only: 100 and 999 pass, 99 and 1000 are refused and leave the old status in place.
HRESULT WebResourceResponse::put_StatusCode(int status) {
    if (status < 100 || status > 999) {
        return E_INVALIDARG;
    }
    status_ = status;
    return S_OK;
}

HRESULT Deferral::Complete() {
    // A second Complete is an error in the runtime too.
    auto completed = std::exchange(completed_, nullptr);
    // The callback was moved out before it runs, so a Complete made from inside it also lands
    // here.
    if (!completed) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    completed();
    return S_OK;
}

HRESULT WebResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
    if (deferral == nullptr) {
        return E_POINTER;
    }
    // One deferral per event: a second request fails even after the first has completed, as
    // deferred_ is not reset.
    if (deferred_) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    deferred_ = true;
    *deferral = make_object<Deferral>(deferral_completed_).Detach();
    return S_OK;
}

HRESULT NewWindowRequestedArgs::put_NewWindow(ICoreWebView2*) {
    record_->write("unsupported", {{"call", "NewWindowRequestedEventArgs.put_NewWindow"}});
    return E_NOTIMPL;
}

// Reports no window, which agrees with put_NewWindow refusing to take one.
HRESULT NewWindowRequestedArgs::get_NewWindow(ICoreWebView2** window) {
    return give<ICoreWebView2*>(nullptr, window);
}

HRESULT NewWindowRequestedArgs::GetDeferral(ICoreWebView2Deferral**) {
    record_->write("unsupported", {{"call", "NewWindowRequestedEventArgs.GetDeferral"}});
    return E_NOTIMPL;
}

HRESULT NewWindowRequestedArgs::get_WindowFeatures(ICoreWebView2WindowFeatures**) {
    record_->write("unsupported", {{"call", "NewWindowRequestedEventArgs.get_WindowFeatures"}});
    return E_NOTIMPL;
}

HRESULT Settings::get_UserAgent(LPWSTR* value) {
    if (const HRESULT here = on_ui_thread("get_UserAgent"); FAILED(here)) {
        return here;
    }
    return task_string(user_agent_, value);
}

HRESULT Settings::put_UserAgent(LPCWSTR value) {
    if (const HRESULT here = on_ui_thread("put_UserAgent"); FAILED(here)) {
        return here;
    }
    // Null is stored as an empty string, so the record gets a value either way.
    user_agent_ = value != nullptr ? value : L"";
    record_->write("setting", {{"name", "UserAgent"}, {"value", narrow(user_agent_)}});
    return S_OK;
}

HRESULT Settings::on_ui_thread(const char* call) const {
    return ui_->refuse_other_thread(std::string("ICoreWebView2Settings.") + call);
}

void Settings::note(const char* name, bool value) {
    record_->write("setting", {{"name", name}, {"value", value}});
}

}  // namespace nimbo::standin
