#pragma once
#include <expected>
#include <filesystem>

#include "platform/os_error.hpp"

namespace nimbo::platform {

// Where the program lives and where temporary files go.
class Files {
  public:
    virtual ~Files() = default;
    virtual std::expected<std::filesystem::path, OsError> executable_path() const = 0;
    virtual std::filesystem::path temp_dir() const = 0;
    // The folder that holds the launcher's own files (the client folder "mp"
    // and the log files), given the folder of its executable. That folder
    // itself unless the edition keeps them elsewhere.
    virtual std::expected<std::filesystem::path, OsError> launcher_directory(
        const std::filesystem::path& executable_folder) const {
        return executable_folder;
    }
};

}  // namespace nimbo::platform
