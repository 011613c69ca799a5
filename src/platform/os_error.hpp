#pragma once
#include <string>
#include <system_error>

#include "base/os_error_text.hpp"

namespace nimbo::platform {

// An operating-system failure: the system's own message and its numeric code.
struct OsError {
    int code = 0;
    std::string message;

    // "<message> (os error <code>)", the form every log line and rejection uses.
    std::string text() const { return base::os_error_text(message, code); }
};

// The error for errno value `code`, with the system's description of it.
OsError os_error_from_errno(int code);
// The error for the current errno.
OsError last_os_error();
// The error a standard library call reported, with the system's description
// of it (the C library's for errno values, the system's own otherwise).
OsError os_error_from(const std::error_code& error);

}  // namespace nimbo::platform
