#include "webhost/webview2/main_window.hpp"

#include "platform/windows/wide.hpp"

namespace nimbo::webhost::webview2 {
namespace {

constexpr const wchar_t* class_name = L"NimboLauncherMainWindow";
constexpr DWORD fixed_style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

bool MainWindow::register_class(HINSTANCE instance, HICON big_icon, HICON small_icon) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = procedure;
    type.hInstance = instance;
    type.hIcon = big_icon;
    type.hIconSm = small_icon;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    type.lpszClassName = class_name;
    return RegisterClassExW(&type) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

MainWindow::MainWindow(HINSTANCE instance, const WindowSpec& wanted, MainWindowEvents events)
    : events_(std::move(events)), width_(wanted.width), height_(wanted.height) {
    const std::wstring title = platform::windows_edition::to_wide(wanted.title);
    // WS_EX_APPWINDOW: a frameless window still gets its task-bar button.
    window_ =
        CreateWindowExW(WS_EX_APPWINDOW, class_name, title.c_str(), fixed_style, CW_USEDEFAULT,
                        CW_USEDEFAULT, width_, height_, nullptr, nullptr, instance, this);
    if (window_ != nullptr) {
        center();
    }
}

MainWindow::~MainWindow() {
    if (controller_) {
        controller_->Close();
    }
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void MainWindow::close_view() {
    if (controller_) {
        controller_->Close();
        controller_.Reset();
    }
}

// The view goes first: a view whose parent window is gone is left to the
// browser to notice.
void MainWindow::destroy() {
    close_view();
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

void MainWindow::attach(ComPtr<ICoreWebView2Controller> controller) {
    controller_ = std::move(controller);
    fit_view();
    set_view_visible(IsWindowVisible(window_) != FALSE);
}

void MainWindow::show() {
    ShowWindow(window_, SW_SHOW);
    set_view_visible(true);
    give_view_focus();
}

// Keys reach the page only while the view has the focus, not our window.
void MainWindow::give_view_focus() {
    if (controller_) {
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
}

void MainWindow::unminimize() {
    if (IsIconic(window_)) {
        ShowWindow(window_, SW_RESTORE);
    }
}

void MainWindow::focus() {
    SetForegroundWindow(window_);
    give_view_focus();
}

void MainWindow::hide() {
    ShowWindow(window_, SW_HIDE);
    set_view_visible(false);
}

void MainWindow::minimize() {
    ShowWindow(window_, SW_MINIMIZE);
}

void MainWindow::close() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

void MainWindow::center() {
    centred_ = true;
    move_to_centre();
}

// From the size asked for, not the window's current one: a size change may
// not have reached the window yet.
void MainWindow::move_to_centre() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    const RECT& area = monitor.rcWork;
    const int width = physical(width_);
    const int height = physical(height_);
    SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The page asks while its mouse button is still down: the system's move loop
// takes over from there, as if the player had pressed a caption.
void MainWindow::start_dragging() {
    centred_ = false;
    ReleaseCapture();
    PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void MainWindow::set_size(int width, int height) {
    width_ = width;
    height_ = height;
    if (centred_) {
        move_to_centre();
        return;
    }
    SetWindowPos(window_, nullptr, 0, 0, physical(width), physical(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::set_min_size(int width, int height) {
    min_width_ = width;
    min_height_ = height;
}

void MainWindow::set_resizable(bool resizable) {
    resizable_ = resizable;
    const LONG_PTR style = resizable ? (fixed_style | WS_THICKFRAME | WS_MAXIMIZEBOX) : fixed_style;
    SetWindowLongPtrW(window_, GWL_STYLE,
                      style | (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE));
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

std::optional<MonitorInfo> MainWindow::current_monitor() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return std::nullopt;
    }
    const RECT& area = monitor.rcMonitor;
    return MonitorInfo{area.right - area.left, area.bottom - area.top,
                       GetDpiForWindow(window_) / 96.0};
}

int MainWindow::physical(int logical) const {
    const UINT dpi = window_ != nullptr ? GetDpiForWindow(window_) : 96;
    return MulDiv(logical, dpi == 0 ? 96 : static_cast<int>(dpi), 96);
}

void MainWindow::fit_view() {
    if (!controller_) {
        return;
    }
    RECT client{};
    GetClientRect(window_, &client);
    controller_->put_Bounds(client);
}

// A hidden or minimised view stops drawing and its timers slow down, and the
// runtime is asked to hold less memory meanwhile (the page still runs: the
// online poll and the presence go on). A runtime without the memory target
// just keeps its memory.
void MainWindow::set_view_visible(bool visible) {
    if (!controller_) {
        return;
    }
    controller_->put_IsVisible(visible ? TRUE : FALSE);
    ComPtr<ICoreWebView2> view;
    ComPtr<ICoreWebView2_19> targeted;
    if (SUCCEEDED(controller_->get_CoreWebView2(view.GetAddressOf())) && view &&
        SUCCEEDED(view->QueryInterface(IID_ICoreWebView2_19,
                                       reinterpret_cast<void**>(targeted.GetAddressOf())))) {
        targeted->put_MemoryUsageTargetLevel(visible ? COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL
                                                     : COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
    }
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return self->handle_message(message, wparam, lparam);
}

LRESULT MainWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE:
            if (wparam == SIZE_MINIMIZED) {
                set_view_visible(false);
            } else {
                fit_view();
                set_view_visible(IsWindowVisible(window_) != FALSE);
            }
            return 0;
        // Activation, Alt-Tab and restore all end with the focus on our window.
        case WM_SETFOCUS:
            give_view_focus();
            return 0;
        // The view places its own pop-ups (selects, the accessibility tree)
        // from where it was last told the window is.
        case WM_MOVE:
        case WM_MOVING:
            if (controller_) {
                controller_->NotifyParentWindowPositionChanged();
            }
            break;
        case WM_CLOSE:
            // The window stays until the host has decided.
            if (events_.close_requested) {
                events_.close_requested();
            }
            return 0;
        case WM_DESTROY: {
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            window_ = nullptr;
            if (events_.destroyed) {
                events_.destroyed();
            }
            return 0;
        }
        case WM_GETMINMAXINFO:
            if (resizable_ && (min_width_ > 0 || min_height_ > 0)) {
                auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
                limits->ptMinTrackSize = {physical(min_width_), physical(min_height_)};
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, physical(width_),
                         physical(height_), SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace nimbo::webhost::webview2
