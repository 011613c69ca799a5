#pragma once
// The host operations the page may call besides the commands, and the
// allow-list that guards them: a name outside the list reaches nothing.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nimbo::webhost {

using OperationResult = std::expected<nlohmann::json, std::string>;
// Receives the answer of one operation, exactly once, from any thread.
using OperationReply = std::function<void(OperationResult)>;
// Sends an event to the page; callable from any thread.
using EventSink = std::function<void(std::string_view event, nlohmann::json payload)>;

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

// The self-updater's two operations. Until an updater is wired in, both
// answer that they are not available.
struct UpdaterOperations {
    std::function<void(OperationReply)> check;
    // Reports progress as "updater-download" events; does not answer on success.
    std::function<void(EventSink, OperationReply)> download_and_install;
};

struct HostServices {
    std::string version;              // the launcher's, for app.version
    WindowControl* window = nullptr;  // null while there is no main window
    std::function<std::expected<void, std::string>(const std::string& url)> open_external;
    // Replaces the process by a fresh copy of itself; returns only on failure.
    std::function<std::string()> restart;
    UpdaterOperations updater;
    EventSink emit;
};

// True for the names of the allow-list.
bool is_allowed_operation(std::string_view name);

// Runs an allowed operation and answers through `reply`; refuses any other
// name with an error text that names it.
void dispatch_host_operation(HostServices& services, std::string_view name,
                             const nlohmann::json& args, OperationReply reply);

}  // namespace nimbo::webhost
