#pragma once
#include <string>
#include <string_view>

namespace nimbo::base {

// "<message> (os error <code>)": how every log line and rejection shows an
// operating-system failure.
std::string os_error_text(std::string_view message, long long code);

}  // namespace nimbo::base
