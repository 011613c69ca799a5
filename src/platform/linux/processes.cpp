#include "platform/linux/processes.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>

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

}  // namespace

std::expected<int, OsError> LinuxProcesses::run_and_wait(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> command;
    const bool through_wine = is_windows_program(program);
    if (through_wine) {
        command.emplace_back("wine");
    }
    command.push_back(program.string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : command) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t child = 0;
    // Only wine is looked up in PATH; the program itself is taken as given.
    const int started = through_wine
                            ? posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ)
                            : posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (started != 0) {
        return std::unexpected(os_error_from_errno(started));
    }
    return wait_for(child);
}

}  // namespace nimbo::platform::linux_edition
