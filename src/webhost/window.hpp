#pragma once
// The host's window and application as the program's handlers see them, and
// what the main window and the tray icon are made from.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::webhost {

// One window of the host. Every operation may fail; callers ignore failures.
class Window {
  public:
    virtual ~Window() = default;
    virtual void show() = 0;
    virtual void unminimize() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
};

class Application {
  public:
    virtual ~Application() = default;
    // The window with this label, or null when there is none.
    virtual Window* window(std::string_view label) = 0;
    // Asks the host to end the event loop with this code; false when it cannot.
    virtual bool request_exit(int code) = 0;
    // Releases the host's resources and ends the process at once.
    [[noreturn]] virtual void exit_now(int code) = 0;
};

enum class WindowEvent { close_requested, other };
enum class CloseDecision { allow, veto };

enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };
struct TrayEvent {
    enum class Kind { click, double_click, enter, move, leave } kind;
    MouseButton button = MouseButton::left;
    ButtonState state = ButtonState::up;
};

// The main window is created hidden, without decorations, not resizable and
// black, and shows the embedded page.
// A certificate the view trusts for one host instead of the system's store.
struct TrustedCertificate {
    std::string host;
    std::string pem;
};

struct WindowSpec {
    std::string label;
    std::string title;
    int width = 0;  // logical pixels of the content
    int height = 0;
    // The service's own certificate, for a build that trusts one.
    std::optional<TrustedCertificate> service_certificate{};
};

struct TrayItem {
    std::string id;  // empty: a separator
    std::string text;
};

struct TraySpec {
    std::string id;
    std::string title;  // also the tooltip
    std::vector<TrayItem> items;
};

}  // namespace nimbo::webhost
