#include "support/host_tools.hpp"

#include <windows.h>

#include <stdexcept>

namespace nimbo::testing {
namespace {

// Wine's own exports: a Windows path to the Unix path it stands for, and a
// Unix program started and waited for. CreateProcessW starts a Unix program
// too, but hands back no process to wait for.
using UnixFileName = char* (*)(const wchar_t*);
using UnixSpawn = LONG (*)(char* const* argv, int wait);

template <typename Function>
Function wine_export(const wchar_t* module, const char* name) {
    const auto function = GetProcAddress(GetModuleHandleW(module), name);
    if (function == nullptr) {
        throw std::runtime_error(std::string("not running under Wine: no ") + name);
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(function));
}

}  // namespace

std::string host_path(const std::filesystem::path& path) {
    static const auto to_unix =
        wine_export<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name");
    char* unix_name = to_unix(std::filesystem::absolute(path).c_str());
    if (unix_name == nullptr) {
        throw std::runtime_error("Wine has no Unix path for a test path");
    }
    std::string result(unix_name);
    HeapFree(GetProcessHeap(), 0, unix_name);
    return result;
}

int run_host_shell(const std::string& command) {
    static const auto spawn = wine_export<UnixSpawn>(L"ntdll.dll", "__wine_unix_spawnvp");
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    const LONG status = spawn(const_cast<char* const*>(argv), TRUE);
    // An exit status is a byte; anything larger is the NTSTATUS of a failed start.
    if (status < 0 || status > 255) {
        throw std::runtime_error("Wine cannot start /bin/sh: status " + std::to_string(status));
    }
    return static_cast<int>(status);
}

}  // namespace nimbo::testing
