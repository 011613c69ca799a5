#include "support/child_process.hpp"

#include <chrono>
#include <thread>

#include "base/utf8_path.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::testing {

bool wait_for_file(const std::filesystem::path& path) {
    for (int i = 0; i < 1000; ++i) {
        if (std::filesystem::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

namespace {

// A whole record: NUL-terminated fields, the working folder, then each argument.
std::optional<RecordedStart> parse_record(const std::string& text) {
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\0', start);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (fields.empty()) {
        return std::nullopt;
    }
    RecordedStart start{base::utf8_path(fields.front()), {}};
    start.arguments.assign(fields.begin() + 1, fields.end());
    return start;
}

}  // namespace

std::optional<RecordedStart> wait_for_recorded_start(const std::filesystem::path& path) {
    auto record = path;
    record += ".ran";
    // Under Wine a record just renamed into place can read empty for a moment.
    for (int i = 0; i < 1000; ++i) {
        std::error_code ignored;
        if (std::filesystem::exists(record, ignored)) {
            if (auto start = parse_record(read_file(record))) {
                return start;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

}  // namespace nimbo::testing
