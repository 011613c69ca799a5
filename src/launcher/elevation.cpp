#include "launcher/elevation.hpp"

namespace nimbo::launcher {

std::expected<void, std::string> shell_execute_elevated(
    platform::Shell& shell, const std::filesystem::path& program,
    const std::optional<std::filesystem::path>& working_directory) {
    auto started = shell.start_program(program, working_directory, /*elevated=*/true);
    if (!started) {
        return std::unexpected("ShellExecuteW failed: code " +
                               std::to_string(started.error().code));
    }
    return {};
}

std::expected<void, std::string> relaunch_as_admin(platform::System& system) {
    auto executable = system.files.executable_path();
    if (!executable) {
        return std::unexpected(executable.error().text());
    }
    return shell_execute_elevated(system.shell, *executable, std::nullopt);
}

}  // namespace nimbo::launcher
