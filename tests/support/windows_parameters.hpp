#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::testing {

// `parameters` (a Windows command line without the program, UTF-8) split
// the way a Windows program reads its arguments on this edition: by
// CommandLineToArgvW on Windows, by the launcher's own reader on Linux,
// which hands such lines to Wine.
std::vector<std::string> read_windows_parameters(std::string_view parameters);

}  // namespace nimbo::testing
