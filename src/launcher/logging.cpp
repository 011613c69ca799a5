/*
 * Builds timestamped log lines and appends them to files in the launcher directory. Both write_log
 * and report_launch_error go through append_line, which asks log_directory for the folder on each
 * call, so no path or open stream is kept between lines.
 */
#include "launcher/logging.hpp"

#include <algorithm>
#include <array>
#include <fstream>

#include "platform/local_time.hpp"

namespace nimbo::launcher {
namespace {

void append_line(const platform::System& system, std::string_view file_name,
                 std::string_view message) {
    auto path = log_directory(system.files) / file_name;
    // Opened for one line and closed again, so another process may read,
    // rotate or delete the file between our writes.
    std::ofstream file(path, std::ios::binary | std::ios::app);
    // A log that cannot be opened is dropped quietly, since logging must not stop the launcher.
    if (!file) {
        return;
    }
    file << format_log_line(platform::local_time(std::time(nullptr)), message);
}

}  // namespace

std::filesystem::path log_directory(const platform::Files& files) {
    auto executable = files.executable_path();
    if (executable && executable->has_parent_path()) {
        if (auto directory = files.launcher_directory(executable->parent_path())) {
            return *directory;
        }
    }
    return files.temp_dir();
}

std::string format_log_line(const std::tm& local_time, std::string_view message) {
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d %H:%M:%S", &local_time);
    std::string line = "[";
    line += stamp.data();
    line += "] ";
    line += message;
    // Only the message part is searched, counted back from the end of the line: "a\nb" after the
    // 22-character prefix becomes "a b", so one call stays one line.
    std::replace(line.begin() + static_cast<std::ptrdiff_t>(line.size() - message.size()),
                 line.end(), '\n', ' ');
    line += '\n';
    return line;
}

void write_log(const platform::System& system, std::string_view message) {
    append_line(system, general_log_name, message);
}

std::string report_launch_error(const platform::System& system, LaunchError error) {
    std::string text = launch_error_text(error);
    // Logged before the box is shown, so the record exists while the box still waits for the
    // player.
    append_line(system, error_log_name, text);
    system.message_box.show_error("Помилка запуску:\n" + text, message_box_caption);
    return text;
}

}  // namespace nimbo::launcher
