#pragma once
// The host's window and application as the program's handlers see them, and
// what the main window and the tray icon are made from.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::webhost {

struct MonitorInfo {
    int width;  // physical pixels
    int height;
    double scale_factor;
};

// The main window with its web view, as the program's handlers and the page
// drive it. The engine owns it; it is valid until the engine reports it
// destroyed. Sizes are logical pixels. Every call may fail; callers ignore
// failures.
class Window {
  public:
    virtual ~Window() = default;
    // Puts the window (made hidden) on the screen.
    virtual void show() = 0;
    // Takes it off the screen; its page goes on running.
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void unminimize() = 0;
    // Raises it and gives it the keyboard.
    virtual void focus() = 0;
    // Asks to close it, as the player's close button does: the host decides.
    virtual void close() = 0;
    // Moves it to the middle of its monitor's work area for the size last
    // asked; later set_size calls keep it there until the player moves it.
    virtual void center() = 0;
    // Lets the player move it with the pointer, whose button is down.
    virtual void start_dragging() = 0;
    virtual void set_size(int width, int height) = 0;
    virtual void set_min_size(int width, int height) = 0;
    virtual void set_resizable(bool resizable) = 0;
    virtual std::optional<MonitorInfo> current_monitor() = 0;
};

class Application {
  public:
    virtual ~Application() = default;
    // The window with this label, or null when there is none.
    virtual Window* window(std::string_view label) = 0;
    // Asks the host to end the event loop with this code; false when it cannot.
    virtual bool request_exit(int code) = 0;
    // Releases the host's resources and ends the process at once; from any
    // thread, carried out on the loop's.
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

// Where the view's files are; empty: the engine's own default.
struct ViewPlaces {
    // The program's folder (the WebView2 loader lies beside the program).
    std::filesystem::path program;
    // The page's own data (its storage) and the view's cache.
    std::filesystem::path data;
    std::filesystem::path cache;
};

struct WindowSpec {
    std::string label;
    std::string title;
    int width = 0;  // logical pixels of the content
    int height = 0;
    // The service's own certificate, for a build that trusts one.
    std::optional<TrustedCertificate> service_certificate{};
    // Filled in by the host from the platform's files.
    ViewPlaces places{};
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
