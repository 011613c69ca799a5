#pragma once
#include <expected>
#include <filesystem>

#include "platform/os_error.hpp"

namespace nimbo::platform {

// Starting things the way the desktop's shell does, without waiting for them.
class Shell {
public:
    virtual ~Shell() = default;
    // Shows the folder in the desktop's file manager.
    virtual std::expected<void, OsError> open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace nimbo::platform
