#include "platform/linux/shell.hpp"

#include "platform/linux/spawn.hpp"

namespace nimbo::platform::linux_edition {

std::expected<void, OsError> LinuxShell::open_folder(const std::filesystem::path& folder) {
    return spawn_detached({"xdg-open", folder.string()});
}

}  // namespace nimbo::platform::linux_edition
