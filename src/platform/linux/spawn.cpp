#include "platform/linux/spawn.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace nimbo::platform::linux_edition {

std::expected<void, OsError> spawn_detached(const std::vector<std::string>& argv,
                                            const std::string& working_directory) {
    if (argv.empty()) {
        return std::unexpected(os_error_from_errno(EINVAL));
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!working_directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    }
    pid_t pid = 0;
    int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        return std::unexpected(os_error_from_errno(result));
    }
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return {};
}

}  // namespace nimbo::platform::linux_edition
