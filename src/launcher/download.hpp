#pragma once
// One HTTP(S) download streamed into a file, with its SHA-256 taken on the way.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace nimbo::launcher {

struct DownloadLimits {
    // Longest wait for the connection to be made.
    std::chrono::milliseconds connect_timeout{30'000};
    // Longest wait for the next byte once the transfer runs. A limit on the
    // whole transfer would fail every large archive on a slow line.
    std::chrono::milliseconds stall_timeout{30'000};
};

// Lower-case hexadecimal SHA-256 of the bytes written.
using Sha256Hex = std::string;

// GETs `url` and streams the body into `file`. The file is created (or
// truncated) only once a 2xx status has arrived; after a failed transfer the
// partial file stays. The error is a description for diagnosis.
std::expected<Sha256Hex, std::string> download_to_file(const std::string& url,
                                                       const std::filesystem::path& file,
                                                       const DownloadLimits& limits);

}  // namespace nimbo::launcher
