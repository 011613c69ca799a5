#pragma once
// One HTTP(S) download streamed into a file, with its SHA-256 taken on the way.
#include <expected>
#include <filesystem>
#include <string>

#include "http/client.hpp"

namespace nimbo::launcher {

// Lower-case hexadecimal SHA-256 of the bytes written.
using Sha256Hex = std::string;

// GETs `url` and streams the body into `file`. The file is created (or
// truncated) only once a 2xx status has arrived; after a failed transfer the
// partial file stays. The error is a description for diagnosis.
std::expected<Sha256Hex, std::string> download_to_file(const std::string& url,
                                                       const std::filesystem::path& file,
                                                       const http::Limits& limits);

}  // namespace nimbo::launcher
