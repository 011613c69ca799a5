#pragma once
#include <cstdlib>
#include <optional>
#include <string>

namespace nimbo::platform::linux_edition {

// An environment variable's value; an empty one counts as unset, as the
// base-directory rules ask.
inline std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace nimbo::platform::linux_edition
