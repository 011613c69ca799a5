#pragma once
// The Chromium behind one environment: started by the stand-in itself (from
// under Wine, a Linux program started through CreateProcessW), its profile in
// the environment's user data folder, found again through the
// DevToolsActivePort file it writes there, and ended with Browser.close.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace nimbo::standin {

struct BrowserAddress {
    std::uint16_t port = 0;
    std::string path;  // "/devtools/browser/<id>"
};

// What it takes to start one.
struct BrowserLaunch {
    std::string executable;       // Linux path of Chromium's binary
    std::wstring profile;         // Windows path of the profile folder
    std::string language;         // e.g. "uk-UA"; empty for the default
    std::string extra_arguments;  // the host's AdditionalBrowserArguments
};

// A failure with the HRESULT the runtime gives for it.
struct BrowserFailure {
    long code;
    std::string detail;
};

// The browser still serving this profile, if one answers on its port: a
// second environment on the same folder shares it when its options are the
// same, and cannot have one of its own while it runs.
std::optional<BrowserAddress> live_browser(const std::wstring& profile);

// The options that environments sharing a browser must agree on, in one
// line; start_browser leaves them in the profile for later environments.
std::string launch_options(const std::string& language, const std::string& extra_arguments);
// The options the browser last started on `profile` was given; nothing for a
// browser the stand-in did not start.
std::optional<std::string> started_options(const std::wstring& profile);

// Starts Chromium on `launch.profile` and waits for its DevTools address.
std::expected<BrowserAddress, BrowserFailure> start_browser(const BrowserLaunch& launch);

// Chromium's binary: NIMBO_STANDIN_CHROMIUM, else Debian's.
std::string browser_executable();

}  // namespace nimbo::standin
