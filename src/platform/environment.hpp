#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace nimbo::platform {

// The process environment's variable `name` as UTF-8; nullopt when it is not
// set (an empty value is returned as it is).
std::optional<std::string> environment_variable(const char* name);

// This user's home folder, absolute: $HOME, else the user database's entry
// (Linux); %USERPROFILE% (Windows). Nothing when none is known.
std::optional<std::filesystem::path> home_folder();

}  // namespace nimbo::platform
