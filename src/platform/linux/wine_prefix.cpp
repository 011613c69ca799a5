#include "platform/linux/wine_prefix.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace nimbo::platform::linux_edition {

std::filesystem::path wine_prefix() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
        return prefix;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".wine";
    }
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        return std::filesystem::path(user->pw_dir) / ".wine";
    }
    return ".wine";
}

}  // namespace nimbo::platform::linux_edition
