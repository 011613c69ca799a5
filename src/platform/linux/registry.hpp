#pragma once
#include <filesystem>
#include <optional>

#include "platform/registry.hpp"

namespace nimbo::platform::linux_edition {

// The registry of a Wine prefix, read from its files: HKEY_LOCAL_MACHINE is
// system.reg, HKEY_CURRENT_USER is user.reg. Every open_key reads the file
// anew; an open key keeps what it read.
class LinuxRegistry final : public Registry {
  public:
    // Reads the prefix of the environment, looked up at every open.
    LinuxRegistry() = default;
    explicit LinuxRegistry(std::filesystem::path prefix) : prefix_(std::move(prefix)) {}

    std::expected<std::unique_ptr<RegistryKey>, RegistryError> open_key(
        RegistryRoot root, std::u16string_view path) const override;

  private:
    std::optional<std::filesystem::path> prefix_;
};

}  // namespace nimbo::platform::linux_edition
