#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

#include "platform/windows/win32_error.hpp"

namespace nimbo::platform {

OsError os_error_from_errno(int code) {
    char buffer[256] = {};
    if (strerror_s(buffer, sizeof buffer, code) != 0) {
        return OsError{code, "Unknown error"};
    }
    return OsError{code, buffer};
}

OsError last_os_error() {
    return os_error_from_errno(errno);
}

OsError os_error_from(const std::error_code& error) {
    if (error.category() == std::system_category()) {
        return windows_edition::win32_error(static_cast<unsigned long>(error.value()));
    }
    return os_error_from_errno(error.value());
}

}  // namespace nimbo::platform
