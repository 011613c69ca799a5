#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace nimbo::platform {

OsError os_error_from_errno(int code) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return OsError{code, message};
}

OsError last_os_error() {
    return os_error_from_errno(errno);
}

// Every category the standard library reports in here holds errno values.
OsError os_error_from(const std::error_code& error) {
    return os_error_from_errno(error.value());
}

}  // namespace nimbo::platform
