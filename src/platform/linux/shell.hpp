#pragma once
#include "platform/shell.hpp"

namespace nimbo::platform::linux_edition {

class LinuxShell final : public Shell {
public:
    std::expected<void, OsError> open_folder(const std::filesystem::path& folder) override;
};

}  // namespace nimbo::platform::linux_edition
