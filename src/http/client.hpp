#pragma once
// The program's one HTTP client: a streaming GET over https (and plain http
// for the demo service) with a connect time-out, a stall time-out, a cap on
// the body and progress as the body arrives.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace nimbo::http {

struct Limits {
    // Longest wait for the connection to be made.
    std::chrono::milliseconds connect_timeout{30'000};
    // Longest wait for the next byte once connected. A limit on the whole
    // transfer would fail every large download on a slow line.
    std::chrono::milliseconds stall_timeout{30'000};
    // The largest body taken; a longer one (or a longer Content-Length) fails.
    std::optional<std::uint64_t> max_body_size{};
};

// The schemes a request may use, for its own address and for every redirect.
enum class Schemes {
    https_only,
    // Plain http as well: only for the local demo service, which speaks it.
    http_and_https,
};

// This build's: https alone, except in a build for the local demo service.
Schemes build_schemes();

struct Request {
    std::string url;
    std::string accept;      // the Accept header; none when empty
    std::string user_agent;  // none when empty
    Limits limits;
    // Asks for the body from this byte on ("Range: bytes=N-"). A server may
    // still answer 200 with the whole body.
    std::optional<std::uint64_t> range_from{};
    // With range_from: the range only while the server's file still has this
    // validator (an ETag or a Last-Modified date), else the whole body. Text
    // holding control characters is not sent.
    std::string if_range{};
    // Certificates (PEM) that alone are trusted for https instead of the
    // system's store; the system's store when empty.
    std::string trusted_certificates{};
    Schemes schemes = build_schemes();
};

struct ResponseHead {
    long status = 0;
    // The headers' values as sent, of the last answer after redirects.
    std::optional<std::string> content_length;
    std::optional<std::string> content_range;
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
};

inline bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// The Content-Length header's value when it is a plain decimal number.
std::optional<std::uint64_t> declared_length(const ResponseHead& head);

// Receives the body of a 2xx answer piece by piece; returning false aborts.
using BodySink = std::function<bool(const ResponseHead& head, std::span<const std::byte> piece)>;

struct Error {
    enum class Kind {
        transport,  // no answer, or the connection broke
        stalled,    // nothing arrived for the stall time-out
        too_large,  // the body is longer than the cap
        aborted,    // the sink refused a piece
    } kind;
    std::string text;
};

// The host named by an absolute http(s) address, brackets of an IPv6 literal
// removed; nothing when it names none.
std::optional<std::string> host_of(const std::string& url);

// GETs `request.url`, following up to ten redirects within `request.schemes`.
// The answer of any status is a head; the body of an answer outside 2xx is
// not read.
std::expected<ResponseHead, Error> get(const Request& request, const BodySink& sink);

}  // namespace nimbo::http
