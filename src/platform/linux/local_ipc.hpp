#pragma once
#include "platform/local_ipc.hpp"

namespace nimbo::platform::linux_edition {

class LinuxLocalIpc final : public LocalIpc {};

}  // namespace nimbo::platform::linux_edition
