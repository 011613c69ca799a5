#include "support/http_loopback.hpp"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/error_code.hpp>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <thread>

namespace nimbo::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

constexpr std::size_t max_head_size = 64 * 1024;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The request line and header lines of `head` (without the empty line).
std::optional<WireRequest> parse_head(std::string_view head) {
    WireRequest request;
    auto line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    auto first_space = request_line.find(' ');
    auto second_space = request_line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
        return std::nullopt;
    }
    request.method = request_line.substr(0, first_space);
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    while (line_end != std::string_view::npos) {
        head.remove_prefix(line_end + 2);
        line_end = head.find("\r\n");
        std::string_view line = head.substr(0, line_end);
        if (auto colon = line.find(':'); colon != std::string_view::npos) {
            request.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        }
    }
    return request;
}

std::optional<std::size_t> body_length(const WireRequest& request) {
    auto text = find_header(request.headers, "Content-Length");
    if (!text) {
        return 0;
    }
    std::size_t length = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return length;
}

// One connection: read a request, write its answer piece by piece, close.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, const HttpLoopback::Answerer& answerer)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), answerer_(answerer) {}

    void start() {
        asio::async_read_until(socket_, asio::dynamic_buffer(buffer_, max_head_size), "\r\n\r\n",
                               [self = shared_from_this()](error_code error, std::size_t size) {
                                   self->on_head(error, size);
                               });
    }

  private:
    void on_head(error_code error, std::size_t head_size) {
        if (error) {
            return;
        }
        auto request = parse_head(std::string_view(buffer_).substr(0, head_size - 4));
        auto length = request ? body_length(*request) : std::nullopt;
        if (!length) {
            answer_.head = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
            write_head();
            return;
        }
        buffer_.erase(0, head_size);
        request_ = std::move(*request);
        const std::size_t missing = *length > buffer_.size() ? *length - buffer_.size() : 0;
        asio::async_read(
            socket_, asio::dynamic_buffer(buffer_), asio::transfer_exactly(missing),
            [self = shared_from_this(), length = *length](error_code error, std::size_t) {
                if (!error) {
                    self->on_body(length);
                }
            });
    }

    void on_body(std::size_t length) {
        request_.body = buffer_.substr(0, length);
        answer_ = answerer_(request_);
        unsent_ = answer_.body;
        write_head();
    }

    void write_head() {
        asio::async_write(socket_, asio::buffer(answer_.head),
                          [self = shared_from_this()](error_code error, std::size_t) {
                              if (!error) {
                                  self->write_piece();
                              }
                          });
    }

    void write_piece() {
        if (unsent_.empty()) {
            wait(answer_.hold_open, [](Session& self) { self.finish(); });
            return;
        }
        const std::size_t size =
            answer_.piece_size == 0 ? unsent_.size() : std::min(answer_.piece_size, unsent_.size());
        const auto piece = unsent_.substr(0, size);
        unsent_.remove_prefix(size);
        asio::async_write(socket_, asio::buffer(piece.data(), piece.size()),
                          [self = shared_from_this()](error_code error, std::size_t) {
                              if (error) {
                                  return;
                              }
                              if (self->unsent_.empty()) {
                                  self->write_piece();
                              } else {
                                  self->wait(self->answer_.piece_gap,
                                             [](Session& session) { session.write_piece(); });
                              }
                          });
    }

    template <typename Next>
    void wait(std::chrono::milliseconds duration, Next next) {
        timer_.expires_after(duration);
        timer_.async_wait([self = shared_from_this(), next](error_code error) {
            if (!error) {
                next(*self);
            }
        });
    }

    // The end of the body is the end of the connection (Connection: close).
    void finish() {
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    const HttpLoopback::Answerer& answerer_;
    std::string buffer_;
    WireRequest request_;
    WireAnswer answer_;
    std::string_view unsent_;
};

}  // namespace

std::optional<std::string> find_header(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_case(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

struct HttpLoopback::State {
    explicit State(Answerer answerer) : answerer(std::move(answerer)) {}

    void accept() {
        acceptor.async_accept([this](error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted || !acceptor.is_open()) {
                return;
            }
            if (!error) {
                error_code ignored;
                // Paced pieces must leave as separate segments, not wait for an ACK.
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<Session>(std::move(socket), answerer)->start();
            }
            accept();
        });
    }

    Answerer answerer;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    std::thread thread;
};

HttpLoopback::HttpLoopback(Answerer answerer)
    : state_(std::make_unique<State>(std::move(answerer))) {
    error_code error;
    const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
    // No SO_REUSEADDR: on Windows it would let another socket share the port.
    state_->acceptor.open(loopback.protocol(), error);
    if (!error) {
        state_->acceptor.bind(loopback, error);
    }
    if (!error) {
        state_->acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        throw std::runtime_error("the test HTTP server cannot listen on 127.0.0.1: " +
                                 error.message());
    }
    state_->port = state_->acceptor.local_endpoint().port();
    state_->accept();
    state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

HttpLoopback::~HttpLoopback() {
    state_->io.stop();
    state_->thread.join();
}

std::uint16_t HttpLoopback::port() const {
    return state_->port;
}

}  // namespace nimbo::testing
