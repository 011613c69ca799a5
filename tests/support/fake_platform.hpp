#pragma once
// Stand-ins for the platform concerns that would reach outside the test: the
// executable's location, the modal box, and the shell's folder, address and
// program openings. Everything else is this edition's real implementation.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "support/test_machine.hpp"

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

    // Set: the edition keeps the launcher's files there instead of beside the
    // executable, as an installed Linux launcher does.
    std::optional<std::filesystem::path> data_folder;
    std::expected<std::filesystem::path, platform::OsError> launcher_directory(
        const std::filesystem::path& executable_folder) const override {
        return data_folder ? *data_folder : executable_folder;
    }

    // The private work folder, made on demand; unset: refused, as a folder
    // open to other users is.
    std::optional<std::filesystem::path> work;
    std::expected<std::filesystem::path, platform::OsError> work_dir() const override {
        if (!work) {
            return std::unexpected(platform::OsError{1, "Operation not permitted"});
        }
        std::filesystem::create_directories(*work);
        return *work;
    }

    // Set: every file the program opens is handed through it, so a test can
    // make later reads or writes fail.
    std::function<std::unique_ptr<platform::OpenFile>(std::unique_ptr<platform::OpenFile>)>
        wrap_opened;
    std::expected<std::unique_ptr<platform::OpenFile>, platform::OsError> open_file(
        const std::filesystem::path& path, platform::FileOpening opening) const override {
        auto file = platform::open_own_file(path, opening);
        if (file && wrap_opened) {
            return wrap_opened(std::move(*file));
        }
        return file;
    }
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
    // Recorded as the others; answered from `retry_answers` in turn, then
    // with closing.
    bool ask_retry(std::string_view text, std::string_view caption) override {
        std::lock_guard lock(mutex_);
        shown_.push_back({std::string(text), std::string(caption)});
        if (retry_answers_.empty()) {
            return false;
        }
        const bool answer = retry_answers_.front();
        retry_answers_.erase(retry_answers_.begin());
        return answer;
    }
    void answer_retry_with(std::vector<bool> answers) {
        std::lock_guard lock(mutex_);
        retry_answers_ = std::move(answers);
    }
    std::vector<ShownBox> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<ShownBox> shown_;
    std::vector<bool> retry_answers_;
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

// Records folder openings and program openings without doing either; program
// starts are recorded and then really made by `starter`.
class RecordingShell final : public platform::Shell {
  public:
    explicit RecordingShell(platform::Shell& starter) : starter_(starter) {}

    std::vector<std::filesystem::path> opened_folders;
    std::expected<void, platform::OsError> open_folder(
        const std::filesystem::path& folder) override {
        opened_folders.push_back(folder);
        return {};
    }
    std::vector<std::filesystem::path> opened_files;
    std::expected<void, platform::OsError> open_file(const std::filesystem::path& file) override {
        opened_files.push_back(file);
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
    platform::Shell& starter_;
    mutable std::mutex mutex_;
    std::vector<StartedProgram> started_;
    std::vector<OpenedProgram> opened_programs_;
};

// The real parts of a FakePlatform, made by this edition's half.
struct EditionParts {
    std::string executable_name;  // the launcher's file name on this edition
    std::unique_ptr<platform::Shell> starter;
    std::unique_ptr<platform::Registry> registry;
    // The real process list, narrowed to the children of this test process so
    // that a test never ends processes it did not start.
    std::unique_ptr<platform::Processes> processes;
    std::unique_ptr<platform::LocalIpc> local_ipc;
    std::unique_ptr<platform::WindowsPaths> windows_paths;
    // Where the registry and the paths above find what a test writes.
    std::unique_ptr<TestMachine> machine;
};

// The parts for a launcher whose folder is `launcher_dir`; whatever they keep
// on disk lives below it.
EditionParts make_edition_parts(const std::filesystem::path& launcher_dir);

// A System whose executable lies in `launcher_dir` and whose registry and
// Windows paths are the test's own (see TestMachine).
struct FakePlatform {
    explicit FakePlatform(const std::filesystem::path& launcher_dir)
        : parts(make_edition_parts(launcher_dir)) {
        files.executable = launcher_dir / parts.executable_name;
        files.temp = launcher_dir / "tmp";
        files.work = launcher_dir / "work";
    }
    EditionParts parts;
    FakeFiles files;
    RecordingMessageBox message_box;
    RecordingShell shell{*parts.starter};
    platform::Registry& registry = *parts.registry;
    platform::Processes& processes = *parts.processes;
    platform::LocalIpc& local_ipc = *parts.local_ipc;
    platform::WindowsPaths& windows_paths = *parts.windows_paths;
    TestMachine& machine = *parts.machine;
    platform::System system{files,     message_box, shell,        registry,
                            processes, local_ipc,   windows_paths};
};

}  // namespace nimbo::testing
