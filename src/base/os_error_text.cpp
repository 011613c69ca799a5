/*
 * Appends the error number to its message, as in "Access is denied. (os error 5)".
 */
#include "base/os_error_text.hpp"

namespace nimbo::base {

std::string os_error_text(std::string_view message, long long code) {
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace nimbo::base
