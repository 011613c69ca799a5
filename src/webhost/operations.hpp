#pragma once
// The host operations the host core answers itself: the main window, links
// to the outside, restart and the version. The updater's operations are the
// program's and are added to the same table by it.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "webhost/page_calls.hpp"
#include "webhost/window.hpp"

namespace nimbo::webhost {

struct HostOperationTargets {
    // The main window, or null while there is none.
    std::function<Window*()> window;
    // Opens an http, https, mailto or tel address in the system's handler.
    std::function<std::expected<void, std::string>(const std::string& url)> open_external;
    // Replaces the process by a fresh copy of itself; returns only on failure.
    std::function<std::string()> restart;
    std::string version;  // the launcher's, for app.version
    // After the page's window.show; may be empty.
    std::function<void()> window_shown;
};

// window.*, opener.open, process.restart and app.version.
std::vector<PageCall> host_operation_calls(HostOperationTargets targets);

}  // namespace nimbo::webhost
