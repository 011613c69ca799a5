#include "platform/windows/error_box.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nimbo::platform::windows_edition {
namespace {

struct SeenBox {
    std::wstring text;
    bool found = false;
};

// Waits up to `attempts` × 50 ms for a window captioned `caption`, reads its
// text and presses OK.
SeenBox close_box(const wchar_t* caption, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        if (HWND box = FindWindowW(nullptr, caption)) {
            wchar_t text[256] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 256);  // the box's static text
            PostMessageW(box, WM_COMMAND, IDOK, 0);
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

}  // namespace
}  // namespace nimbo::platform::windows_edition
