#pragma once
// The tray icon as a StatusNotifierItem of its own on the session bus, with
// its menu exported over com.canonical.dbusmenu: the icon a desktop panel
// shows, a left click that reaches the program, and a way to tell whether any
// panel is there to show it at all.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "webhost/window.hpp"

namespace nimbo::webhost::gtk {

struct StatusNotifierSetup {
    std::string id;
    std::string title;                   // also the tooltip
    std::vector<std::string> icon_pngs;  // the icon's images, any sizes
    std::vector<TrayItem> items;
    std::function<void()> activated;  // a left click on the icon
    std::function<void(std::string_view item_id)> chosen;
};

class StatusNotifierItem {
  public:
    // Runs on the default main context; registers with a watcher whenever
    // one is (or later becomes) present.
    explicit StatusNotifierItem(StatusNotifierSetup setup);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // True while a watcher with a registered host has taken the icon: only
    // then can the player reach a hidden window through it.
    bool shown() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace nimbo::webhost::gtk
