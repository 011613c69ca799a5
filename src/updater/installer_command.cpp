#include "updater/installer_command.hpp"

#include "base/utf8_path.hpp"

namespace nimbo::updater {
namespace {

std::string join(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += argument;
    }
    return line;
}

std::vector<std::string> executable_mode_arguments(InstallMode mode) {
    switch (mode) {
        case InstallMode::quiet:
            return {"/S", "/R"};
        case InstallMode::passive:
            return {"/P", "/R"};
        case InstallMode::basic_ui:
            return {};
    }
    return {};
}

std::string msi_mode_argument(InstallMode mode) {
    switch (mode) {
        case InstallMode::quiet:
            return "/quiet";
        case InstallMode::passive:
            return "/passive";
        case InstallMode::basic_ui:
            return "/qb+";
    }
    return "/quiet";
}

// A property value in double quotes: msiexec reads "" inside as one quote.
std::string msi_property(std::string_view name, std::string_view value) {
    std::string text = std::string(name) + "=\"";
    for (char c : value) {
        text += c;
        if (c == '"') {
            text += '"';
        }
    }
    return text + "\"";
}

}  // namespace

std::string quote_argument(std::string_view argument) {
    // White space and a quote are what a Windows program's reader splits and
    // unquotes at; "/" keeps an argument from reading as the installer's own
    // switch.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"/") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

InstallerCommand installer_command(InstallerKind kind, const std::filesystem::path& installer,
                                   const InstallerOptions& options) {
    std::vector<std::string> own;
    for (const auto& argument : options.launcher_arguments) {
        own.push_back(quote_argument(argument));
    }
    if (kind == InstallerKind::executable) {
        auto arguments = executable_mode_arguments(options.mode);
        arguments.push_back("/UPDATE");
        arguments.push_back("/ARGS");
        arguments.insert(arguments.end(), own.begin(), own.end());
        arguments.insert(arguments.end(), options.extra_arguments.begin(),
                         options.extra_arguments.end());
        return {installer, join(arguments)};
    }
    std::string msiexec = "msiexec.exe";
    if (options.system_root) {
        std::string root = *options.system_root;
        while (root.ends_with('\\') || root.ends_with('/')) {
            root.pop_back();
        }
        msiexec = root + "\\System32\\msiexec.exe";
    }
    // The package path is quoted too: a temporary folder under a user name
    // with a space would otherwise split it in two.
    std::vector<std::string> arguments{"/i", quote_argument(base::path_utf8(installer)),
                                       msi_mode_argument(options.mode), "/promptrestart"};
    arguments.insert(arguments.end(), options.extra_arguments.begin(),
                     options.extra_arguments.end());
    arguments.push_back("AUTOLAUNCHAPP=True");
    arguments.push_back(msi_property("LAUNCHAPPARGS", join(own)));
    return {base::utf8_path(msiexec), join(arguments)};
}

}  // namespace nimbo::updater
