// Sleeps for a minute: a process to find by name and to end. With
// "--host-window" it plays a running launcher as the installer meets it: a
// hidden window of the launcher's host class, and an end when that window is
// asked to close, which comes, as the launcher's does, a while after the window
// has gone (the launcher waits for its web view's browser to end);
// "--stubborn" has the window but ignores the request.
#include <windows.h>

#include <cwchar>

namespace {

bool stubborn = false;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        if (!stubborn) {
            DestroyWindow(window);
            PostQuitMessage(0);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const wchar_t* arguments = GetCommandLineW();
    stubborn = std::wcsstr(arguments, L"--stubborn") != nullptr;
    if (!stubborn && std::wcsstr(arguments, L"--host-window") == nullptr) {
        Sleep(60000);
        return 0;
    }
    WNDCLASSW type{};
    type.lpfnWndProc = procedure;
    type.hInstance = instance;
    type.lpszClassName = L"NimboLauncherHost";
    RegisterClassW(&type);
    CreateWindowExW(0, type.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                    nullptr);
    // A minute at most, with or without the window (Wine makes none without
    // a display).
    const ULONGLONG deadline = GetTickCount64() + 60000;
    for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                Sleep(2000);
                return 0;
            }
            DispatchMessageW(&message);
        }
    }
    return 0;
}
