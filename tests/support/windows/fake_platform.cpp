/*
 * Puts together the Windows parts the tests run on: the program's own Win32 classes, with a
 * narrowed process list and a registry writer that cleans up after itself. ChildProcesses filters
 * the real process list down to the direct children of the test process. RegistryMachine writes
 * into the real registry and notes in written_ how to undo each write. Writing to a root first
 * undoes the earlier writes to that root, and the destructor undoes what is left, so the record
 * has to match what was really created.
 */
#include "support/fake_platform.hpp"

#include <windows.h>
// After windows.h, which declares what it builds on.
#include <tlhelp32.h>

#include <set>
#include <stdexcept>

#include "base/utf8_path.hpp"
#include "platform/windows/local_ipc.hpp"
#include "platform/windows/processes.hpp"
#include "platform/windows/registry.hpp"
#include "platform/windows/shell.hpp"
#include "platform/windows/unique_handle.hpp"
#include "platform/windows/windows_paths.hpp"

namespace nimbo::testing {
namespace {

using platform::windows_edition::UniqueHandle;

// The ids of the processes whose parent is this one.
std::set<std::uint32_t> own_children() {
    // When the snapshot handle tests false, the loop never starts and the set stays empty, so
    // ChildProcesses then reports no processes.
    std::set<std::uint32_t> children;
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize holds the size of the structure.
    entry.dwSize = sizeof entry;
    for (BOOL found = snapshot && Process32FirstW(snapshot.get(), &entry); found;
         found = Process32NextW(snapshot.get(), &entry)) {
        // Direct children match, but a grandchild does not: it carries the id of the child that
        // started it.
        if (entry.th32ParentProcessID == GetCurrentProcessId()) {
            children.insert(entry.th32ProcessID);
        }
    }
    return children;
}

// Keeps tests from finding, or ending, a process of the same name that they did not start.
class ChildProcesses final : public platform::windows_edition::Win32Processes {
  public:
    std::expected<std::vector<platform::ProcessEntry>, platform::OsError> snapshot()
        const override {
        auto all = Win32Processes::snapshot();
        if (!all) {
            return all;
        }
        // A second snapshot, taken after the first. A process has to be in both to stay in the
        // list, so a child started between the two is left out.
        const auto children = own_children();
        std::erase_if(*all, [&](const auto& process) { return !children.contains(process.pid); });
        return all;
    }
};

// Any root other than local_machine becomes HKEY_CURRENT_USER. Both are predefined handles, which
// need no closing.
HKEY root_key(platform::RegistryRoot root) {
    return root == platform::RegistryRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Looks in the 64-bit view, the same one write_key creates keys in, so that a 32-bit build does
// not ask one view and write to the other.
bool key_exists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// The shortest leading part of `path` that names no key yet, or nothing.
std::optional<std::wstring> first_missing_key(HKEY root, const std::wstring& path) {
    // With path Software\A\B and just Software present, this tries Software, then Software\A, and
    // returns Software\A. In the last round `end` is npos and substr gives the whole path.
    for (std::size_t end = path.find(L'\\');; end = path.find(L'\\', end + 1)) {
        const std::wstring part = path.substr(0, end);
        if (!key_exists(root, part)) {
            return part;
        }
        // Has to stop here: npos + 1 wraps to 0, and the search would start over without end.
        if (end == std::wstring::npos) {
            return std::nullopt;
        }
    }
}

// The registry of this machine (under Wine, of the test prefix): the test's
// keys are written with the API and deleted again, and drive C: is a folder
// of the test.
class RegistryMachine final : public TestMachine {
  public:
    // Just keeps the path; the folder appears once make_drive_c is called.
    explicit RegistryMachine(std::filesystem::path drive) : drive_(std::move(drive)) {}
    ~RegistryMachine() override {
        remove_written(platform::RegistryRoot::local_machine);
        remove_written(platform::RegistryRoot::current_user);
    }
    // A copy would hold the same undo list, and its destructor would delete keys the other object
    // still counts on.
    RegistryMachine(const RegistryMachine&) = delete;
    RegistryMachine& operator=(const RegistryMachine&) = delete;

    void write_registry(platform::RegistryRoot root,
                        const std::vector<TestRegistryKey>& keys) override {
        // A call replaces what earlier calls wrote to this root and does not add to it; the other
        // root is left alone.
        remove_written(root);
        for (const auto& key : keys) {
            write_key(root, key);
        }
    }

    std::filesystem::path make_drive_c() override {
        std::filesystem::create_directories(drive_);
        return drive_;
    }

    std::string drive_c_text() const override { return base::path_utf8(drive_); }

  private:
    // What to undo: a whole tree the test made, or values it added to a key
    // that was there before.
    struct Written {
        platform::RegistryRoot root;
        // The topmost key the test created if whole_tree is set, otherwise the key that was there
        // before.
        std::wstring path;
        bool whole_tree = false;
        // Filled in both cases, but read only when whole_tree is false, as deleting a tree takes
        // its values along.
        std::vector<std::wstring> value_names;
    };

    void write_key(platform::RegistryRoot root, const TestRegistryKey& key) {
        // Each char becomes one wide character, which is right for ASCII paths only; the value
        // names below are widened the same way.
        const std::wstring path(key.path.begin(), key.path.end());
        // Must come before RegCreateKeyExW, which creates each missing key along the path;
        // afterwards nothing would be missing and the new tree would not be recorded.
        const auto missing = first_missing_key(root_key(root), path);
        HKEY raw = nullptr;
        if (RegCreateKeyExW(root_key(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &raw,
                            nullptr) != ERROR_SUCCESS) {
            throw std::runtime_error("cannot create a test key");
        }
        // If Software\A was the first missing part of Software\A\B, the record is Software\A as a
        // whole tree. If the path was already there in full, the record is the path itself, and
        // its added values are undone one by one.
        Written written{root, missing.value_or(path), missing.has_value(), {}};
        for (const auto& [name, value] : key.values) {
            const std::wstring wide_name(name.begin(), name.end());
            // Type and bytes go in as they are, so the test data must already have the layout of
            // its type, such as UTF-16 with its terminator for REG_SZ.
            if (RegSetValueExW(raw, wide_name.c_str(), 0, value.type, value.data.data(),
                               static_cast<DWORD>(value.data.size())) != ERROR_SUCCESS) {
                RegCloseKey(raw);
                throw std::runtime_error("cannot set a test value");
            }
            written.value_names.push_back(wide_name);
        }
        RegCloseKey(raw);
        written_.push_back(std::move(written));
    }

    void remove_written(platform::RegistryRoot root) {
        // Newest first, so that values added to a key that an earlier entry created go before the
        // tree that holds them.
        for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
            if (it->root != root) {
                continue;
            }
            if (it->whole_tree) {
                // Deletes the key itself as well as what is below it. The result is not looked at;
                // the destructor comes through here too.
                RegDeleteTreeW(root_key(root), it->path.c_str());
                continue;
            }
            HKEY key = nullptr;
            if (RegOpenKeyExW(root_key(root), it->path.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                              &key) == ERROR_SUCCESS) {
                for (const auto& name : it->value_names) {
                    RegDeleteValueW(key, name.c_str());
                }
                RegCloseKey(key);
            }
        }
        // Done after the loop, because erasing inside it would invalidate the iterator. With the
        // entries gone, a second call for this root does nothing.
        std::erase_if(written_, [&](const Written& written) { return written.root == root; });
    }

    std::filesystem::path drive_;
    // In the order of writing, which remove_written walks backwards.
    std::vector<Written> written_;
};

}  // namespace

// The machine does not pass its keys to parts.registry: it writes them with the Windows API and
// removes them when destroyed. Keep parts.machine alive for as long as a test needs its keys.
EditionParts make_edition_parts(const std::filesystem::path& launcher_dir) {
    using namespace platform::windows_edition;
    EditionParts parts;
    parts.executable_name = "nimbo-launcher.exe";
    parts.starter = std::make_unique<Win32Shell>();
    parts.registry = std::make_unique<Win32Registry>();
    parts.processes = std::make_unique<ChildProcesses>();
    parts.local_ipc = std::make_unique<Win32LocalIpc>();
    parts.windows_paths = std::make_unique<Win32WindowsPaths>();
    parts.machine = std::make_unique<RegistryMachine>(launcher_dir / "drive_c");
    return parts;
}

}  // namespace nimbo::testing
