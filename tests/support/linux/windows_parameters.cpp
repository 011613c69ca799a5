#include "support/windows_parameters.hpp"

#include "platform/linux/command_line.hpp"

namespace nimbo::testing {

std::vector<std::string> read_windows_parameters(std::string_view parameters) {
    return platform::linux_edition::split_windows_parameters(parameters);
}

}  // namespace nimbo::testing
