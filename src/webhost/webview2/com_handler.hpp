#pragma once
// WebView2 reports completions and events to COM objects with one Invoke
// method each; make_handler wraps a lambda in such an object.
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace nimbo::webhost::webview2 {

using Microsoft::WRL::ComPtr;

template <class Interface, class Signature>
class Handler;

template <class Interface, class... Args>
class Handler<Interface, HRESULT (Interface::*)(Args...)> final : public Interface {
  public:
    template <class Body>
    Handler(const IID& iid, Body&& body) : iid_(iid), body_(std::forward<Body>(body)) {}
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(wanted, IID_IUnknown) || IsEqualIID(wanted, iid_)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

  private:
    ~Handler() = default;

    const IID iid_;
    std::function<HRESULT(Args...)> body_;
    std::atomic<ULONG> references_{1};
};

// A new handler object for `Interface`, whose IID is `iid`, calling `body`.
template <class Interface, class Body>
ComPtr<Interface> make_handler(const IID& iid, Body&& body) {
    ComPtr<Interface> handler;
    handler.Attach(
        new Handler<Interface, decltype(&Interface::Invoke)>(iid, std::forward<Body>(body)));
    return handler;
}

}  // namespace nimbo::webhost::webview2
