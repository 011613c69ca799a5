#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/payload.hpp"

namespace nimbo::updater {

// How much of its interface the installer shows.
enum class InstallMode { quiet, passive, basic_ui };

// What the shell starts: a program and its parameters as one command-line text.
struct InstallerCommand {
    std::filesystem::path program;
    std::string parameters;
};

struct InstallerOptions {
    InstallMode mode = InstallMode::quiet;
    std::vector<std::string> launcher_arguments;  // without the program path
    std::vector<std::string> extra_arguments;
    std::optional<std::string> system_root;  // the SYSTEMROOT environment variable
};

// Quotes one argument by the usual Windows rules when it is empty or holds a
// space, a tab or "/"; leaves it unchanged otherwise.
std::string quote_argument(std::string_view argument);

// For an executable installer or an MSI package; a Debian package is opened,
// not started with arguments.
InstallerCommand installer_command(InstallerKind kind, const std::filesystem::path& installer,
                                   const InstallerOptions& options);

}  // namespace nimbo::updater
