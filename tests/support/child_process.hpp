#pragma once
// Real child processes: one with a chosen image name that sleeps until it is
// ended, for tests that look for or end processes by name, and programs that
// record how they were started.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nimbo::testing {

// A sleeping program copied to `folder`/`name` and started, so that the
// system lists it under that name. Ended and waited for with the object
// unless it ended earlier.
class SleepingProcess {
  public:
    SleepingProcess(const std::filesystem::path& folder, const std::string& name);
    ~SleepingProcess();
    SleepingProcess(const SleepingProcess&) = delete;
    SleepingProcess& operator=(const SleepingProcess&) = delete;

    std::uint32_t pid() const;
    // Whether it is still running.
    bool running() const;
    // Waits for its end; its exit status, where a Linux process ended by a
    // signal counts 128 + the signal.
    int wait_for_exit();

  private:
    struct Child;
    std::unique_ptr<Child> child_;
};

// The exit status of a process ended by Processes::terminate(pid, 1): the
// code itself where the system lets the caller choose it.
extern const int terminated_exit_status;

// How a recording program was started.
struct RecordedStart {
    std::filesystem::path working_directory;
    std::vector<std::string> arguments;  // UTF-8, without the program
};

// Places a program at `path` that, each time it starts, records its working
// folder and arguments in "<path>.ran" and then exits with `exit_code`.
void write_recording_program(const std::filesystem::path& path, int exit_code = 0);

// What the recording program at `path` recorded, waiting up to ten seconds
// for it; nothing if it never ran.
std::optional<RecordedStart> wait_for_recorded_start(const std::filesystem::path& path);

// A file at `path` that the system refuses to start as a program.
void write_unstartable_program(const std::filesystem::path& path);

// Waits up to ten seconds for `path` to exist.
bool wait_for_file(const std::filesystem::path& path);

}  // namespace nimbo::testing
