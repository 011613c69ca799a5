#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace nimbo::platform {

// One running process as a snapshot shows it.
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string image_name;  // the executable's file name, UTF-8
};

// Running processes: snapshot, termination, and children whose exit code is awaited.
class Processes {
  public:
    virtual ~Processes() = default;
    // Starts `program` with `arguments`, inheriting the standard handles, the
    // environment and the working directory, and waits for it to end, however
    // long that takes. The exit code, or the error that kept the program from
    // starting or from being waited for.
    virtual std::expected<int, OsError> run_and_wait(const std::filesystem::path& program,
                                                     const std::vector<std::string>& arguments) = 0;
    // Every process running at this moment.
    virtual std::expected<std::vector<ProcessEntry>, OsError> snapshot() const = 0;
    // Ends the process at once, with `exit_code` where the system lets the
    // caller choose it. Fails when the process cannot be opened or ended.
    virtual std::expected<void, OsError> terminate(std::uint32_t pid, std::uint32_t exit_code) = 0;
};

}  // namespace nimbo::platform
