#include "webhost/webview2/tray_icon.hpp"

#include <cwchar>

#include "platform/windows/wide.hpp"

namespace nimbo::webhost::webview2 {

using platform::windows_edition::to_wide;

NotifyIcon system_notify_icon() {
    return [](DWORD message, NOTIFYICONDATAW& data) {
        return Shell_NotifyIconW(message, &data) != FALSE;
    };
}

TrayIcon::TrayIcon(HWND owner, UINT callback_message, HICON icon, std::wstring tooltip,
                   NotifyIcon notify)
    : owner_(owner),
      callback_message_(callback_message),
      icon_(icon),
      tooltip_(std::move(tooltip)),
      notify_(std::move(notify)) {}

TrayIcon::~TrayIcon() {
    remove();
}

NOTIFYICONDATAW TrayIcon::data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner_;
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = callback_message_;
    data.hIcon = icon_;
    // The tooltip field holds 127 characters and its terminator.
    std::wcsncpy(data.szTip, tooltip_.c_str(), std::size(data.szTip) - 1);
    return data;
}

bool TrayIcon::add() {
    NOTIFYICONDATAW wanted = data();
    // After Explorer restarts the old icon is gone; before, adding it twice fails.
    if (shown_) {
        notify_(NIM_DELETE, wanted);
    }
    shown_ = notify_(NIM_ADD, wanted);
    return shown_;
}

void TrayIcon::remove() {
    if (!shown_) {
        return;
    }
    NOTIFYICONDATAW wanted = data();
    notify_(NIM_DELETE, wanted);
    shown_ = false;
}

std::optional<TrayEvent> tray_event_of(LPARAM lparam) {
    using Kind = TrayEvent::Kind;
    switch (LOWORD(lparam)) {
        case WM_LBUTTONDOWN:
            return TrayEvent{Kind::click, MouseButton::left, ButtonState::down};
        case WM_LBUTTONUP:
            return TrayEvent{Kind::click, MouseButton::left, ButtonState::up};
        case WM_LBUTTONDBLCLK:
            return TrayEvent{Kind::double_click, MouseButton::left, ButtonState::up};
        case WM_RBUTTONDOWN:
            return TrayEvent{Kind::click, MouseButton::right, ButtonState::down};
        case WM_RBUTTONUP:
            return TrayEvent{Kind::click, MouseButton::right, ButtonState::up};
        case WM_MBUTTONUP:
            return TrayEvent{Kind::click, MouseButton::middle, ButtonState::up};
        case WM_MOUSEMOVE:
            return TrayEvent{Kind::move, MouseButton::left, ButtonState::up};
        default:
            return std::nullopt;
    }
}

HMENU build_tray_menu(const std::vector<TrayItem>& items) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return nullptr;
    }
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (items[index].id.empty()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING, index + 1, to_wide(items[index].text).c_str());
        }
    }
    return menu;
}

std::string choose_from_tray_menu(HWND owner, HMENU menu, const std::vector<TrayItem>& items) {
    POINT at{};
    GetCursorPos(&at);
    // Without these two the menu would not close when the player clicks elsewhere.
    SetForegroundWindow(owner);
    const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x,
                                       at.y, 0, owner, nullptr);
    PostMessageW(owner, WM_NULL, 0, 0);
    if (chosen == 0 || chosen > items.size()) {
        return {};
    }
    return items[chosen - 1].id;
}

}  // namespace nimbo::webhost::webview2
