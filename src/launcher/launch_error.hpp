#pragma once
// The failures of the client installation and the game launch. Each variant
// selects one numbered text; what it carries is for diagnosis in a debugger
// only and is never written or shown.
#include <string>
#include <variant>

#include "platform/os_error.hpp"

namespace nimbo::launcher {

namespace launch_errors {
struct StorageDirFailed {
    platform::OsError error;
};
struct StorageWriteFailed {
    platform::OsError error;
};
struct UpdaterStartFailed {
    std::string detail;
};
struct DownloadFailed {
    std::string detail;
};
struct ExtractFailed {
    std::string detail;
};
struct InstallNotFound {};
struct RuntimeInstallerMissing {};
struct RuntimeInstallerStartFailed {
    platform::OsError error;
};
struct RuntimeInstallerFailed {};
}  // namespace launch_errors

using LaunchError =
    std::variant<launch_errors::StorageDirFailed, launch_errors::StorageWriteFailed,
                 launch_errors::UpdaterStartFailed, launch_errors::DownloadFailed,
                 launch_errors::ExtractFailed, launch_errors::InstallNotFound,
                 launch_errors::RuntimeInstallerMissing, launch_errors::RuntimeInstallerStartFailed,
                 launch_errors::RuntimeInstallerFailed>;

int launch_error_code(const LaunchError& error);

// "Помилка #<code>. Зверніться до розробника!"
std::string launch_error_text(const LaunchError& error);

}  // namespace nimbo::launcher
