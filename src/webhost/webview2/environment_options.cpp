#include "webhost/webview2/environment_options.hpp"

#include <atomic>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/windows/wide.hpp"
#include "webhost/page.hpp"

namespace nimbo::webhost::webview2 {
namespace {

using platform::windows_edition::to_wide;

// A copy the caller frees with CoTaskMemFree, as the interfaces require.
HRESULT task_string(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::wmemcpy(*out, text.c_str(), text.size() + 1);
    return S_OK;
}

// Reference counting shared by both objects.
template <class Self>
class RefCounted {
  public:
    ULONG add_reference() { return ++references_; }
    ULONG release_reference(Self* self) {
        const ULONG left = --references_;
        if (left == 0) {
            delete self;
        }
        return left;
    }

  private:
    std::atomic<ULONG> references_{1};
};

class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration {
  public:
    SchemeRegistration(std::wstring scheme, std::vector<std::wstring> origins)
        : scheme_(std::move(scheme)), origins_(std::move(origins)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(wanted, IID_IUnknown) ||
            IsEqualIID(wanted, IID_ICoreWebView2CustomSchemeRegistration)) {
            *object = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.add_reference(); }
    ULONG STDMETHODCALLTYPE Release() override { return count_.release_reference(this); }

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        return task_string(scheme_, name);
    }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
        return secure == nullptr ? E_POINTER : (*secure = secure_, S_OK);
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override {
        secure_ = secure;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (count == nullptr || origins == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * origins_.size()));
        if (*origins == nullptr && !origins_.empty()) {
            return E_OUTOFMEMORY;
        }
        for (const std::wstring& origin : origins_) {
            if (const HRESULT made = task_string(origin, &(*origins)[*count]); FAILED(made)) {
                return made;
            }
            ++*count;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        origins_.assign(origins, origins + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
        return has == nullptr ? E_POINTER : (*has = authority_, S_OK);
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has) override {
        authority_ = has;
        return S_OK;
    }

  private:
    friend class RefCounted<SchemeRegistration>;
    ~SchemeRegistration() = default;

    RefCounted<SchemeRegistration> count_;
    std::wstring scheme_;
    std::vector<std::wstring> origins_;
    BOOL secure_ = TRUE;
    BOOL authority_ = TRUE;
};

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4 {
  public:
    explicit EnvironmentOptions(ComPtr<ICoreWebView2CustomSchemeRegistration> scheme)
        : scheme_(std::move(scheme)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(wanted, IID_IUnknown) ||
            IsEqualIID(wanted, IID_ICoreWebView2EnvironmentOptions)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (IsEqualIID(wanted, IID_ICoreWebView2EnvironmentOptions4)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.add_reference(); }
    ULONG STDMETHODCALLTYPE Release() override { return count_.release_reference(this); }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return task_string(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        arguments_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return task_string(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return task_string(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        target_version_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        return allow == nullptr ? E_POINTER : (*allow = FALSE, S_OK);
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (count == nullptr || registrations == nullptr) {
            return E_POINTER;
        }
        *registrations = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (*registrations == nullptr) {
            return E_OUTOFMEMORY;
        }
        scheme_.CopyTo(&(*registrations)[0]);
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
        if (count > 0 && registrations != nullptr) {
            scheme_ = registrations[0];
        }
        return S_OK;
    }

  private:
    friend class RefCounted<EnvironmentOptions>;
    ~EnvironmentOptions() = default;

    RefCounted<EnvironmentOptions> count_;
    ComPtr<ICoreWebView2CustomSchemeRegistration> scheme_;
    std::wstring arguments_;
    std::wstring language_ = L"uk-UA";
    std::wstring target_version_ = minimum_runtime_version;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> application_environment_options() {
    ComPtr<ICoreWebView2CustomSchemeRegistration> scheme;
    scheme.Attach(new SchemeRegistration(to_wide(app_scheme), {to_wide(app_origin)}));
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    options.Attach(new EnvironmentOptions(std::move(scheme)));
    return options;
}

}  // namespace nimbo::webhost::webview2
