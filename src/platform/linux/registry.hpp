#pragma once
#include "platform/registry.hpp"

namespace nimbo::platform::linux_edition {

class LinuxRegistry final : public Registry {};

}  // namespace nimbo::platform::linux_edition
