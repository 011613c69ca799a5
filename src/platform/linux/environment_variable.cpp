#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/environment.hpp"

namespace nimbo::platform {

std::optional<std::string> environment_variable(const char* name) {
    if (const char* value = std::getenv(name)) {
        return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return std::filesystem::path(home);
    }
    if (const passwd* user = getpwuid(getuid());
        user != nullptr && user->pw_dir != nullptr && *user->pw_dir == '/') {
        return std::filesystem::path(user->pw_dir);
    }
    return std::nullopt;
}

}  // namespace nimbo::platform
