#include "platform/linux/shell.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/linux/command_line.hpp"
#include "platform/linux/spawn.hpp"

namespace nimbo::platform::linux_edition {
namespace {

// ShellExecuteW's failure values.
constexpr int out_of_resources = 0;
constexpr int file_not_found = 2;
constexpr int path_not_found = 3;
constexpr int access_denied = 5;
constexpr int out_of_memory = 8;
constexpr int bad_format = 11;
constexpr int no_association = 31;

bool is_windows_program(const std::filesystem::path& program) {
    std::ifstream file(program, std::ios::binary);
    char magic[2] = {};
    return file.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

int shell_code_of(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return file_not_found;
        case EACCES:
        case EPERM:
            return access_denied;
        case ENOEXEC:
            return bad_format;
        case ENOMEM:
        case EAGAIN:
            return out_of_memory;
        default:
            return out_of_resources;
    }
}

}  // namespace

std::expected<void, OsError> LinuxShell::open_folder(const std::filesystem::path& folder) {
    return spawn_detached({"xdg-open", folder.string()});
}

std::expected<void, OsError> LinuxShell::open_file(const std::filesystem::path& file) {
    // xdg-open starts its handler and forgets it, so a missing file would be
    // reported, if at all, by that handler's window: say so here instead.
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return std::unexpected(os_error_from_errno(error ? error.value() : ENOENT));
    }
    // An absolute path, which xdg-open cannot mistake for an option.
    return spawn_detached({"xdg-open", std::filesystem::absolute(file, error).string()});
}

std::expected<void, OsError> LinuxShell::open_url(const std::string& url) {
    return spawn_detached({"xdg-open", url});
}

std::expected<void, ShellStartError> LinuxShell::start_program(
    const std::filesystem::path& program,
    const std::optional<std::filesystem::path>& working_directory, bool) {
    std::error_code error;
    if (working_directory && !std::filesystem::is_directory(*working_directory, error)) {
        return std::unexpected(ShellStartError{path_not_found});
    }
    if (!std::filesystem::is_regular_file(program, error)) {
        return std::unexpected(ShellStartError{file_not_found});
    }
    // An absolute path, so that a bare file name is never looked up in PATH.
    const std::string absolute = std::filesystem::absolute(program, error).string();
    const std::string directory = working_directory ? working_directory->string() : std::string();
    if (is_windows_program(program)) {
        const auto start = wine_start(target(), absolute);
        if (!start) {
            return std::unexpected(ShellStartError{access_denied});
        }
        auto started = spawn_detached(start->command, directory, start->environment);
        if (!started) {
            return std::unexpected(ShellStartError{started.error().code == ENOENT
                                                       ? no_association
                                                       : shell_code_of(started.error().code)});
        }
        return {};
    }
    auto started = spawn_detached({absolute}, directory);
    if (!started) {
        return std::unexpected(ShellStartError{shell_code_of(started.error().code)});
    }
    return {};
}

std::expected<void, OsError> LinuxShell::open_program(const std::filesystem::path& program,
                                                      const std::string& parameters) {
    auto arguments = split_windows_parameters(parameters);
    if (is_windows_program(program)) {
        const auto start = wine_start(target(), program.string(), arguments);
        if (!start) {
            return std::unexpected(start.error());
        }
        return spawn_detached(start->command, program.parent_path().string(), start->environment);
    }
    arguments.insert(arguments.begin(), program.string());
    return spawn_detached(arguments, program.parent_path().string());
}

}  // namespace nimbo::platform::linux_edition
