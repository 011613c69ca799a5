#pragma once
#include "platform/os_error.hpp"

namespace nimbo::platform::windows_edition {

// The error for Win32 error `code`, with the system's message for it.
OsError win32_error(unsigned long code);
// The error GetLastError reports now.
OsError last_win32_error();

}  // namespace nimbo::platform::windows_edition
