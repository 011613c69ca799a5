#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::platform::windows_edition {

// `argument` as one argument of a Windows command line, so that
// CommandLineToArgvW and the C runtime give it back unchanged: quoted when it
// is empty or holds white space or a quote; a quote is escaped with a
// backslash, and backslashes are doubled where a quote follows them.
std::wstring quote_argument(std::wstring_view argument);

// The command line that starts `program` with `arguments` (UTF-8). The
// program's name is always quoted; Windows reads it without escapes.
std::wstring command_line(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments);

}  // namespace nimbo::platform::windows_edition
