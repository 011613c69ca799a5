#pragma once
#include "platform/processes.hpp"

namespace nimbo::platform::linux_edition {

class LinuxProcesses final : public Processes {};

}  // namespace nimbo::platform::linux_edition
