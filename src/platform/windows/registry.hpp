#pragma once
#include "platform/registry.hpp"

namespace nimbo::platform::windows_edition {

// The system's registry in its 64-bit view, whatever the process's own.
class Win32Registry final : public Registry {
  public:
    std::expected<std::unique_ptr<RegistryKey>, RegistryError> open_key(
        RegistryRoot root, std::u16string_view path) const override;
};

}  // namespace nimbo::platform::windows_edition
