#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace nimbo::platform {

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
};

}  // namespace nimbo::platform
