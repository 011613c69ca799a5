#pragma once
// The main window's close-to-tray behaviour, the tray's menu and clicks, and a
// second start, as plain functions over the host's window and application.
#include <string_view>

#include "app/app_state.hpp"
#include "webhost/window.hpp"

namespace nimbo::app {

inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view tray_open_id = "tray_open";
inline constexpr std::string_view tray_quit_id = "tray_quit";

using webhost::Application;
using webhost::CloseDecision;
using webhost::TrayEvent;
using webhost::Window;
using webhost::WindowEvent;

void show_main_window(Application& app);
CloseDecision on_window_event(const AppState& state, Window& window, WindowEvent event);
void on_tray_menu_event(Application& app, std::string_view item_id);
void on_tray_icon_event(Application& app, const TrayEvent& event);
void on_second_instance(Application& app);

}  // namespace nimbo::app
