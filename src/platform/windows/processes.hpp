#pragma once
#include "platform/processes.hpp"

namespace nimbo::platform::windows_edition {

// Processes of a Toolhelp32 snapshot, ended with TerminateProcess, started
// with CreateProcessW.
class Win32Processes : public Processes {
  public:
    std::expected<std::vector<ProcessEntry>, OsError> snapshot() const override;
    std::expected<void, OsError> terminate(std::uint32_t pid, std::uint32_t exit_code) override;
    // The child gets this process's standard handles and no other handle.
    std::expected<int, OsError> run_and_wait(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments) override;
};

}  // namespace nimbo::platform::windows_edition
