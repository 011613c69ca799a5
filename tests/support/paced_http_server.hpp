#pragma once
// A loopback HTTP/1.1 server for the updater's tests: one answer per
// connection, with the body optionally sent in paced pieces so that a client
// sees them as separate chunks.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/http_loopback.hpp"

namespace nimbo::testing {

struct PacedRequest {
    std::string target;                                        // path and query
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::optional<std::string> header(std::string_view name) const;
};

struct PacedResponse {
    int status = 200;
    std::string body;
    // Content-Length as sent; nullopt sends none (the body ends with the connection).
    std::optional<std::string> content_length = std::string("auto");
    std::size_t piece_size = 0;  // 0: the body in one write
    std::chrono::milliseconds piece_gap{0};
};

class PacedHttpServer {
  public:
    // `handler` runs on the server's own thread.
    explicit PacedHttpServer(std::function<PacedResponse(const PacedRequest&)> handler);
    PacedHttpServer(const PacedHttpServer&) = delete;
    PacedHttpServer& operator=(const PacedHttpServer&) = delete;

    std::string url(std::string_view path) const;
    std::vector<PacedRequest> requests() const;

  private:
    WireAnswer answer(const WireRequest& request);

    std::function<PacedResponse(const PacedRequest&)> handler_;
    mutable std::mutex mutex_;
    std::vector<PacedRequest> requests_;
    // Last: its thread calls answer() until it is gone.
    HttpLoopback loopback_;
};

}  // namespace nimbo::testing
