#include "support/host_tools.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/utf8_path.hpp"

extern char** environ;

namespace nimbo::testing {

std::string host_path(const std::filesystem::path& path) {
    return base::path_utf8(std::filesystem::absolute(path));
}

int run_host_shell(const std::string& command) {
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t child = 0;
    if (const int error = posix_spawn(&child, "/bin/sh", nullptr, nullptr,
                                      const_cast<char* const*>(argv), environ)) {
        throw std::runtime_error(std::string("cannot start /bin/sh: ") + std::strerror(error));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for /bin/sh");
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace nimbo::testing
