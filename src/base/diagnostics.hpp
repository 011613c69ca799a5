#pragma once
// The background services' single diagnostic lines. They go to the process's
// standard streams only, never to the launcher's log files.
#include <functional>
#include <string_view>

namespace nimbo::base {

// Receives one line, without its line feed.
using LineWriter = std::function<void(std::string_view line)>;

// Each writes the line and a line feed in one piece, so that lines of
// different threads never interleave.
void write_stdout_line(std::string_view line);
void write_stderr_line(std::string_view line);

// A broken invariant: writes `description` to standard error and ends the
// process at once, without unwinding.
[[noreturn]] void fail_fatally(std::string_view description);

}  // namespace nimbo::base
