#pragma once
// How an uninstall entry of the multiplayer client names its folder. All
// paths here are Windows path text.
#include <optional>
#include <string>
#include <string_view>

namespace nimbo::launcher {

// "RAGE Multiplayer" in any letter case, nothing more and nothing less.
bool is_rage_display_name(std::string_view display_name);

// InstallLocation, trimmed and without surrounding quotes.
std::optional<std::string> install_location_candidate(std::string_view install_location);

// The folder of the program an UninstallString runs.
std::optional<std::string> uninstall_string_candidate(std::string_view uninstall_string);

// The folder of a DisplayIcon's file, with any ",<index>" dropped.
std::optional<std::string> display_icon_candidate(std::string_view display_icon);

}  // namespace nimbo::launcher
