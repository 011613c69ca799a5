#pragma once
// One HTTP(S) download kept in a private folder and continued where it
// stopped: after a broken connection within one call, and in a later call
// (after the launcher was closed) while the server still serves the same file.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/client.hpp"
#include "platform/files.hpp"

namespace nimbo::launcher {

// Lower-case hexadecimal SHA-256.
using Sha256Hex = std::string;

struct DownloadOptions {
    http::Limits limits;
    // The pause before each further attempt after the connection broke or
    // stalled; as many further attempts as pauses.
    std::vector<std::chrono::milliseconds> retry_pauses{
        std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(15)};
    // Certificates (PEM) trusted instead of the system's store; see http::Request.
    std::string trusted_certificates{};
};

// Where a download is kept: its bytes, and beside them a note of the address
// and the server's validator (strong ETag, else Last-Modified) they came with.
struct KeptDownload {
    std::filesystem::path file;
    std::filesystem::path note;
};

// The download called `name` in `folder`.
KeptDownload kept_download(const std::filesystem::path& folder, std::string_view name);

struct DownloadedFile {
    std::unique_ptr<platform::OpenFile> file;  // the whole body
    Sha256Hex sha256;                          // of the whole file, the kept part re-read
};

// Bytes of the file so far (a continued part included) and the whole once known.
using DownloadProgress =
    std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// GETs `url` into `kept.file`, continuing a kept part with a range request
// conditional on its validator; a 200 answer to that, or another validator,
// starts the file again. Nothing is created before a 2xx answer. The error
// is a description for diagnosis; a failed download stays to be continued.
std::expected<DownloadedFile, std::string> download_resumable(
    const platform::Files& files, const std::string& url, const KeptDownload& kept,
    const DownloadOptions& options, const DownloadProgress& progress = {});

// Removes the file and its note, so the next download starts afresh.
void discard_download(const KeptDownload& kept);

}  // namespace nimbo::launcher
