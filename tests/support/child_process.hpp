#pragma once
// Real child processes with a chosen command name, for tests that look for
// or end processes by name.
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace nimbo::testing {

// A copy of /bin/sleep named `name` in `folder`, started and left sleeping.
// Ended and reaped with the object unless reaped earlier.
class SleepingProcess {
  public:
    SleepingProcess(const std::filesystem::path& folder, const std::string& name);
    ~SleepingProcess();
    SleepingProcess(const SleepingProcess&) = delete;
    SleepingProcess& operator=(const SleepingProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Whether it is still running (not ended, not a zombie).
    bool running() const;
    // Waits for its end; the signal that ended it, or 0.
    int wait_for_signal();

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Writes an executable shell script.
void write_script(const std::filesystem::path& path, const std::string& body);

// Waits up to ten seconds for `path` to exist.
bool wait_for_file(const std::filesystem::path& path);

}  // namespace nimbo::testing
