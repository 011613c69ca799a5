#pragma once
// Stand-ins for the platform concerns that would reach outside the test: the
// executable's location and the modal box. Everything else is real.
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/local_ipc.hpp"
#include "platform/linux/processes.hpp"
#include "platform/linux/registry.hpp"
#include "platform/linux/shell.hpp"
#include "platform/linux/windows_paths.hpp"
#include "platform/system.hpp"

namespace nimbo::testing {

class FakeFiles final : public platform::Files {
  public:
    std::optional<std::filesystem::path> executable;  // unset: the lookup fails
    std::filesystem::path temp;

    std::expected<std::filesystem::path, platform::OsError> executable_path() const override {
        if (!executable) {
            return std::unexpected(platform::OsError{2, "No such file or directory"});
        }
        return *executable;
    }
    std::filesystem::path temp_dir() const override { return temp; }
};

struct ShownBox {
    std::string text;
    std::string caption;
};

class RecordingMessageBox final : public platform::ErrorBox {
  public:
    void show_error(std::string_view text, std::string_view caption) override {
        std::lock_guard lock(mutex_);
        shown_.push_back({std::string(text), std::string(caption)});
    }
    std::vector<ShownBox> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<ShownBox> shown_;
};

struct StartedProgram {
    std::filesystem::path program;
    std::optional<std::filesystem::path> working_directory;
    bool elevated = false;
};

// A program opened with parameters; recorded only, never started.
struct OpenedProgram {
    std::filesystem::path program;
    std::string parameters;
};

// Records folder openings and program openings without doing either; program starts are
// recorded and then really made by the Linux shell.
class RecordingShell final : public platform::Shell {
  public:
    RecordingShell() = default;
    explicit RecordingShell(platform::linux_edition::LinuxShell starter)
        : starter_(std::move(starter)) {}

    std::vector<std::filesystem::path> opened;
    std::expected<void, platform::OsError> open_folder(
        const std::filesystem::path& folder) override {
        opened.push_back(folder);
        return {};
    }
    std::vector<std::string> opened_urls;
    std::expected<void, platform::OsError> open_url(const std::string& url) override {
        opened_urls.push_back(url);
        return {};
    }
    std::expected<void, platform::ShellStartError> start_program(
        const std::filesystem::path& program,
        const std::optional<std::filesystem::path>& working_directory, bool elevated) override {
        {
            std::lock_guard lock(mutex_);
            started_.push_back({program, working_directory, elevated});
        }
        return starter_.start_program(program, working_directory, elevated);
    }
    std::expected<void, platform::OsError> open_program(const std::filesystem::path& program,
                                                        const std::string& parameters) override {
        std::lock_guard lock(mutex_);
        opened_programs_.push_back({program, parameters});
        return {};
    }
    std::vector<OpenedProgram> opened_programs() const {
        std::lock_guard lock(mutex_);
        return opened_programs_;
    }
    std::vector<StartedProgram> started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    platform::linux_edition::LinuxShell starter_;
    mutable std::mutex mutex_;
    std::vector<StartedProgram> started_;
    std::vector<OpenedProgram> opened_programs_;
};

// The real process list, narrowed to the children of this test process so
// that a test never ends processes it did not start.
class ChildProcesses final : public platform::linux_edition::LinuxProcesses {
  public:
    std::expected<std::vector<platform::ProcessEntry>, platform::OsError> snapshot()
        const override {
        auto all = LinuxProcesses::snapshot();
        if (!all) {
            return all;
        }
        std::erase_if(*all, [](const auto& process) { return parent_of(process.pid) != getpid(); });
        return all;
    }

  private:
    static pid_t parent_of(std::uint32_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto end_of_name = line.rfind(')');
        if (end_of_name == std::string::npos) {
            return -1;
        }
        std::istringstream fields(line.substr(end_of_name + 1));
        std::string state;
        pid_t parent = -1;
        fields >> state >> parent;
        return parent;
    }
};

// A System whose executable is `launcher_dir`/nimbo-launcher and whose Wine
// prefix (registry files, drives) is `launcher_dir`/prefix.
struct FakePlatform {
    explicit FakePlatform(const std::filesystem::path& launcher_dir)
        : prefix(launcher_dir / "prefix"),
          shell(platform::linux_edition::LinuxShell("wine", prefix)),
          registry(prefix),
          windows_paths(prefix) {
        files.executable = launcher_dir / "nimbo-launcher";
        files.temp = launcher_dir / "tmp";
    }
    std::filesystem::path prefix;
    FakeFiles files;
    RecordingMessageBox message_box;
    RecordingShell shell;
    platform::linux_edition::LinuxRegistry registry;
    ChildProcesses processes;
    platform::linux_edition::LinuxLocalIpc local_ipc;
    platform::linux_edition::LinuxWindowsPaths windows_paths;
    platform::System system{files,     message_box, shell,        registry,
                            processes, local_ipc,   windows_paths};
};

}  // namespace nimbo::testing
