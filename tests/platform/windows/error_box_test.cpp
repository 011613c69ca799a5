#include "platform/windows/error_box.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace nimbo::platform::windows_edition {
namespace {

struct SeenBox {
    std::wstring text;
    bool found = false;
};

// Waits up to `attempts` × 50 ms for a window captioned `caption`, reads its
// text and presses `button`.
SeenBox close_box(const wchar_t* caption, int attempts, WPARAM button = IDOK) {
    for (int i = 0; i < attempts; ++i) {
        if (HWND box = FindWindowW(nullptr, caption)) {
            wchar_t text[256] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 256);  // the box's static text
            PostMessageW(box, WM_COMMAND, button, 0);
            return {text, true};
        }
        Sleep(50);
    }
    return {};
}

TEST(Win32ErrorBox, ShowsTheTextUnderTheCaptionUntilClosed) {
    SeenBox seen;
    std::thread closer([&] { seen = close_box(L"Nimbo RP Launcher — тест", 100); });
    Win32ErrorBox().show_error("Помилка запуску:\nПомилка #7.", "Nimbo RP Launcher — тест");
    closer.join();
    if (!seen.found) {
        GTEST_SKIP() << "no box window appeared: MessageBoxW needs a desktop (Wine without a "
                        "display has none), and nothing else can close it unattended";
    }
    EXPECT_EQ(seen.text, L"Помилка запуску:\nПомилка #7.");
}

TEST(Win32ErrorBox, AsksToTryAgainAndAnswersWhichButtonWasPressed) {
    for (const auto& [button, retry] : {std::pair{WPARAM{IDRETRY}, true}, {IDCANCEL, false}}) {
        SeenBox seen;
        std::thread closer([&] { seen = close_box(L"Nimbo RP Launcher — повтор", 100, button); });
        const bool answered =
            Win32ErrorBox().ask_retry("Сторінка не відкрилася.", "Nimbo RP Launcher — повтор");
        closer.join();
        if (!seen.found) {
            GTEST_SKIP() << "no box window appeared (no desktop)";
        }
        EXPECT_EQ(seen.text, L"Сторінка не відкрилася.");
        EXPECT_EQ(answered, retry) << "button " << button;
    }
}

}  // namespace
}  // namespace nimbo::platform::windows_edition
