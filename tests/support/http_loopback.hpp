#pragma once
// The connection handling both test HTTP servers share: an Asio acceptor on
// 127.0.0.1 and one answer per connection, written in timed pieces and then
// closed, so tests can make a transfer arrive in chunks, end early or stall.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbo::testing {

// A request as it came over the wire: header names as sent, in order.
struct WireRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The bytes a connection writes back, and when.
struct WireAnswer {
    std::string head;  // status line and header lines, with the empty line
    std::string body;  // what is sent after the head, which may be less than the head announces
    std::size_t piece_size = 0;              // 0: the body in one write
    std::chrono::milliseconds piece_gap{0};  // between two pieces
    std::chrono::milliseconds hold_open{0};  // silence after the body before closing
};

// The first header called `name`, compared without regard to case.
std::optional<std::string> find_header(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name);

// The usual reason phrase of `status`.
std::string_view reason_phrase(int status);

class HttpLoopback {
  public:
    using Answerer = std::function<WireAnswer(const WireRequest&)>;

    // Listens on a free port of 127.0.0.1; `answerer` runs on the server's
    // single thread, once per well-formed request. Throws when it cannot listen.
    explicit HttpLoopback(Answerer answerer);
    // Stops listening, cuts open connections short and joins the thread.
    ~HttpLoopback();
    HttpLoopback(const HttpLoopback&) = delete;
    HttpLoopback& operator=(const HttpLoopback&) = delete;

    std::uint16_t port() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace nimbo::testing
