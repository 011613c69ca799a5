#pragma once
// The main window's close-to-tray behaviour, the tray's menu and clicks, and a
// second start, as plain functions over the host's window and application.
#include <string_view>

#include "lib/app_state.hpp"

namespace nimbo::lib {

inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view tray_open_id = "tray_open";
inline constexpr std::string_view tray_quit_id = "tray_quit";

// One window of the host. Every operation may fail; callers ignore failures.
class Window {
public:
    virtual ~Window() = default;
    virtual void show() = 0;
    virtual void unminimize() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
};

// The host's application as these handlers need it.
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

void show_main_window(Application& app);
CloseDecision on_window_event(const AppState& state, Window& window, WindowEvent event);
void on_tray_menu_event(Application& app, std::string_view item_id);
void on_tray_icon_event(Application& app, const TrayEvent& event);
void on_second_instance(Application& app);

}  // namespace nimbo::lib
