#pragma once
#include "platform/processes.hpp"

namespace nimbo::platform::linux_edition {

class LinuxProcesses final : public Processes {
  public:
    // A Windows program (a PE file) runs through `wine`; anything else directly.
    // A child killed by a signal counts as exit code 128 + the signal number.
    std::expected<int, OsError> run_and_wait(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments) override;
};

}  // namespace nimbo::platform::linux_edition
