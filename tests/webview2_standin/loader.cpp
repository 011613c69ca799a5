// The three functions of the SDK's loader that the launcher calls, answering
// for the stand-in's browser instead of an installed WebView2 Runtime.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include <WebView2.h>

#include "com_support.hpp"
#include "environment.hpp"
#include "wine_paths.hpp"

namespace nimbo::standin {
namespace {

// The browser's version in the runtime's form: NIMBO_STANDIN_BROWSER_VERSION
// when a test sets it ("none" for no runtime at all), else the version of
// Debian's Chromium this DLL was built beside.
std::optional<std::wstring> available_version() {
    if (const auto chosen = environment(L"NIMBO_STANDIN_BROWSER_VERSION")) {
        if (*chosen == "none") {
            return std::nullopt;
        }
        return widen(*chosen);
    }
    return widen(NIMBO_STANDIN_CHROMIUM_VERSION);
}

// "120.0.2210.91" -> its numbers; a channel suffix (" beta") is ignored.
std::vector<long long> version_parts(const wchar_t* text) {
    std::vector<long long> parts;
    long long part = 0;
    bool digits = false;
    for (const wchar_t* c = text; *c != L'\0' && *c != L' '; ++c) {
        if (*c >= L'0' && *c <= L'9') {
            part = part * 10 + (*c - L'0');
            digits = true;
        } else if (*c == L'.') {
            parts.push_back(part);
            part = 0;
            digits = false;
        } else {
            return {};
        }
    }
    if (!digits) {
        return {};
    }
    parts.push_back(part);
    return parts;
}

std::string option_text(
    ICoreWebView2EnvironmentOptions* options,
    HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
    LPWSTR value = nullptr;
    if (options == nullptr || FAILED((options->*get)(&value)) || value == nullptr) {
        return {};
    }
    std::string text = narrow(value);
    CoTaskMemFree(value);
    return text;
}

}  // namespace
}  // namespace nimbo::standin

using namespace nimbo::standin;

extern "C" HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR,
                                                                               LPWSTR* version) {
    if (version == nullptr) {
        return E_POINTER;
    }
    *version = nullptr;
    const auto found = available_version();
    if (!found) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    return task_string(*found, version);
}

extern "C" HRESULT STDAPICALLTYPE CompareBrowserVersions(PCWSTR first, PCWSTR second, int* result) {
    if (first == nullptr || second == nullptr || result == nullptr) {
        return E_INVALIDARG;
    }
    auto a = version_parts(first);
    auto b = version_parts(second);
    if (a.empty() || b.empty()) {
        return E_INVALIDARG;
    }
    a.resize(std::max(a.size(), b.size()));
    b.resize(a.size());
    *result = a < b ? -1 : (a > b ? 1 : 0);
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (handler == nullptr) {
        return E_POINTER;
    }
    if (browser_folder != nullptr && *browser_folder != L'\0') {
        // A fixed-version runtime folder: the stand-in has only its browser.
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    if (!available_version()) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    EnvironmentRequest request;
    if (user_data_folder != nullptr && *user_data_folder != L'\0') {
        request.user_data_folder = user_data_folder;
    } else {
        // The runtime's default: "<executable>.WebView2" beside the program.
        std::wstring program(MAX_PATH, L'\0');
        program.resize(GetModuleFileNameW(nullptr, program.data(), DWORD(program.size())));
        request.user_data_folder = program + L".WebView2";
    }
    request.language = option_text(options, &ICoreWebView2EnvironmentOptions::get_Language);
    request.extra_arguments =
        option_text(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments);
    return create_environment(std::move(request), handler);
}
