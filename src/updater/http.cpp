/*
 * Performs one blocking GET with libcurl and hands the body to the caller's sink as it arrives.
 * http_get sets up the handle and runs it; during that run libcurl calls on_header and on_body,
 * which share a Transfer on http_get's stack. The header callback records the declared length, and
 * the body callback filters by status and notes when the sink refuses. After the run http_get uses
 * that note to tell a refusal from a transport failure.
 */
#include "updater/http.hpp"

#include <curl/curl.h>

#include <memory>

#include "lib/config.hpp"

namespace nimbo::updater {
namespace {

// Reached by the callbacks through a void pointer. It owns neither the handle nor the sink, so
// both must outlive curl_easy_perform.
struct Transfer {
    CURL* curl = nullptr;
    const BodySink* sink = nullptr;
    HttpResponse head;
    bool sink_refused = false;
};

// Header lines arrive with their line ending, so the value of "Content-Length: 1234\r\n" is cut
// from " 1234\r\n" to "1234".
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool equals_ignoring_case(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Folds ASCII letters only and ignores the locale: 'C' is 67 and becomes 99, 'c'.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(left[i]) != lower(right[i])) {
            return false;
        }
    }
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim answer) starts afresh.
        transfer.head.content_length.reset();
    } else if (auto colon = line.find(':');
               colon != std::string_view::npos &&
               equals_ignoring_case(line.substr(0, colon), "content-length")) {
        transfer.head.content_length = std::string(trim(line.substr(colon + 1)));
    }
    // libcurl takes any other count as an error and ends the transfer, so lines of no interest are
    // reported as consumed too.
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    // Read anew for each piece, because the sink is given the head while the transfer is still
    // running.
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.head.status);
    if (transfer.head.status < 200 || transfer.head.status > 299) {
        return size * count;  // an error page is not the caller's business
    }
    const std::span chunk(reinterpret_cast<const std::byte*>(data), size * count);
    if (!(*transfer.sink)(transfer.head, chunk)) {
        // libcurl reports only a general write error for the return below; this flag tells
        // http_get that the sink caused it.
        transfer.sink_refused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return size * count;
}

}  // namespace

std::string user_agent() {
    return std::string(lib::config::package_name) + "-updater/" + std::string(lib::config::version);
}

std::expected<HttpResponse, std::string> http_get(const std::string& url, std::string_view accept,
                                                  const BodySink& sink) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return std::unexpected("the HTTP client could not be created");
    }
    const std::string accept_header = "Accept: " + std::string(accept);
    // libcurl keeps a pointer to this list without copying it, so it must stay alive until the
    // transfer is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, accept_header.c_str()), curl_slist_free_all);
    const std::string agent = user_agent();
    Transfer transfer{curl.get(), &sink, {}, false};

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may not lead to another scheme, such as file.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals, which act on the whole process and do not mix with
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled transfer fails instead of hanging the start screen forever.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Together with the limit above: less than 1 byte per second for 60 seconds ends the transfer.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.sink_refused)) {
        return std::unexpected(std::string(curl_easy_strerror(result)));
    }
    // An answer without a body never reaches on_body, so the status is fetched here as well.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.head.status);
    if (transfer.sink_refused) {
        return std::unexpected("the transfer was aborted");
    }
    return transfer.head;
}

}  // namespace nimbo::updater
