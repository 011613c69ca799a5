#pragma once
// The frameless main window: black, hidden until the page shows it, sized in
// logical pixels scaled by its monitor's DPI, centred on that monitor's work
// area. The web view's controller fills its client area.
#include <windows.h>

#include <functional>
#include <optional>

#include <WebView2.h>

#include "webhost/engine.hpp"
#include "webhost/webview2/com_handler.hpp"

namespace nimbo::webhost::webview2 {

struct MainWindowEvents {
    std::function<void()> close_requested;
    std::function<void()> destroyed;
};

class MainWindow final : public Window {
  public:
    // Registers the window class once per process.
    static bool register_class(HINSTANCE instance, HICON big_icon, HICON small_icon);
    MainWindow(HINSTANCE instance, const WindowSpec& wanted, MainWindowEvents events);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return window_; }
    void attach(ComPtr<ICoreWebView2Controller> controller);
    // Closes the view for good; the window stays.
    void close_view();
    // Closes the view, then the window.
    void destroy();

    // Window
    void show() override;
    void unminimize() override;
    void focus() override;
    void hide() override;

    void minimize() override;
    void close() override;
    void center() override;
    void start_dragging() override;
    void set_size(int width, int height) override;
    void set_min_size(int width, int height) override;
    void set_resizable(bool resizable) override;
    std::optional<MonitorInfo> current_monitor() override;

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    int physical(int logical) const;
    void move_to_centre();
    void fit_view();
    void set_view_visible(bool visible);
    void give_view_focus();

    HWND window_ = nullptr;
    MainWindowEvents events_;
    ComPtr<ICoreWebView2Controller> controller_;
    int width_;
    int height_;
    int min_width_ = 0;
    int min_height_ = 0;
    bool resizable_ = false;
    // Kept in the middle through size changes until the player moves it.
    bool centred_ = true;
};

}  // namespace nimbo::webhost::webview2
