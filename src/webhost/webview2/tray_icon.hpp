#pragma once
// The notification-area icon: added with its tooltip, added again whenever
// Explorer restarts, removed when the host lets go of it. The icon reports
// mouse activity to its owner window as `callback_message`.
// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webhost/window.hpp"

namespace nimbo::webhost::webview2 {

// Shell_NotifyIconW, or a stand-in that records the calls.
using NotifyIcon = std::function<bool(DWORD message, NOTIFYICONDATAW& data)>;
NotifyIcon system_notify_icon();

class TrayIcon {
  public:
    TrayIcon(HWND owner, UINT callback_message, HICON icon, std::wstring tooltip,
             NotifyIcon notify);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds the icon; also the answer to Explorer's "TaskbarCreated".
    bool add();
    void remove();
    bool shown() const { return shown_; }

  private:
    NOTIFYICONDATAW data() const;

    HWND owner_;
    UINT callback_message_;
    HICON icon_;
    std::wstring tooltip_;
    NotifyIcon notify_;
    bool shown_ = false;
};

// What a callback message's LPARAM says happened to the icon.
std::optional<TrayEvent> tray_event_of(LPARAM lparam);

// The menu item ids as the menu knows them: the index of the item plus one
// (0 means nothing was chosen).
HMENU build_tray_menu(const std::vector<TrayItem>& items);
// Shows `menu` at the pointer for `owner` and returns the chosen item's id,
// or an empty string.
std::string choose_from_tray_menu(HWND owner, HMENU menu, const std::vector<TrayItem>& items);

}  // namespace nimbo::webhost::webview2
