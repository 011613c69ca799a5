#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::platform::linux_edition {

// Splits a Windows command-line text into arguments the way Windows programs
// read their parameters: white space separates, double quotes group, "\""
// is a quote, backslashes count only before a quote, "" inside quotes is a quote.
std::vector<std::string> split_windows_parameters(std::string_view parameters);

}  // namespace nimbo::platform::linux_edition
