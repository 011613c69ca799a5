#include "launcher/download.hpp"

#include <curl/curl.h>
#include <sodium.h>

#include <fstream>
#include <memory>
#include <optional>

namespace nimbo::launcher {
namespace {

// The body goes to disk in pieces of this size; it is never held whole.
constexpr long receive_chunk_size = 8 * 1024;
constexpr long max_redirects = 10;

using Clock = std::chrono::steady_clock;

struct Transfer {
    CURL* curl;
    const std::filesystem::path& file;
    std::chrono::milliseconds stall_timeout;
    std::optional<std::ofstream> output;
    crypto_hash_sha256_state digest{};
    bool refused_status = false;
    bool write_failed = false;
    curl_off_t received = 0;
    Clock::time_point last_progress = Clock::now();
};

bool is_success_status(long status) {
    return status >= 200 && status <= 299;
}

// Opens the file when the first bytes of a successful answer arrive.
bool open_output(Transfer& transfer) {
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success_status(status)) {
        transfer.refused_status = true;
        return false;
    }
    transfer.output.emplace(transfer.file, std::ios::binary | std::ios::trunc);
    if (!*transfer.output) {
        transfer.write_failed = true;
        return false;
    }
    return true;
}

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    if (!transfer.output && !open_output(transfer)) {
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.output->write(data, static_cast<std::streamsize>(length));
    if (!*transfer.output) {
        transfer.write_failed = true;
        return CURL_WRITEFUNC_ERROR;
    }
    crypto_hash_sha256_update(&transfer.digest, reinterpret_cast<const unsigned char*>(data),
                              length);
    return length;
}

// Ends a transfer that has received nothing for the stall time-out.
int watch_for_stall(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(context);
    const auto now = Clock::now();
    if (downloaded != transfer.received) {
        transfer.received = downloaded;
        transfer.last_progress = now;
        return 0;
    }
    long connected = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_CONNECT_TIME_T, &connected);
    if (connected == 0) {
        // Still connecting: the connect time-out governs that part.
        transfer.last_progress = now;
        return 0;
    }
    return now - transfer.last_progress > transfer.stall_timeout ? 1 : 0;
}

std::string hex(const unsigned char* bytes, std::size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace

std::expected<Sha256Hex, std::string> download_to_file(const std::string& url,
                                                       const std::filesystem::path& file,
                                                       const DownloadLimits& limits) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl || sodium_init() < 0) {
        return std::unexpected("cannot set up the HTTP client");
    }
    Transfer transfer{.curl = curl.get(),
                      .file = file,
                      .stall_timeout = limits.stall_timeout,
                      .output = std::nullopt};
    crypto_hash_sha256_init(&transfer.digest);
    char error_text[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, receive_chunk_size);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watch_for_stall);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode result = curl_easy_perform(handle);
    if (transfer.refused_status || (result == CURLE_OK && !transfer.output)) {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (!is_success_status(status)) {
            return std::unexpected("the server answered with status " + std::to_string(status));
        }
    }
    if (transfer.write_failed) {
        return std::unexpected("cannot write " + file.string());
    }
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        return std::unexpected("the transfer stalled");
    }
    if (result != CURLE_OK) {
        return std::unexpected(std::string(curl_easy_strerror(result)) + ": " + error_text);
    }
    if (!transfer.output && !open_output(transfer)) {  // a successful, empty body
        return std::unexpected("cannot write " + file.string());
    }
    transfer.output->close();
    if (!*transfer.output) {
        return std::unexpected("cannot write " + file.string());
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&transfer.digest, digest);
    return hex(digest, sizeof digest);
}

}  // namespace nimbo::launcher
