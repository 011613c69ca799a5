#pragma once
#include "platform/windows_path.hpp"

namespace nimbo::platform::windows_edition {

// On Windows a Windows path names itself: an absolute path (drive or UNC) is
// the place, as written.
class Win32WindowsPaths final : public WindowsPaths {
  public:
    std::optional<std::filesystem::path> to_native(std::string_view path) const override;
};

}  // namespace nimbo::platform::windows_edition
