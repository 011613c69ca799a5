#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of code that downloads. Each
// connection gets one answer and is closed. The answer can be cut short or
// held open mid-body, which is how tests make transfers fail or stall.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/http_loopback.hpp"

namespace nimbo::testing {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;  // path and query, as sent
    HttpHeaders headers;
    std::string body;

    // The first header of that name (compared without regard to case), or nullopt.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    HttpHeaders headers;  // Content-Length and Connection are added
    std::string body;
    // Send only this many bytes of the body although Content-Length announces all of it.
    std::optional<std::size_t> send_only;
    // After a shortened body, keep the connection silent this long before closing it.
    std::chrono::milliseconds hold_open{0};
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
  public:
    // Listens on 127.0.0.1 on a free port; every request goes to `handler`,
    // which runs on the server's own thread.
    explicit HttpServer(HttpHandler handler);
    // Closes the listener and cuts held connections short.
    ~HttpServer() = default;
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const { return loopback_.port(); }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;
    // Requests received so far, in order of arrival.
    std::vector<HttpRequest> requests() const;

  private:
    WireAnswer answer(const WireRequest& request);

    HttpHandler handler_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    // Last: its thread calls answer() until it is gone.
    HttpLoopback loopback_;
};

// A handler that answers `path` with 200 and `body`, and everything else with 404.
HttpHandler serve_one(std::string path, std::string body);

}  // namespace nimbo::testing
