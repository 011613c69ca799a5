#pragma once
// The host operations the host core answers itself: the main window, links
// to the outside, restart and the version. The updater's operations are the
// program's and are added to the same table by it.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "webhost/page_calls.hpp"

namespace nimbo::webhost {

struct MonitorInfo {
    int width;  // physical pixels
    int height;
    double scale_factor;
};

// The main window as the page may drive it. Sizes are logical pixels.
class WindowControl {
  public:
    virtual ~WindowControl() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void close() = 0;
    virtual void center() = 0;
    virtual void start_dragging() = 0;
    virtual void set_size(int width, int height) = 0;
    virtual void set_min_size(int width, int height) = 0;
    virtual void set_resizable(bool resizable) = 0;
    virtual std::optional<MonitorInfo> current_monitor() = 0;
};

struct HostOperationTargets {
    // The main window, or null while there is none.
    std::function<WindowControl*()> window;
    // Opens an http, https, mailto or tel address in the system's handler.
    std::function<std::expected<void, std::string>(const std::string& url)> open_external;
    // Replaces the process by a fresh copy of itself; returns only on failure.
    std::function<std::string()> restart;
    std::string version;  // the launcher's, for app.version
    // After the page's window.show; may be empty.
    std::function<void()> window_shown;
};

// Adds window.*, opener.open, process.restart and app.version to `calls`.
std::expected<void, std::string> add_host_operations(PageCalls& calls,
                                                     HostOperationTargets targets);

}  // namespace nimbo::webhost
