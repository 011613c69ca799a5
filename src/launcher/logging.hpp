#pragma once
// The two log files beside the executable and the numbered error report.
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/product.hpp"
#include "launcher/launch_error.hpp"
#include "platform/system.hpp"

namespace nimbo::launcher {

inline constexpr std::string_view general_log_name = "nimbo-launcher-log.log";
inline constexpr std::string_view error_log_name = "nimbo-launcher-errors.log";
inline constexpr std::string_view message_box_caption = base::product_name;

// The launcher directory, or the temporary folder when that cannot be told.
std::filesystem::path log_directory(const platform::Files& files);

// "[YYYY-MM-DD HH:MM:SS] message\n" with every line feed of the message made a space.
std::string format_log_line(const std::tm& local_time, std::string_view message);

// Appends one line to the general log. Every failure is silent.
void write_log(const platform::System& system, std::string_view message);

// Logs the numbered text to the error log, shows it in the error box, waits until
// the box is closed and returns the text.
std::string report_launch_error(const platform::System& system, LaunchError error);

}  // namespace nimbo::launcher
