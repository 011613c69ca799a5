/*
 * Performs one blocking HTTP GET with libcurl and streams the body to the caller's sink instead of
 * storing it. get() sets up the handle and a Transfer on its stack, which three callbacks share
 * through their user pointer: on_header fills the response head, on_body checks status and size
 * and feeds the sink, watch_for_stall ends a quiet transfer. A callback that stops for a limit, a
 * stall or the sink notes the reason there, and get() reads it before libcurl's result code. An
 * HTTP error status is not an Error: the head is returned and the body is not passed on.
 */
#include "http/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "http/plain_http.hpp"

namespace nimbo::http {
namespace {

// The body arrives in pieces of this size; it is never held whole here.
constexpr long receive_piece_size = 8 * 1024;
constexpr long max_redirects = 10;

using Clock = std::chrono::steady_clock;

// State of one get() call. libcurl hands its address to the callbacks, so it must stay in place
// until curl_easy_perform returns.
struct Transfer {
    CURL* curl = nullptr;
    const BodySink* sink = nullptr;
    const Limits* limits = nullptr;
    ResponseHead head;
    std::uint64_t body_size = 0;
    // Set when a callback ends the transfer over a limit, a stall or the sink; a refused error
    // page leaves it empty.
    std::optional<Error::Kind> failure;
    curl_off_t received = 0;
    Clock::time_point last_progress = Clock::now();
};

std::string_view trim_header_value(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool exceeds_cap(const Limits& limits, std::uint64_t size) {
    return limits.max_body_size && size > *limits.max_body_size;
}

// The head's field that keeps the header `name`, if it keeps it.
std::optional<std::string>* kept_header(ResponseHead& head, std::string_view name) {
    const std::pair<std::string_view, std::optional<std::string> ResponseHead::*> fields[] = {
        {"content-length", &ResponseHead::content_length},
        {"content-range", &ResponseHead::content_range},
        {"etag", &ResponseHead::etag},
        {"last-modified", &ResponseHead::last_modified},
    };
    for (const auto& [field_name, field] : fields) {
        if (base::ascii_equals_ignoring_case(name, field_name)) {
            return &(head.*field);
        }
    }
    return nullptr;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim answer) starts afresh.
        transfer.head = ResponseHead{};
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        if (auto* field = kept_header(transfer.head, line.substr(0, colon))) {
            *field = std::string(trim_header_value(line.substr(colon + 1)));
        }
    }
    // Any other count would make libcurl abort the transfer, so lines that are not kept are
    // reported as handled too.
    return size * count;
}

bool has_control_characters(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The request's own header lines; false when one cannot be made.
bool add_headers(const Request& request, curl_slist*& headers) {
    std::vector<std::string> lines;
    if (!request.accept.empty()) {
        lines.push_back("Accept: " + request.accept);
    }
    // With range_from at 500 the line is "Range: bytes=500-", asking for byte 500 to the end.
    // If-Range has a meaning just together with a range, hence the nesting.
    if (request.range_from) {
        lines.push_back("Range: bytes=" + std::to_string(*request.range_from) + "-");
        // A line break inside the value would otherwise start a header line of its own.
        if (!request.if_range.empty() && !has_control_characters(request.if_range)) {
            lines.push_back("If-Range: " + request.if_range);
        }
    }
    for (const auto& line : lines) {
        // A failed append returns null and leaves the old list as it was, so headers still points
        // at what the caller must free.
        curl_slist* appended = curl_slist_append(headers, line.c_str());
        if (appended == nullptr) {
            return false;
        }
        headers = appended;
    }
    return true;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.head.status);
    if (!is_success(transfer.head.status)) {
        return CURL_WRITEFUNC_ERROR;  // an error page is nobody's business
    }
    // A declared length above the cap fails before any of the body is taken.
    const bool first_piece = transfer.body_size == 0;
    // With a cap of 10000 and no declared length, a first piece of 8192 passes and a second one
    // makes 16384, which is refused before the sink sees it. With a declared 16384 the first piece
    // already fails.
    transfer.body_size += length;
    if ((first_piece &&
         exceeds_cap(*transfer.limits, declared_length(transfer.head).value_or(0))) ||
        exceeds_cap(*transfer.limits, transfer.body_size)) {
        transfer.failure = Error::Kind::too_large;
        return CURL_WRITEFUNC_ERROR;
    }
    // The sink can stop the transfer by returning false; the bytes it gets lie in libcurl's buffer
    // and hold just for this call.
    if (!(*transfer.sink)(transfer.head,
                          std::span(reinterpret_cast<const std::byte*>(data), length))) {
        transfer.failure = Error::Kind::aborted;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// Ends a transfer that has received nothing for the stall time-out.
int watch_for_stall(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    // Any difference counts, not just growth, so a counter that starts over is progress too.
    if (downloaded != transfer.received) {
        transfer.received = downloaded;
        transfer.last_progress = now;
        return 0;
    }
    curl_off_t connected = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_CONNECT_TIME_T, &connected);
    if (connected == 0) {
        // Still connecting: the connect time-out governs that part.
        transfer.last_progress = now;
        return 0;
    }
    // Waiting for the first byte of the answer can stall too, since downloaded stays 0 after
    // connecting.
    if (now - transfer.last_progress > transfer.limits->stall_timeout) {
        transfer.failure = Error::Kind::stalled;
        return 1;
    }
    return 0;
}

std::string failure_text(Error::Kind kind) {
    switch (kind) {
        case Error::Kind::stalled:
            return "the transfer stalled";
        case Error::Kind::too_large:
            return "the answer is larger than allowed";
        case Error::Kind::aborted:
            return "the transfer was aborted";
        case Error::Kind::transport:
            break;
    }
    return "the transfer failed";
}

// libcurl's global set-up has to be done before the first handle is made; call_once makes threads
// that arrive together wait for the one doing it.
void start_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Replaces the system's store with `certificates`, file and folder alike, so
// that nothing else is trusted; nothing to do when they are empty.
bool trust_only(CURL* handle, const std::string& certificates) {
    if (certificates.empty()) {
        return true;
    }
    curl_blob blob{const_cast<char*>(certificates.data()), certificates.size(), CURL_BLOB_COPY};
    // If one option fails, false makes get() stop before it connects rather than go on with the
    // system's store.
    return curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK;
}

}  // namespace

Schemes build_schemes() {
    return plain_http_allowed ? Schemes::http_and_https : Schemes::https_only;
}

// Uses libcurl's own parser, so that the answer agrees with how get() reads the same URL; nullopt
// when it does not parse or has no host.
std::optional<std::string> host_of(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string text(host);
    curl_free(host);
    // An IPv6 host comes in brackets: "[::1]" becomes "::1".
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

// The whole text must be digits: "120" gives 120, while an empty text, "-1", "12, 12" or a number
// beyond 64 bits gives nullopt, which on_body treats as no declared length.
std::optional<std::uint64_t> declared_length(const ResponseHead& head) {
    if (!head.content_length) {
        return std::nullopt;
    }
    const std::string& text = *head.content_length;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::expected<ResponseHead, Error> get(const Request& request, const BodySink& sink) {
    start_curl_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return std::unexpected(Error{Error::Kind::transport, "cannot set up the HTTP client"});
    }
    curl_slist* header_list = nullptr;
    const bool headers_made = add_headers(request, header_list);
    // Takes over the list before headers_made is tested, so a half-built one is freed as well.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(header_list,
                                                                        curl_slist_free_all);
    if (!headers_made) {
        return std::unexpected(Error{Error::Kind::transport, "cannot set up the HTTP client"});
    }
    Transfer transfer;
    transfer.curl = curl.get();
    transfer.sink = &sink;
    transfer.limits = &request.limits;
    char error_text[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    if (!request.user_agent.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
    }
    // The same for the request and its redirects: an https request that
    // could be sent on to plain http would be no safer than one in the clear.
    const char* schemes = request.schemes == Schemes::https_only ? "https" : "http,https";
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, schemes);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, max_redirects);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.limits.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, receive_piece_size);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Without this libcurl does not call the progress function, and stalls would go unnoticed.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watch_for_stall);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    if (!trust_only(handle, request.trusted_certificates)) {
        return std::unexpected(Error{Error::Kind::transport,
                                     "this HTTP client cannot trust a certificate of its own"});
    }

    const CURLcode result = curl_easy_perform(handle);
    // on_body does not run for an answer without a body, such as 204, so the status is read once
    // more here.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.head.status);
    // Comes before the result code, which would just say that a callback gave up.
    if (transfer.failure) {
        return std::unexpected(Error{*transfer.failure, failure_text(*transfer.failure)});
    }
    // on_body refuses such a body without setting failure, which tells this case from a limit or
    // the sink.
    if (result == CURLE_WRITE_ERROR && !is_success(transfer.head.status)) {
        return transfer.head;  // the error page we declined to read
    }
    if (result != CURLE_OK) {
        std::string text = curl_easy_strerror(result);
        if (error_text[0] != '\0') {
            text += std::string(": ") + error_text;
        }
        return std::unexpected(Error{Error::Kind::transport, std::move(text)});
    }
    return transfer.head;
}

}  // namespace nimbo::http
