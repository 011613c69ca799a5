#include "support/host_tools.hpp"

#include <stdexcept>

namespace nimbo::testing {

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string shell_path(const std::filesystem::path& path) {
    return shell_quote(host_path(path));
}

void run_shell(const std::string& command) {
    if (const int status = run_host_shell(command); status != 0) {
        throw std::runtime_error("command failed with status " + std::to_string(status) + ": " +
                                 command);
    }
}

}  // namespace nimbo::testing
