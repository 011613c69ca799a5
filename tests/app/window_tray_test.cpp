#include "app/window_tray.hpp"

#include <gtest/gtest.h>

#include "support/fake_app.hpp"

namespace nimbo::app {
namespace {

using webhost::ButtonState;
using webhost::MouseButton;

using testing::FakeApplication;
using Calls = std::vector<std::string>;

TEST(OnWindowEvent, CloseRequestHidesOnlyWhenCloseToTrayIsOn) {
    AppState state;
    testing::RecordingWindow window;
    EXPECT_EQ(on_window_event(state, window, WindowEvent::close_requested), CloseDecision::allow);
    EXPECT_TRUE(window.calls.empty());

    state.close_to_tray = true;
    EXPECT_EQ(on_window_event(state, window, WindowEvent::other), CloseDecision::allow);
    EXPECT_EQ(on_window_event(state, window, WindowEvent::close_requested), CloseDecision::veto);
    EXPECT_EQ(window.calls, Calls{"hide"});
}

TEST(OnTrayIconEvent, OnlyLeftReleaseAndLeftDoubleClickShowTheWindow) {
    using Kind = TrayEvent::Kind;
    const std::vector<std::pair<TrayEvent, bool>> table = {
        {{Kind::click, MouseButton::left, ButtonState::up}, true},
        {{Kind::click, MouseButton::left, ButtonState::down}, false},
        {{Kind::click, MouseButton::right, ButtonState::up}, false},
        {{Kind::click, MouseButton::middle, ButtonState::up}, false},
        {{Kind::double_click, MouseButton::left, ButtonState::up}, true},
        {{Kind::double_click, MouseButton::right, ButtonState::up}, false},
        {{Kind::enter, MouseButton::left, ButtonState::up}, false},
        {{Kind::move, MouseButton::left, ButtonState::up}, false},
        {{Kind::leave, MouseButton::left, ButtonState::up}, false},
    };
    for (const auto& [event, shows] : table) {
        FakeApplication app;
        auto& window = app.windows["main"];
        on_tray_icon_event(app, event);
        EXPECT_EQ(window.calls, (shows ? Calls{"show", "unminimize", "focus"} : Calls{}));
    }
}

TEST(OnTrayMenuEvent, OpenShowsQuitExitsAndOthersDoNothing) {
    FakeApplication app;
    auto& window = app.windows["main"];
    on_tray_menu_event(app, "tray_other");
    on_tray_menu_event(app, "Tray_Open");
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(app.exit_requests.empty());

    on_tray_menu_event(app, "tray_open");
    EXPECT_EQ(window.calls, (Calls{"show", "unminimize", "focus"}));
    on_tray_menu_event(app, "tray_quit");
    EXPECT_EQ(app.exit_requests, std::vector<int>{0});

    app.accepts_exit = false;
    EXPECT_THROW(on_tray_menu_event(app, "tray_quit"), FakeApplication::HardExit);
    EXPECT_EQ(app.hard_exits, std::vector<int>{0});
}

TEST(OnSecondInstance, BringsTheMainWindowForwardAndToleratesItsAbsence) {
    FakeApplication empty;
    on_second_instance(empty);  // no main window: nothing to do, no crash

    FakeApplication app;
    auto& window = app.windows["main"];
    on_second_instance(app);
    EXPECT_EQ(window.calls, (Calls{"show", "unminimize", "focus"}));
}

}  // namespace
}  // namespace nimbo::app
