#include "support/child_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/linux/shell_script.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace nimbo::testing {

const int terminated_exit_status = 128 + SIGKILL;

struct SleepingProcess::Child {
    pid_t pid = -1;
    bool reaped = false;
};

SleepingProcess::SleepingProcess(const std::filesystem::path& folder, const std::string& name)
    : child_(std::make_unique<Child>()) {
    const auto program = folder / name;
    std::filesystem::copy_file("/bin/sleep", program,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::string path = program.string();
    std::string seconds = "60";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    if (posix_spawn(&child_->pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        throw std::runtime_error("cannot start " + path);
    }
    // The command name is set at exec; wait until the kernel shows it.
    const auto comm = "/proc/" + std::to_string(child_->pid) + "/comm";
    for (int i = 0; i < 1000 && read_file(comm) != name.substr(0, 15) + "\n"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

SleepingProcess::~SleepingProcess() {
    if (!child_->reaped) {
        kill(child_->pid, SIGKILL);
        waitpid(child_->pid, nullptr, 0);
    }
}

std::uint32_t SleepingProcess::pid() const {
    return static_cast<std::uint32_t>(child_->pid);
}

bool SleepingProcess::running() const {
    if (child_->reaped) {
        return false;
    }
    std::ifstream stat("/proc/" + std::to_string(child_->pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto end_of_name = line.rfind(')');
    return end_of_name != std::string::npos && line.size() > end_of_name + 2 &&
           line[end_of_name + 2] != 'Z';
}

int SleepingProcess::wait_for_exit() {
    int status = 0;
    waitpid(child_->pid, &status, 0);
    child_->reaped = true;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

void write_recording_program(const std::filesystem::path& path, int exit_code) {
    write_script(
        path,
        "{ printf '%s\\0' \"$(pwd -P)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }"
        " > \"$0.tmp\" && mv \"$0.tmp\" \"$0.ran\"\nexit " +
            std::to_string(exit_code) + "\n");
}

void write_unstartable_program(const std::filesystem::path& path) {
    write_file(path, "#!/bin/sh\n");
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void write_script(const std::filesystem::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace nimbo::testing
