#include "support/fake_platform.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/linux/local_ipc.hpp"
#include "platform/linux/processes.hpp"
#include "platform/linux/registry.hpp"
#include "platform/linux/shell.hpp"
#include "platform/linux/windows_paths.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::testing {
namespace {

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

// Text in the escaped form of Wine's registry files.
std::string escaped(std::u16string_view text, bool in_header) {
    std::string out;
    for (char16_t unit : text) {
        if (unit == u'\\' || unit == u'"' || (in_header && unit == u']')) {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit < 0x20 || unit >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%04x", static_cast<unsigned>(unit));
            out += escape;
        } else {
            out += static_cast<char>(unit);
        }
    }
    return out;
}

// The value's data as Wine writes it: strings as text, numbers as dword, the rest as hex.
std::string data_text(const platform::RegistryValue& value) {
    namespace type = platform::registry_type;
    const auto& bytes = value.data;
    const bool terminated_text = bytes.size() >= 2 && bytes.size() % 2 == 0 &&
                                 bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0;
    if (terminated_text &&
        (value.type == type::sz || value.type == type::expand_sz || value.type == type::multi_sz)) {
        std::u16string units;
        for (std::size_t i = 0; i + 2 < bytes.size(); i += 2) {
            units += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        }
        const std::string prefix = value.type == type::sz          ? "\""
                                   : value.type == type::expand_sz ? "str(2):\""
                                                                   : "str(7):\"";
        return prefix + escaped(units, false) + "\"";
    }
    char number[32];
    if (value.type == type::dword && bytes.size() == 4) {
        std::snprintf(number, sizeof number, "dword:%08x",
                      static_cast<unsigned>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                            static_cast<unsigned>(bytes[3]) << 24));
        return number;
    }
    std::snprintf(number, sizeof number, "hex(%x):", static_cast<unsigned>(value.type));
    std::string text = number;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(number, sizeof number, i == 0 ? "%02x" : ",%02x", bytes[i]);
        text += number;
    }
    return text;
}

// A Wine prefix below the launcher's folder: its registry files hold exactly
// what the test wrote, and drive C: is its drive_c folder.
class WinePrefixMachine final : public TestMachine {
  public:
    explicit WinePrefixMachine(std::filesystem::path prefix) : prefix_(std::move(prefix)) {}

    void write_registry(platform::RegistryRoot root,
                        const std::vector<TestRegistryKey>& keys) override {
        std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
        for (const auto& key : keys) {
            text += "[" + escaped(key.path, true) + "] 1700000000\n#time=1\n";
            for (const auto& [name, value] : key.values) {
                text += (name.empty() ? std::string("@") : "\"" + escaped(name, false) + "\"") +
                        "=" + data_text(value) + "\n";
            }
            text += "\n";
        }
        write_file(
            prefix_ / (root == platform::RegistryRoot::local_machine ? "system.reg" : "user.reg"),
            text);
    }

    std::filesystem::path make_drive_c() override {
        std::filesystem::create_directories(prefix_ / "drive_c");
        std::filesystem::create_directories(prefix_ / "dosdevices");
        const auto drive = prefix_ / "dosdevices/c:";
        if (!std::filesystem::exists(std::filesystem::symlink_status(drive))) {
            std::filesystem::create_directory_symlink("../drive_c", drive);
        }
        return drive;
    }

    std::string drive_c_text() const override { return "C:"; }

  private:
    std::filesystem::path prefix_;
};

}  // namespace

EditionParts make_edition_parts(const std::filesystem::path& launcher_dir) {
    using namespace platform::linux_edition;
    const auto prefix = launcher_dir / "prefix";
    EditionParts parts;
    parts.executable_name = "nimbo-launcher";
    parts.starter = std::make_unique<LinuxShell>("wine", prefix);
    parts.registry = std::make_unique<LinuxRegistry>(prefix);
    parts.processes = std::make_unique<ChildProcesses>();
    parts.local_ipc = std::make_unique<LinuxLocalIpc>();
    parts.windows_paths = std::make_unique<LinuxWindowsPaths>(prefix);
    parts.machine = std::make_unique<WinePrefixMachine>(prefix);
    return parts;
}

}  // namespace nimbo::testing
