/*
 * Starts a Linux Chromium from under Wine and finds its DevTools address, with the profile folder
 * holding what has to outlast a call. start_browser removes the old DevToolsActivePort, writes the
 * options line, launches the program and polls until a new port file can be read. live_browser
 * reads the same file but also tries the port, since the file can outlast its browser.
 * launch_options and started_options write and read back the same text, so two environments'
 * options can be compared as plain strings.
 */
#include "browser.hpp"

#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "wine_paths.hpp"

namespace nimbo::standin {
namespace {

using namespace std::chrono_literals;

constexpr auto start_patience = 30s;
// Beside Chromium's own files in the profile.
constexpr const wchar_t* options_file = L"\\NimboStandinOptions.json";

// The file holds the port first and the path after it. A half-written file fails the second read
// and gives nothing, so the loop in start_browser simply tries again.
std::optional<BrowserAddress> read_active_port(const std::wstring& profile) {
    std::ifstream file(std::filesystem::path(profile + L"\\DevToolsActivePort"));
    BrowserAddress address;
    // Wider than the uint16_t it ends up in, so that 70000 is refused by the range check instead
    // of wrapping to 4464.
    unsigned port = 0;
    if (!(file >> port >> address.path) || port == 0 || port > 65535) {
        return std::nullopt;
    }
    address.port = std::uint16_t(port);
    return address;
}

// True when something accepts a TCP connection on the loopback port. Nothing is sent, so this
// shows a listener, not that it is a browser.
bool answers(std::uint16_t port) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return false;
    }
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool reached = probe != INVALID_SOCKET &&
                         connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe != INVALID_SOCKET) {
        closesocket(probe);
    }
    WSACleanup();
    return reached;
}

// Windows quoting, which Wine undoes into the Linux program's arguments.
std::wstring quoted(const std::string& argument) {
    // A quote inside the argument gets a backslash: a"b becomes "a\"b" and arrives as one
    // argument.
    std::wstring text = L"\"";
    for (const wchar_t c : widen(argument)) {
        if (c == L'"') {
            text += L"\\\"";
        } else {
            text += c;
        }
    }
    return text + L"\"";
}

}  // namespace

std::string browser_executable() {
    const auto chosen = environment(L"NIMBO_STANDIN_CHROMIUM");
    return chosen && !chosen->empty() ? *chosen : "/usr/lib/chromium/chromium";
}

std::string launch_options(const std::string& language, const std::string& extra_arguments) {
    // dump breaks no lines, escapes breaks inside the strings and sorts the keys, so equal options
    // give equal text, such as {"arguments":"","language":"uk-UA"}.
    return nlohmann::json{{"language", language}, {"arguments", extra_arguments}}.dump();
}

std::optional<std::string> started_options(const std::wstring& profile) {
    std::ifstream file(std::filesystem::path(profile + options_file));
    std::string line;
    // getline drops the newline start_browser added, which leaves the launch_options text itself.
    if (!std::getline(file, line)) {
        return std::nullopt;
    }
    return line;
}

std::optional<BrowserAddress> live_browser(const std::wstring& profile) {
    auto address = read_active_port(profile);
    if (address && answers(address->port)) {
        return address;
    }
    return std::nullopt;
}

std::expected<BrowserAddress, BrowserFailure> start_browser(const BrowserLaunch& launch) {
    if (!make_folders(launch.profile)) {
        return std::unexpected(BrowserFailure{long(HRESULT_FROM_WIN32(GetLastError())),
                                              "cannot create the profile folder"});
    }
    // Chromium needs the folder as a Linux path, while the file calls here keep using the Windows
    // one.
    const auto profile = unix_path_of(launch.profile);
    if (!profile) {
        return std::unexpected(BrowserFailure{
            long(E_FAIL), "the profile folder has no Linux path: not running under Wine?"});
    }
    const std::wstring port_file = launch.profile + L"\\DevToolsActivePort";
    // Must come before the launch: the loop below would take a port file left by an earlier
    // browser for the new one's and return its address.
    DeleteFileW(port_file.c_str());
    {
        std::ofstream options(std::filesystem::path(launch.profile + options_file),
                              std::ios::trunc);
        options << launch_options(launch.language, launch.extra_arguments) << "\n";
    }

    const std::wstring program = windows_path_of(launch.executable);
    std::wstring command = quoted(launch.executable);
    for (const std::string& argument :
         {std::string("--headless"), std::string("--no-sandbox"), std::string("--disable-gpu"),
          std::string("--no-first-run"), std::string("--no-default-browser-check"),
          std::string("--mute-audio"), std::string("--remote-debugging-port=0"),
          // Only fatal errors: no desktop bus exists under the tests.
          std::string("--log-level=3"),
          // The runtime blocks no popup of its own: it asks the host through
          // NewWindowRequested, whatever started the window.
          std::string("--disable-popup-blocking"),
          // A crash a test causes on purpose needs no dump.
          std::string("--disable-crash-reporter"), std::string("--disable-breakpad"),
          // The page's origin exists nowhere, so Chromium would take it for a
          // public site asking for the loopback service; the runtime's own
          // custom-scheme origin is not judged that way.
          std::string("--disable-features=LocalNetworkAccessChecks,"
                      "PrivateNetworkAccessSendPreflights,BlockInsecurePrivateNetworkRequests"),
          "--user-data-dir=" + *profile}) {
        command += L" " + quoted(argument);
    }
    if (!launch.language.empty()) {
        command += L" " + quoted("--lang=" + launch.language);
    }
    // Left unquoted because the text may hold several arguments, which quoting would join into
    // one.
    if (!launch.extra_arguments.empty()) {
        command += L" " + widen(launch.extra_arguments);
    }
    command += L" about:blank";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into its command line, so it gets the string's own buffer, not
    // c_str().
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &started)) {
        return std::unexpected(BrowserFailure{long(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
                                              "cannot start " + launch.executable + " (error " +
                                                  std::to_string(GetLastError()) + ")"});
    }
    // A Linux child is not Wine's: whatever handles came back say nothing of it.
    if (started.hProcess != nullptr) {
        CloseHandle(started.hProcess);
    }
    if (started.hThread != nullptr) {
        CloseHandle(started.hThread);
    }
    // With port 0 Chromium picks a free port and announces it in the file, so the file is tried
    // every 50 ms until it can be read or start_patience runs out.
    const auto deadline = std::chrono::steady_clock::now() + start_patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto address = read_active_port(launch.profile)) {
            return *address;
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::unexpected(BrowserFailure{long(HRESULT_FROM_WIN32(ERROR_TIMEOUT)),
                                          "the browser wrote no DevToolsActivePort"});
}

}  // namespace nimbo::standin
