#pragma once
// Stand-ins for the platform concerns that would reach outside the test: the
// executable's location and the modal box. Everything else is real.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/local_ipc.hpp"
#include "platform/linux/processes.hpp"
#include "platform/linux/registry.hpp"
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

class RecordingMessageBox final : public platform::MessageBox {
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

class RecordingShell final : public platform::Shell {
  public:
    std::vector<std::filesystem::path> opened;
    std::expected<void, platform::OsError> open_folder(
        const std::filesystem::path& folder) override {
        opened.push_back(folder);
        return {};
    }
};

// A System whose executable is `launcher_dir`/nimbo-launcher and whose Wine
// prefix (registry files, drives) is `launcher_dir`/prefix.
struct FakePlatform {
    explicit FakePlatform(const std::filesystem::path& launcher_dir)
        : prefix(launcher_dir / "prefix"), registry(prefix), windows_paths(prefix) {
        files.executable = launcher_dir / "nimbo-launcher";
        files.temp = launcher_dir / "tmp";
    }
    std::filesystem::path prefix;
    FakeFiles files;
    RecordingMessageBox message_box;
    RecordingShell shell;
    platform::linux_edition::LinuxRegistry registry;
    platform::linux_edition::LinuxProcesses processes;
    platform::linux_edition::LinuxLocalIpc local_ipc;
    platform::linux_edition::LinuxWindowsPaths windows_paths;
    platform::System system{files,     message_box, shell,        registry,
                            processes, local_ipc,   windows_paths};
};

}  // namespace nimbo::testing
