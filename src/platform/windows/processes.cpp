#include "platform/windows/processes.hpp"

#include <windows.h>
// After windows.h, which declares what it builds on.
#include <tlhelp32.h>

#include <array>
#include <memory>

#include "platform/windows/command_line.hpp"
#include "platform/windows/unique_handle.hpp"
#include "platform/windows/wide.hpp"
#include "platform/windows/win32_error.hpp"

namespace nimbo::platform::windows_edition {
namespace {

// This process's standard handles as inheritable duplicates, and the list
// that lets a child inherit these and nothing else.
class InheritedStandardHandles {
  public:
    InheritedStandardHandles() {
        const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (std::size_t i = 0; i < handles_.size(); ++i) {
            const HANDLE own = GetStdHandle(ids[i]);
            HANDLE copy = nullptr;
            if (own != nullptr && own != INVALID_HANDLE_VALUE &&
                DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                                DUPLICATE_SAME_ACCESS)) {
                handles_[i].reset(copy);
                inherited_.push_back(copy);
            }
        }
        if (inherited_.empty()) {
            return;
        }
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<std::byte[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            storage_.reset();
            return;
        }
        list_ = list;
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       inherited_.data(), inherited_.size() * sizeof(HANDLE),
                                       nullptr, nullptr)) {
            DeleteProcThreadAttributeList(std::exchange(list_, nullptr));
        }
    }
    ~InheritedStandardHandles() {
        if (list_ != nullptr) {
            DeleteProcThreadAttributeList(list_);
        }
    }
    InheritedStandardHandles(const InheritedStandardHandles&) = delete;
    InheritedStandardHandles& operator=(const InheritedStandardHandles&) = delete;

    // Fills in the start-up information; whether the child inherits handles.
    bool apply(STARTUPINFOEXW& info) const {
        if (list_ == nullptr) {
            return false;
        }
        info.StartupInfo.cb = sizeof info;
        info.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        info.StartupInfo.hStdInput = handles_[0].get();
        info.StartupInfo.hStdOutput = handles_[1].get();
        info.StartupInfo.hStdError = handles_[2].get();
        info.lpAttributeList = list_;
        return true;
    }

  private:
    std::array<UniqueHandle, 3> handles_;
    std::vector<HANDLE> inherited_;
    std::unique_ptr<std::byte[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::expected<std::vector<ProcessEntry>, OsError> Win32Processes::snapshot() const {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return std::unexpected(last_win32_error());
    }
    std::vector<ProcessEntry> processes;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL found = Process32FirstW(snapshot.get(), &entry); found;
         found = Process32NextW(snapshot.get(), &entry)) {
        processes.push_back({entry.th32ProcessID, to_utf8(entry.szExeFile)});
    }
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        return std::unexpected(last_win32_error());
    }
    return processes;
}

std::expected<void, OsError> Win32Processes::terminate(std::uint32_t pid, std::uint32_t exit_code) {
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process || !TerminateProcess(process.get(), exit_code)) {
        return std::unexpected(last_win32_error());
    }
    return {};
}

std::expected<int, OsError> Win32Processes::run_and_wait(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const std::wstring application = long_path(program);
    std::wstring line = command_line(program, arguments);
    const InheritedStandardHandles standard_handles;
    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info.StartupInfo;
    const bool inherit = standard_handles.apply(info);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, inherit,
                        inherit ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr,
                        &info.StartupInfo, &started)) {
        return std::unexpected(last_win32_error());
    }
    const UniqueHandle process(started.hProcess);
    CloseHandle(started.hThread);
    DWORD exit_code = 0;
    if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED ||
        !GetExitCodeProcess(process.get(), &exit_code)) {
        return std::unexpected(last_win32_error());
    }
    return static_cast<int>(exit_code);
}

}  // namespace nimbo::platform::windows_edition
