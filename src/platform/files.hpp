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
};

}  // namespace nimbo::platform
