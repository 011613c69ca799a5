#pragma once
// The machine the tests run on and its real tools (/bin/sh, zip, 7z, python3,
// minisign). On Linux the tests are that machine's own programs; the Windows
// edition's tests run under Wine and still reach the same tools, which see
// the test's files under their Unix paths.
#include <filesystem>
#include <string>

namespace nimbo::testing {

// Where the host's tools find `path` (absolute, UTF-8).
std::string host_path(const std::filesystem::path& path);

// Runs `command` with the host's /bin/sh and waits for it; its exit status.
// Throws when the shell cannot be started.
int run_host_shell(const std::string& command);

// Single-quotes `text` for /bin/sh.
std::string shell_quote(const std::string& text);
// The host path of `path`, single-quoted for /bin/sh.
std::string shell_path(const std::filesystem::path& path);
// Runs `command` with the host's /bin/sh; throws when it does not exit with 0.
void run_shell(const std::string& command);

}  // namespace nimbo::testing
