#pragma once
#include "platform/files.hpp"

namespace nimbo::platform::linux_edition {

class LinuxFiles final : public Files {
  public:
    std::expected<std::filesystem::path, OsError> executable_path() const override;
    std::filesystem::path temp_dir() const override;
};

}  // namespace nimbo::platform::linux_edition
