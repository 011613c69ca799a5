#include "webhost/webview2/tray_icon.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbo::webhost::webview2 {
namespace {

struct NotifyCall {
    DWORD message;
    NOTIFYICONDATAW data;
};

struct NotifyRecorder {
    std::vector<NotifyCall> calls;
    bool answer = true;
    NotifyIcon notify() {
        return [this](DWORD message, NOTIFYICONDATAW& data) {
            calls.push_back({message, data});
            return answer;
        };
    }
};

constexpr UINT callback = WM_APP + 7;
const HWND owner = reinterpret_cast<HWND>(0x1234);
const HICON icon = reinterpret_cast<HICON>(0x5678);

TEST(TrayIcon, AddsWithItsTooltipAndCallbackAndRemovesOnceWhenGone) {
    NotifyRecorder recorder;
    {
        TrayIcon tray(owner, callback, icon, L"Nimbo RP Launcher", recorder.notify());
        ASSERT_TRUE(tray.add());
        tray.remove();
        tray.remove();
        ASSERT_TRUE(tray.add());
    }
    ASSERT_EQ(recorder.calls.size(), 4u);
    const std::vector<DWORD> messages{NIM_ADD, NIM_DELETE, NIM_ADD, NIM_DELETE};
    for (std::size_t index = 0; index < messages.size(); ++index) {
        const NOTIFYICONDATAW& data = recorder.calls[index].data;
        EXPECT_EQ(recorder.calls[index].message, messages[index]) << index;
        EXPECT_EQ(data.cbSize, sizeof(NOTIFYICONDATAW));
        EXPECT_EQ(data.hWnd, owner);
        EXPECT_EQ(data.uID, recorder.calls[0].data.uID);
    }
    const NOTIFYICONDATAW& added = recorder.calls[0].data;
    EXPECT_EQ(added.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP),
              UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(added.uCallbackMessage, callback);
    EXPECT_EQ(added.hIcon, icon);
    EXPECT_EQ(std::wstring(added.szTip), L"Nimbo RP Launcher");
}

// Explorer's restart drops every icon without telling; the host answers its
// "TaskbarCreated" by adding again, which must not leave two icons behind.
TEST(TrayIcon, AddingAgainReplacesTheIconAndARefusedIconIsNotRemoved) {
    NotifyRecorder recorder;
    TrayIcon tray(owner, callback, icon, L"tip", recorder.notify());
    tray.add();
    tray.add();
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[1].message, DWORD(NIM_DELETE));
    EXPECT_EQ(recorder.calls[2].message, DWORD(NIM_ADD));

    recorder.calls.clear();
    recorder.answer = false;
    EXPECT_FALSE(tray.add());
    EXPECT_FALSE(tray.shown());
    tray.remove();
    EXPECT_EQ(recorder.calls.size(), 2u);  // the delete and the refused add, nothing after
}

TEST(TrayIcon, ALongTooltipIsCutToTheFieldAndStaysTerminated) {
    NotifyRecorder recorder;
    TrayIcon tray(owner, callback, icon, std::wstring(300, L'ї'), recorder.notify());
    tray.add();
    const std::wstring tip(recorder.calls.at(0).data.szTip);
    EXPECT_EQ(tip, std::wstring(127, L'ї'));
}

TEST(TrayEvent, CallbackMessagesReadAsTheHostsEvents) {
    using Kind = TrayEvent::Kind;
    struct Case {
        UINT message;
        Kind kind;
        MouseButton button;
        ButtonState state;
    };
    const Case cases[] = {
        {WM_LBUTTONUP, Kind::click, MouseButton::left, ButtonState::up},
        {WM_LBUTTONDOWN, Kind::click, MouseButton::left, ButtonState::down},
        {WM_LBUTTONDBLCLK, Kind::double_click, MouseButton::left, ButtonState::up},
        {WM_RBUTTONUP, Kind::click, MouseButton::right, ButtonState::up},
        {WM_RBUTTONDOWN, Kind::click, MouseButton::right, ButtonState::down},
        {WM_MBUTTONUP, Kind::click, MouseButton::middle, ButtonState::up},
        {WM_MOUSEMOVE, Kind::move, MouseButton::left, ButtonState::up},
    };
    for (const Case& expected : cases) {
        // The high word may carry the icon's id in newer protocol versions.
        const auto event = tray_event_of(MAKELPARAM(expected.message, 1));
        ASSERT_TRUE(event) << expected.message;
        EXPECT_EQ(event->kind, expected.kind) << expected.message;
        EXPECT_EQ(event->button, expected.button) << expected.message;
        EXPECT_EQ(event->state, expected.state) << expected.message;
    }
    EXPECT_FALSE(tray_event_of(WM_KEYDOWN));
    EXPECT_FALSE(tray_event_of(NIN_BALLOONSHOW));
}

TEST(TrayMenu, HoldsTheItemsInOrderWithTheSeparator) {
    const std::vector<TrayItem> items{
        {"tray_open", "Відкрити"}, {"", ""}, {"tray_quit", "Зачинити"}};
    HMENU menu = build_tray_menu(items);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    wchar_t text[64];
    ASSERT_GT(GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION), 0);
    EXPECT_EQ(std::wstring(text), L"Відкрити");
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
    ASSERT_GT(GetMenuStringW(menu, 2, text, 64, MF_BYPOSITION), 0);
    EXPECT_EQ(std::wstring(text), L"Зачинити");
    // The command id of an item leads back to its place in the list.
    EXPECT_EQ(GetMenuItemID(menu, 2), 3u);
    DestroyMenu(menu);
}

}  // namespace
}  // namespace nimbo::webhost::webview2
