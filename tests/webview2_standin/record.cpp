/*
 * Appends events as JSON lines to a file chosen when the object is built; without a file, write()
 * does nothing.
 */
#include "record.hpp"

#include "wine_paths.hpp"

namespace nimbo::standin {

Record::Record() {
    const auto path = environment(L"NIMBO_STANDIN_RECORD");
    if (!path || path->empty()) {
        return;
    }
    // Append access puts each write at the file's current end, and the sharing flags let other
    // processes read and write it meanwhile.
    file_ = CreateFileW(windows_path_of(*path).c_str(), FILE_APPEND_DATA,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

Record::~Record() {
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
    }
}

void Record::write(const std::string& event, nlohmann::json fields) {
    if (file_ == INVALID_HANDLE_VALUE) {
        return;
    }
    // Set last, so they replace fields of the same name.
    fields["event"] = event;
    fields["process"] = GetCurrentProcessId();
    // Replacement characters rather than an exception for a host's bad UTF-16.
    const std::string line =
        fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // The line goes out in one WriteFile under the lock, so lines from two threads do not mix.
    std::lock_guard guard(lock_);
    DWORD written = 0;
    WriteFile(file_, line.data(), DWORD(line.size()), &written, nullptr);
}

}  // namespace nimbo::standin
