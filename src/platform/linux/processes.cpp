#include "platform/linux/processes.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/linux/spawn.hpp"
#include "platform/linux/wine_prefix.hpp"

extern char** environ;

namespace nimbo::platform::linux_edition {
namespace {

// Windows programs start with the "MZ" signature of the DOS header.
bool is_windows_program(const std::filesystem::path& program) {
    std::ifstream file(program, std::ios::binary);
    char signature[2] = {};
    return file.read(signature, 2) && signature[0] == 'M' && signature[1] == 'Z';
}

std::expected<int, OsError> wait_for(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(last_os_error());
        }
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

std::optional<std::uint32_t> parse_pid(const std::string& name) {
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid == 0) {
        return std::nullopt;
    }
    return pid;
}

}  // namespace

std::expected<std::vector<ProcessEntry>, OsError> LinuxProcesses::snapshot() const {
    std::error_code error;
    std::filesystem::directory_iterator proc("/proc", error);
    if (error) {
        return std::unexpected(os_error_from(error));
    }
    std::vector<ProcessEntry> processes;
    for (std::filesystem::directory_iterator end; proc != end; proc.increment(error)) {
        if (error) {
            break;
        }
        const auto pid = parse_pid(proc->path().filename().string());
        if (!pid) {
            continue;
        }
        // A process that ended since the listing simply drops out.
        std::ifstream comm(proc->path() / "comm");
        std::string name;
        if (!std::getline(comm, name)) {
            continue;
        }
        processes.push_back({*pid, std::move(name)});
    }
    return processes;
}

std::expected<void, OsError> LinuxProcesses::terminate(std::uint32_t pid, std::uint32_t) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) {
        return std::unexpected(os_error_from_errno(ESRCH));
    }
    if (kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
        return std::unexpected(last_os_error());
    }
    return {};
}

std::expected<int, OsError> LinuxProcesses::run_and_wait(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    if (is_windows_program(program)) {
        const auto start = wine_start(wine_target(selection_), program.string(), arguments);
        if (!start) {
            return std::unexpected(start.error());
        }
        auto child = spawn_child(start->command, start->environment);
        if (!child) {
            return std::unexpected(child.error());
        }
        return wait_for(*child);
    }
    std::vector<std::string> command{program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : command) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // The program itself is taken as given, never looked up in PATH.
    const int started = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (started != 0) {
        return std::unexpected(os_error_from_errno(started));
    }
    return wait_for(child);
}

}  // namespace nimbo::platform::linux_edition
