#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/system.hpp"

namespace nimbo::launcher {

// Starts `program` elevated, without arguments and without waiting for it, in
// `working_directory` (the shell's default when absent). A refusal is
// "ShellExecuteW failed: code " and the shell's value.
std::expected<void, std::string> shell_execute_elevated(
    platform::Shell& shell, const std::filesystem::path& program,
    const std::optional<std::filesystem::path>& working_directory);

// Starts the launcher again elevated. On success the caller ends this
// instance; when the start fails, it carries on and the failure text is the error.
std::expected<void, std::string> relaunch_as_admin(platform::System& system);

}  // namespace nimbo::launcher
