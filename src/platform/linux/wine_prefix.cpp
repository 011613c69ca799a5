#include "platform/linux/wine_prefix.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/environment.hpp"

namespace nimbo::platform::linux_edition {

std::filesystem::path wine_prefix() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
        return prefix;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".wine";
    }
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        return std::filesystem::path(user->pw_dir) / ".wine";
    }
    return ".wine";
}

WineTarget wine_target(const WineSelection* selection) {
    if (selection != nullptr) {
        if (auto selected = selection->selected()) {
            return {selected->path, selected->wine, selected->flatpak_app};
        }
    }
    return {wine_prefix(), {environment_value("WINE").value_or("wine"), {}, {}}};
}

namespace {

std::vector<std::string> wine_command_line(const WineTarget& target, const std::string& program,
                                           const std::vector<std::string>& arguments) {
    std::vector<std::string> command{target.wine.program};
    command.insert(command.end(), target.wine.arguments.begin(), target.wine.arguments.end());
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<std::string> wine_environment(const WineTarget& target) {
    std::vector<std::string> environment = target.wine.environment;
    environment.push_back("WINEPREFIX=" + target.prefix.string());
    return environment;
}

}  // namespace

std::expected<WineStart, OsError> wine_start(const WineTarget& target, const std::string& program,
                                             const std::vector<std::string>& arguments) {
    // Its Wine, its prefix and the programs in it are the sandbox's: run here,
    // they would run outside it.
    if (!target.flatpak_app.empty()) {
        return std::unexpected(os_error_from_errno(EACCES));
    }
    return WineStart{wine_command_line(target, program, arguments), wine_environment(target)};
}

}  // namespace nimbo::platform::linux_edition
