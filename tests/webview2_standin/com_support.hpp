#pragma once
// What every object of the stand-in shares: COM reference counting, strings
// handed out with CoTaskMemAlloc, event handler lists with their tokens.
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <WebView2.h>

namespace nimbo::standin {

using Microsoft::WRL::ComPtr;

// A copy the caller frees with CoTaskMemFree, as the interfaces require.
inline HRESULT task_string(const std::wstring& text, LPWSTR* out) {
    // A null out pointer is reported before anything is allocated, so no memory is lost on that
    // path.
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (*out == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The extra character is the terminator: "abc" takes 4 wchar_t, 8 bytes on Windows.
    std::wmemcpy(*out, text.c_str(), text.size() + 1);
    return S_OK;
}

// For plain values such as numbers and flags. It adds no reference, so interface pointers go
// through give_object.
template <class T>
HRESULT give(T value, T* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}

// The caller receives a reference of its own and must release it. An empty ComPtr is no error: the
// caller gets null and S_OK.
template <class Interface>
HRESULT give_object(const ComPtr<Interface>& object, Interface** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = object.Get();
    if (*out != nullptr) {
        (*out)->AddRef();
    }
    return S_OK;
}

// The IID of an interface the stand-in implements (the SDK's header declares
// IID_ constants, not __uuidof).
template <class Interface>
const IID& iid_of();

// Each use defines iid_of for one interface by pasting its name onto IID_, so
// ICoreWebView2Settings gives IID_ICoreWebView2Settings. The general template has no body, so
// using it for an interface not listed here fails at link time.
#define NIMBO_STANDIN_IID(Interface)        \
    template <>                             \
    inline const IID& iid_of<Interface>() { \
        return IID_##Interface;             \
    }
NIMBO_STANDIN_IID(ICoreWebView2Environment)
NIMBO_STANDIN_IID(ICoreWebView2Environment5)
NIMBO_STANDIN_IID(ICoreWebView2BrowserProcessExitedEventArgs)
NIMBO_STANDIN_IID(ICoreWebView2Controller)
NIMBO_STANDIN_IID(ICoreWebView2Controller2)
NIMBO_STANDIN_IID(ICoreWebView2)
NIMBO_STANDIN_IID(ICoreWebView2_19)
NIMBO_STANDIN_IID(ICoreWebView2Settings)
NIMBO_STANDIN_IID(ICoreWebView2Settings2)
NIMBO_STANDIN_IID(ICoreWebView2Settings3)
NIMBO_STANDIN_IID(ICoreWebView2Settings6)
NIMBO_STANDIN_IID(ICoreWebView2NavigationCompletedEventArgs2)
NIMBO_STANDIN_IID(ICoreWebView2WebResourceRequestedEventArgs)
NIMBO_STANDIN_IID(ICoreWebView2WebResourceRequest)
NIMBO_STANDIN_IID(ICoreWebView2WebResourceResponse)
NIMBO_STANDIN_IID(ICoreWebView2HttpRequestHeaders)
NIMBO_STANDIN_IID(ICoreWebView2HttpResponseHeaders)
NIMBO_STANDIN_IID(ICoreWebView2HttpHeadersCollectionIterator)
NIMBO_STANDIN_IID(ICoreWebView2NavigationStartingEventArgs)
NIMBO_STANDIN_IID(ICoreWebView2NewWindowRequestedEventArgs)
NIMBO_STANDIN_IID(ICoreWebView2WebMessageReceivedEventArgs)
NIMBO_STANDIN_IID(ICoreWebView2ProcessFailedEventArgs)
NIMBO_STANDIN_IID(ICoreWebView2Deferral)
#undef NIMBO_STANDIN_IID

// Whether an object implementing `Interface` answers `wanted`: the interface
// itself and the older versions it extends.
template <class Interface>
bool answers(REFIID wanted) {
    return IsEqualIID(wanted, iid_of<Interface>());
}
// The specializations from here on are needed because the general form knows a single IID, and a
// host asking for an older version would get E_NOINTERFACE.
template <>
inline bool answers<ICoreWebView2Controller2>(REFIID wanted) {
    return IsEqualIID(wanted, IID_ICoreWebView2Controller2) ||
           answers<ICoreWebView2Controller>(wanted);
}
// Every IID listed must be a base of ICoreWebView2Environment5, because QueryInterface returns the
// same pointer for all of them.
template <>
inline bool answers<ICoreWebView2Environment5>(REFIID wanted) {
    for (const IID* version : {&IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment4,
                               &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment2,
                               &IID_ICoreWebView2Environment}) {
        if (IsEqualIID(wanted, *version)) {
            return true;
        }
    }
    return false;
}
template <>
inline bool answers<ICoreWebView2Settings6>(REFIID wanted) {
    for (const IID* version :
         {&IID_ICoreWebView2Settings6, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings4,
          &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings}) {
        if (IsEqualIID(wanted, *version)) {
            return true;
        }
    }
    return false;
}
// A request for ICoreWebView2_5 is met by the _19 pointer, whose method table begins with the
// older version's methods. A version newer than 19 matches nothing and is refused.
template <>
inline bool answers<ICoreWebView2_19>(REFIID wanted) {
    for (const IID* version :
         {&IID_ICoreWebView2_19, &IID_ICoreWebView2_18, &IID_ICoreWebView2_17,
          &IID_ICoreWebView2_16, &IID_ICoreWebView2_15, &IID_ICoreWebView2_14,
          &IID_ICoreWebView2_13, &IID_ICoreWebView2_12, &IID_ICoreWebView2_11,
          &IID_ICoreWebView2_10, &IID_ICoreWebView2_9, &IID_ICoreWebView2_8, &IID_ICoreWebView2_7,
          &IID_ICoreWebView2_6, &IID_ICoreWebView2_5, &IID_ICoreWebView2_4, &IID_ICoreWebView2_3,
          &IID_ICoreWebView2_2, &IID_ICoreWebView2}) {
        if (IsEqualIID(wanted, *version)) {
            return true;
        }
    }
    return false;
}
template <>
inline bool answers<ICoreWebView2NavigationCompletedEventArgs2>(REFIID wanted) {
    return IsEqualIID(wanted, IID_ICoreWebView2NavigationCompletedEventArgs2) ||
           IsEqualIID(wanted, IID_ICoreWebView2NavigationCompletedEventArgs);
}

// Reference counting for a class that answers exactly `Interfaces` (and the
// older versions they extend), the first of which stands for IUnknown.
template <class Self, class... Interfaces>
class ComObject : public Interfaces... {
  public:
    // Leaves null in the out pointer on refusal and adds a reference on success, which the caller
    // must release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        // COM tells objects apart by their IUnknown pointer, so it has to be the same at each
        // request. The cast to First settles which one, as each interface brings an IUnknown base
        // of its own.
        if (IsEqualIID(wanted, IID_IUnknown)) {
            *object = static_cast<First*>(this);
        } else {
            ((*object == nullptr && answers<Interfaces>(wanted)
                  ? (*object = static_cast<Interfaces*>(this), true)
                  : false) ||
             ...);
        }
        if (*object == nullptr) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The decremented value is kept in a local: only the call that reaches 0 deletes, and the
    // field must not be read after that. The cast to Self makes the delete run on the full class.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete static_cast<Self*>(this);
        }
        return left;
    }

  protected:
    ComObject() = default;
    virtual ~ComObject() = default;

  private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    // Starts at 0, not 1: the first ComPtr brings it to 1. Taking and releasing a reference inside
    // a constructor would go back to 0 and delete the object too early.
    std::atomic<ULONG> references_{0};
};

// A new object held from the start.
template <class T, class... Args>
ComPtr<T> make_object(Args&&... args) {
    // ComPtr's constructor calls AddRef, so the object comes back with a count of 1 and goes with
    // its last holder.
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// The handlers of one event, in the order they were added.
template <class Handler>
class HandlerList {
  public:
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) {
            return E_POINTER;
        }
        // Tokens count up from 1 and are not reused: after adding 1 and 2 and removing 1, the next
        // is 3. A zeroed token therefore matches no handler.
        token->value = next_++;
        // The ComPtr made here takes a reference, so the handler lives until it is removed, even
        // if the host releases its own.
        handlers_.emplace_back(token->value, handler);
        return S_OK;
    }
    // An unknown or already removed token changes nothing and still gives S_OK.
    HRESULT remove(EventRegistrationToken token) {
        std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }
    bool empty() const { return handlers_.empty(); }
    // A copy: a handler may remove itself or others while it runs.
    std::vector<ComPtr<Handler>> snapshot() const {
        std::vector<ComPtr<Handler>> copy;
        for (const auto& entry : handlers_) {
            copy.push_back(entry.second);
        }
        return copy;
    }

  private:
    std::int64_t next_ = 1;
    std::vector<std::pair<std::int64_t, ComPtr<Handler>>> handlers_;
};

}  // namespace nimbo::standin
