#include "support/child_process.hpp"

#include <windows.h>

#include <stdexcept>

#include "base/utf8_path.hpp"
#include "platform/windows/unique_handle.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::testing {

using platform::windows_edition::UniqueHandle;

const int terminated_exit_status = 1;

struct SleepingProcess::Child {
    UniqueHandle process;
    DWORD pid = 0;
};

SleepingProcess::SleepingProcess(const std::filesystem::path& folder, const std::string& name)
    : child_(std::make_unique<Child>()) {
    const auto program = folder / base::utf8_path(name);
    std::filesystem::copy_file(NIMBO_TEST_SLEEPING_PROGRAM, program,
                               std::filesystem::copy_options::overwrite_existing);
    std::wstring line = L"\"" + program.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        throw std::runtime_error("cannot start the sleeping program: error " +
                                 std::to_string(GetLastError()));
    }
    CloseHandle(started.hThread);
    child_->process.reset(started.hProcess);
    child_->pid = started.dwProcessId;
}

SleepingProcess::~SleepingProcess() {
    if (running()) {
        TerminateProcess(child_->process.get(), 0);
        WaitForSingleObject(child_->process.get(), INFINITE);
    }
}

std::uint32_t SleepingProcess::pid() const {
    return child_->pid;
}

bool SleepingProcess::running() const {
    return WaitForSingleObject(child_->process.get(), 0) == WAIT_TIMEOUT;
}

int SleepingProcess::wait_for_exit() {
    WaitForSingleObject(child_->process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child_->process.get(), &code);
    return static_cast<int>(code);
}

void write_recording_program(const std::filesystem::path& path, int exit_code) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(NIMBO_TEST_RECORDING_PROGRAM, path,
                               std::filesystem::copy_options::overwrite_existing);
    auto code_file = path;
    code_file += ".exit";
    write_file(code_file, std::to_string(exit_code));
}

void write_unstartable_program(const std::filesystem::path& path) {
    write_file(path, "not a program");
}

}  // namespace nimbo::testing
