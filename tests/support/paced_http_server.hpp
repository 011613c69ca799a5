#pragma once
// A loopback HTTP/1.1 server for the updater's tests: one answer per
// connection, with the body optionally sent in paced pieces so that a client
// sees them as separate chunks.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nimbo::testing {

struct PacedRequest {
    std::string target;  // path and query
    std::vector<std::pair<std::string, std::string>> headers;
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
    explicit PacedHttpServer(std::function<PacedResponse(const PacedRequest&)> handler);
    ~PacedHttpServer();
    PacedHttpServer(const PacedHttpServer&) = delete;
    PacedHttpServer& operator=(const PacedHttpServer&) = delete;

    std::string url(std::string_view path) const;
    std::vector<PacedRequest> requests() const;

  private:
    void serve();
    void answer(int connection);

    std::function<PacedResponse(const PacedRequest&)> handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<PacedRequest> requests_;
    std::thread thread_;
};

}  // namespace nimbo::testing
