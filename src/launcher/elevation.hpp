#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/window_tray.hpp"
#include "platform/system.hpp"

namespace nimbo::launcher {

// Starts `program` elevated, without arguments and without waiting for it, in
// `working_directory` (the shell's default when absent). A refusal is
// "ShellExecuteW failed: code " and the shell's value.
std::expected<void, std::string> shell_execute_elevated(
    platform::Shell& shell, const std::filesystem::path& program,
    const std::optional<std::filesystem::path>& working_directory);

// Starts the launcher again elevated, then asks the host to exit with code 0.
// When the start fails, this instance carries on and the failure text is the error.
std::expected<void, std::string> relaunch_as_admin(platform::System& system, lib::Application& app);

}  // namespace nimbo::launcher
