/*
 * Builds each line whole in memory and flushes it at once, so that even the last line before an
 * abort gets out.
 */
#include "base/diagnostics.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace nimbo::base {
namespace {

void write_line(std::FILE* stream, std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

void write_stdout_line(std::string_view line) {
    write_line(stdout, line);
}

void write_stderr_line(std::string_view line) {
    write_line(stderr, line);
}

void fail_fatally(std::string_view description) {
    // Whether abort flushes open streams is left to the implementation, so the line is flushed
    // first.
    write_line(stderr, description);
    std::abort();
}

}  // namespace nimbo::base
