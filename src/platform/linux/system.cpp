#include "platform/system.hpp"

#include "platform/linux/files.hpp"
#include "platform/linux/message_box.hpp"
#include "platform/linux/shell.hpp"

namespace nimbo::platform {

System& system_platform() {
    static linux_edition::LinuxFiles files;
    static linux_edition::GtkMessageBox message_box;
    static linux_edition::LinuxShell shell;
    static System system{files, message_box, shell};
    return system;
}

}  // namespace nimbo::platform
