#pragma once
#include "platform/processes.hpp"

namespace nimbo::platform::linux_edition {

// Processes of /proc; the image name is the kernel's command name (at most 15
// bytes; Wine sets it to the Windows program's file name). Termination is
// SIGKILL, whose exit status the caller cannot choose.
class LinuxProcesses : public Processes {
  public:
    std::expected<std::vector<ProcessEntry>, OsError> snapshot() const override;
    std::expected<void, OsError> terminate(std::uint32_t pid, std::uint32_t exit_code) override;
    // A Windows program (a PE file) runs through `wine`; anything else directly.
    // A child killed by a signal counts as exit code 128 + the signal number.
    std::expected<int, OsError> run_and_wait(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments) override;
};

}  // namespace nimbo::platform::linux_edition
