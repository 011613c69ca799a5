#include "app/window_tray.hpp"

namespace nimbo::app {

void show_main_window(Application& app) {
    Window* window = app.window(main_window_label);
    if (window == nullptr) {
        return;
    }
    window->show();
    window->unminimize();
    window->focus();
}

CloseDecision on_window_event(const AppState& state, Window& window, WindowEvent event) {
    if (event != WindowEvent::close_requested || !state.close_to_tray.load()) {
        return CloseDecision::allow;
    }
    window.hide();
    return CloseDecision::veto;
}

void on_tray_menu_event(Application& app, std::string_view item_id) {
    if (item_id == tray_open_id) {
        show_main_window(app);
    } else if (item_id == tray_quit_id) {
        if (!app.request_exit(0)) {
            app.exit_now(0);
        }
    }
}

void on_tray_icon_event(Application& app, const TrayEvent& event) {
    const bool left_release = event.kind == TrayEvent::Kind::click &&
                              event.button == webhost::MouseButton::left &&
                              event.state == webhost::ButtonState::up;
    const bool left_double =
        event.kind == TrayEvent::Kind::double_click && event.button == webhost::MouseButton::left;
    if (left_release || left_double) {
        show_main_window(app);
    }
}

void on_second_instance(Application& app) {
    show_main_window(app);
}

}  // namespace nimbo::app
