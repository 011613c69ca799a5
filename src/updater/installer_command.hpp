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

// `argument` as one argument of a Windows command line, so that
// CommandLineToArgvW and the C runtime give it back unchanged: quoted when it
// is empty or holds white space (space, tab, line feed, vertical tab), a
// quote or "/"; inside the quotes a quote is escaped with a backslash and the
// backslashes before a quote (or the closing one) are doubled.
std::string quote_argument(std::string_view argument);

// For an executable installer or an MSI package; a Debian package is opened,
// not started with arguments.
InstallerCommand installer_command(InstallerKind kind, const std::filesystem::path& installer,
                                   const InstallerOptions& options);

}  // namespace nimbo::updater
