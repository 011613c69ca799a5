// The real nimbo-launcher.exe under Wine, on a private X display. Wine has no
// WebView2 Runtime, so every start meets the missing-runtime path: the box,
// the log line, exit code 1, and the single-instance guard while it waits.
// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/wide.hpp"
#include "support/temp_dir.hpp"
#include "webhost/webview2/runtime_loader.hpp"

namespace nimbo::webhost::webview2 {
namespace {

namespace fs = std::filesystem;
using platform::windows_edition::to_utf8;
using namespace std::chrono_literals;
using nimbo::testing::read_file;
using nimbo::testing::TempDir;

class Started {
  public:
    explicit Started(const fs::path& program) {
        std::wstring command = L"\"" + program.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           program.parent_path().c_str(), &startup, &info_)) {
            CloseHandle(info_.hThread);
        }
    }
    ~Started() {
        if (info_.hProcess != nullptr) {
            TerminateProcess(info_.hProcess, 99);
            CloseHandle(info_.hProcess);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool running() const { return info_.hProcess != nullptr; }
    DWORD id() const { return info_.dwProcessId; }
    // The exit code, or nothing when it has not ended within `patience`.
    std::optional<DWORD> wait(std::chrono::milliseconds patience) const {
        if (WaitForSingleObject(info_.hProcess, DWORD(patience.count())) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION info_{};
};

std::wstring window_text(HWND window) {
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(GetWindowTextW(window, text.data(), int(text.size())));
    return text;
}

std::wstring class_of(HWND window) {
    wchar_t name[64];
    return std::wstring(name, GetClassNameW(window, name, 64));
}

// The visible dialog boxes of one process.
std::vector<HWND> boxes_of(DWORD process) {
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{process, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == wanted->process && IsWindowVisible(window) &&
                class_of(window) == L"#32770") {
                wanted->found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The box of `started`, or null when it ended or timed out without one.
HWND wait_for_box(const Started& started) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto found = boxes_of(started.id()); !found.empty()) {
            return found.front();
        }
        if (auto ended = started.wait(100ms)) {
            ADD_FAILURE() << "the launcher ended with " << *ended << " before showing a box";
            return nullptr;
        }
    }
    return nullptr;
}

// The longest static text of the box: its message.
std::string box_message(HWND box) {
    std::wstring longest;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            auto* best = reinterpret_cast<std::wstring*>(data);
            if (class_of(child) == L"Static") {
                if (std::wstring text = window_text(child); text.size() > best->size()) {
                    *best = text;
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&longest));
    return to_utf8(longest);
}

// Processes whose image is the launcher copy of this test.
int launchers_running() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        count += _wcsicmp(entry.szExeFile, L"nimbo-launcher.exe") == 0 ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

class LauncherExe : public ::testing::Test {
  protected:
    fs::path install(bool with_loader) {
        const fs::path built(NIMBO_LAUNCHER_EXE);
        fs::copy_file(built, dir.path() / "nimbo-launcher.exe");
        if (with_loader) {
            fs::copy_file(built.parent_path() / "WebView2Loader.dll",
                          dir.path() / "WebView2Loader.dll");
        }
        return dir.path() / "nimbo-launcher.exe";
    }
    std::string general_log() { return read_file(dir.path() / "nimbo-launcher-log.log"); }

    TempDir dir;
};

TEST_F(LauncherExe, MissingRuntimeShowsTheBoxKeepsTheGuardAndEndsWithOne) {
    const fs::path program = install(true);
    Started first(program);
    ASSERT_TRUE(first.running());
    const HWND box = wait_for_box(first);
    ASSERT_NE(box, nullptr) << "no error box; the log: " << general_log();
    EXPECT_EQ(box_message(box), missing_runtime_text);
    EXPECT_EQ(to_utf8(window_text(box)), "Nimbo RP Launcher");

    // While the player reads the box, a second start hands over and ends.
    Started second(program);
    EXPECT_EQ(second.wait(30s), std::optional<DWORD>(0));
    EXPECT_TRUE(boxes_of(second.id()).empty());
    EXPECT_FALSE(first.wait(0ms)) << "the first start ended on the second";

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(first.wait(30s), std::optional<DWORD>(1));
    EXPECT_EQ(launchers_running(), 0);
    const std::string log = general_log();
    EXPECT_NE(log.find("launcher start failed: "), std::string::npos) << log;
    EXPECT_NE(log.find("WebView2 Runtime"), std::string::npos) << log;
}

TEST_F(LauncherExe, MissingLoaderIsTheSameBoxAndNamesTheFileInTheLog) {
    Started started(install(false));
    const HWND box = wait_for_box(started);
    ASSERT_NE(box, nullptr) << "no error box; the log: " << general_log();
    EXPECT_EQ(box_message(box), missing_runtime_text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(started.wait(30s), std::optional<DWORD>(1));
    EXPECT_NE(general_log().find("WebView2Loader.dll"), std::string::npos) << general_log();
}

// The host's hidden window is top-level: any program may post it anything,
// its own task message included. Such a message carries nothing the host
// trusts, and the launcher goes on to its usual end.
TEST_F(LauncherExe, AStrayTaskMessageIsHarmless) {
    Started started(install(true));
    const HWND box = wait_for_box(started);
    ASSERT_NE(box, nullptr) << "no error box; the log: " << general_log();
    const HWND host = FindWindowW(L"NimboLauncherHost", nullptr);
    ASSERT_NE(host, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(host, &owner);
    ASSERT_EQ(owner, started.id());
    for (LPARAM junk : {LPARAM(0), LPARAM(0x10), LPARAM(0x7fff0000)}) {
        ASSERT_TRUE(PostMessageW(host, WM_APP + 1, 0, junk));
    }
    // One thread's posted messages come in order: the box closes after them.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(started.wait(30s), std::optional<DWORD>(1));
}

}  // namespace
}  // namespace nimbo::webhost::webview2
