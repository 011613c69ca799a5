/*
 * Runs a WebSocket server on the loopback address. The listener takes the first configured port
 * that can be bound and gives each accepted socket a Connection, which reads the HTTP request,
 * checks its origin, takes a place under the connection limit, upgrades, and then passes text
 * messages on until a read fails. Connections share the options, the place count and the last
 * status connection. Each runs on a strand of its own, and pending handlers hold the shared_ptr
 * that keeps the listener or connection alive.
 */
#include "game_channel/listener.hpp"

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/os_error_text.hpp"
#include "game_channel/origin.hpp"
#include "game_channel/status.hpp"

namespace nimbo::game_channel {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr int listen_backlog = 128;
// Sent instead of the upgrade to a foreign origin: no header fields at all.
constexpr std::string_view forbidden_response = "HTTP/1.1 403 Forbidden\r\n\r\nforbidden";
// Sent instead of the upgrade while every place is taken, in the same form.
constexpr std::string_view busy_response = "HTTP/1.1 503 Service Unavailable\r\n\r\nbusy";

// Operating-system errors read as everywhere else in the program.
std::string error_text(const boost::system::error_code& error) {
    // Errors of Asio and Beast themselves, such as end of stream, have categories of their own,
    // and their numbers are not operating-system codes.
    if (error.category() == boost::system::system_category()) {
        return base::os_error_text(error.message(), error.value());
    }
    return error.message();
}

// What every connection of one listener shares.
struct ChannelShared {
    GameChannelOptions options;
    // Connection ids start at 1, so the initial 0 matches none of them.
    StatusReporterCell last_status_connection{0};
    // Atomic because connections on different strands may change it at the same time.
    std::atomic<std::size_t> upgraded_connections{0};
};

// A place among the upgraded connections, held from the acceptance of the
// upgrade request until the connection ends.
class ConnectionPlace {
  public:
    ConnectionPlace() = default;
    // A copy would give the same place back a second time.
    ConnectionPlace(const ConnectionPlace&) = delete;
    ConnectionPlace& operator=(const ConnectionPlace&) = delete;
    ~ConnectionPlace() { give_back(); }

    // Takes a place unless all are taken.
    bool take(const std::shared_ptr<ChannelShared>& shared) {
        std::atomic<std::size_t>& count = shared->upgraded_connections;
        std::size_t open = count.load();
        // A separate check and increment could let two connections take the last place. The
        // exchange stores only if the count is still `open`; otherwise it reloads `open` and the
        // limit is tested again. With a limit of 8 and 7 open, two rivals may both read 7: one
        // stores 8, the other then sees 8 and is refused.
        do {
            if (open >= shared->options.connection_limit) {
                return false;
            }
        } while (!count.compare_exchange_weak(open, open + 1));
        // Set only on success, so a refused connection has nothing to give back.
        shared_ = shared;
        return true;
    }

    // The reset turns a repeated call into a no-op, so an early return of the place followed by
    // the destructor lowers the count once.
    void give_back() {
        if (shared_) {
            shared_->upgraded_connections.fetch_sub(1);
            shared_.reset();
        }
    }

  private:
    std::shared_ptr<ChannelShared> shared_;
};

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, std::uint64_t id, std::shared_ptr<ChannelShared> shared)
        : stream_(std::move(socket)), id_(id), shared_(std::move(shared)) {}

    // Uses shared_from_this, so a shared_ptr has to own the connection already; the constructor
    // could not do this.
    void start() {
        const GameChannelOptions& options = shared_->options;
        // The deadline is set once and partial reads do not renew it, so a peer that trickles its
        // request is still cut off. It also covers the answer written by refuse.
        stream_.expires_after(options.upgrade_time_limit);
        // Header and body are each held to the limit separately.
        parser_.header_limit(static_cast<std::uint32_t>(options.upgrade_request_limit));
        parser_.body_limit(options.upgrade_request_limit);
        http::async_read(stream_, buffer_, parser_,
                         beast::bind_front_handler(&Connection::on_request, shared_from_this()));
    }

  private:
    void on_request(beast::error_code error, std::size_t) {
        if (error) {
            return handshake_failed(error_text(error));
        }
        request_ = parser_.release();
        std::optional<std::string_view> origin;
        if (auto it = request_.find(http::field::origin); it != request_.end()) {
            origin = std::string_view(it->value().data(), it->value().size());
        }
        // The origin is checked before a place is taken, so foreign origins cannot use up the
        // places.
        if (!origin_allowed(origin, shared_->options.allowed_origin)) {
            shared_->options.error_line("[game channel] rejected connection from origin " +
                                        std::string(*origin));
            return refuse(forbidden_response, "HTTP error: 403 Forbidden");
        }
        if (!place_.take(shared_)) {
            shared_->options.error_line("[game channel] refused a connection: " +
                                        std::to_string(shared_->options.connection_limit) +
                                        " connections are open");
            return refuse(busy_response, "HTTP error: 503 Service Unavailable");
        }
        // From here the WebSocket stream keeps the time: the rest of the
        // upgrade within the same limit, then the idle limit, which the
        // stream's pings keep a live peer within.
        stream_.expires_never();
        // The TCP stream moves into the WebSocket stream, so stream_ must not be used after this;
        // refuse works on stream_ and is therefore called only before it.
        socket_.emplace(std::move(stream_));
        socket_->set_option(websocket::stream_base::timeout{
            shared_->options.upgrade_time_limit, shared_->options.idle_time_limit, true});
        // A longer message makes the read fail, which ends the connection in on_message.
        socket_->read_message_max(shared_->options.message_limit);
        // The request has already been read from the socket, so the accept is handed the parsed
        // one instead of waiting for another.
        socket_->async_accept(
            request_, beast::bind_front_handler(&Connection::on_accept, shared_from_this()));
    }

    // Answers `response` instead of the upgrade and ends the connection.
    void refuse(std::string_view response, std::string reason) {
        // net::buffer copies nothing, so the bytes of `response` have to outlive the write; both
        // callers pass constants.
        net::async_write(stream_, net::buffer(response.data(), response.size()),
                         [self = shared_from_this(), reason = std::move(reason)](beast::error_code,
                                                                                 std::size_t) {
                             beast::error_code ignored;
                             // The answers carry no length field, so the end of the sending side
                             // is what tells the peer that the body is complete.
                             self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                             self->handshake_failed(reason);
                         });
    }

    void on_accept(beast::error_code error) {
        if (error) {
            place_.give_back();
            return handshake_failed(error_text(error));
        }
        read_message();
    }

    // One read is pending at a time: on_message asks for the next only after handling the last, so
    // messages keep their order and message_ is not filled while it is being read.
    void read_message() {
        socket_->async_read(message_,
                            beast::bind_front_handler(&Connection::on_message, shared_from_this()));
    }

    void on_message(beast::error_code error, std::size_t) {
        if (error) {
            // Close, end of stream, the idle limit and read errors alike end
            // the connection. Its place is free before the presence hears.
            place_.give_back();
            // Reached only after a completed upgrade; refused and failed handshakes are logged but
            // not reported to the presence.
            on_channel_closed(id_, shared_->last_status_connection, shared_->options.presence);
            return;
        }
        // Binary messages are dropped and reading goes on.
        if (socket_->got_text()) {
            const std::string text = beast::buffers_to_string(message_.data());
            on_channel_text(id_, shared_->last_status_connection, text, shared_->options.presence,
                            shared_->options.error_line);
        }
        // async_read appends to the buffer, so without this the next text would begin with the
        // previous message.
        message_.consume(message_.size());
        read_message();
    }

    void handshake_failed(const std::string& text) {
        shared_->options.error_line("[game channel handshake] " + text);
    }

    beast::tcp_stream stream_;
    // Empty until a request has passed the origin and place checks; from then on it owns the TCP
    // stream.
    std::optional<websocket::stream<beast::tcp_stream>> socket_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    http::request<http::string_body> request_;
    beast::flat_buffer message_;
    std::uint64_t id_;
    std::shared_ptr<ChannelShared> shared_;
    // Last: a connection destroyed without ending (its runtime stopped)
    // gives its place back before its socket closes.
    ConnectionPlace place_;
};

class Listener : public std::enable_shared_from_this<Listener> {
  public:
    Listener(net::io_context& io, GameChannelOptions options)
        : io_(io),
          acceptor_(net::make_strand(io)),
          pause_(acceptor_.get_executor()),
          shared_(std::make_shared<ChannelShared>(std::move(options))) {}

    void start() {
        const GameChannelOptions& options = shared_->options;
        // Ports are tried in their given order and the first success ends the search: with 4001
        // and 4002 configured and 4001 in use, the failure is logged and 4002 is served.
        for (std::uint16_t port : options.ports) {
            if (auto bound = bind(port); !bound) {
                options.error_line("[game channel bind :" + std::to_string(port) + "] " +
                                   error_text(bound.error()));
                continue;
            }
            // The port is read back from the acceptor, so a configured 0 shows the number the
            // system picked.
            options.output_line("[game channel] listening on 127.0.0.1:" +
                                std::to_string(acceptor_.local_endpoint().port()));
            accept();
            return;
        }
        // No handler is pending at this point, so the listener is destroyed once the posted start
        // has finished.
        options.error_line("[game channel] all ports are busy, channel disabled");
    }

  private:
    // Opens, binds and listens on `port`; on failure the acceptor is closed
    // again so that the next port can be tried.
    std::expected<void, beast::error_code> bind(std::uint16_t port) {
        // Each step runs only while `error` is clear, so it keeps the first failure.
        beast::error_code error;
        const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
        acceptor_.open(endpoint.protocol(), error);
        if (!error && shared_->options.reuse_address) {
            acceptor_.set_option(net::socket_base::reuse_address(true), error);
        }
        if (!error) {
            acceptor_.bind(endpoint, error);
        }
        if (!error) {
            acceptor_.listen(listen_backlog, error);
        }
        if (!error) {
            return {};
        }
        // Closing reports into a separate variable so that the cause of the failure is not
        // overwritten.
        beast::error_code ignored;
        acceptor_.close(ignored);
        return std::unexpected(error);
    }

    void accept() {
        // The new socket gets its own strand: handlers of one connection do not overlap even when
        // several threads run the io_context, while different connections can proceed in parallel.
        acceptor_.async_accept(net::make_strand(io_),
                               beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
    }

    void on_accept(beast::error_code error, tcp::socket socket) {
        if (error) {
            shared_->options.error_line("[game channel accept] " + error_text(error));
            // An error such as running out of file descriptors may last, and accepting again at
            // once would spin and flood the log.
            pause_.expires_after(shared_->options.accept_retry_pause);
            pause_.async_wait([self = shared_from_this()](beast::error_code) { self->accept(); });
            return;
        }
        // The temporary shared_ptr ends with this statement; from then on the read begun in start
        // keeps the connection alive.
        std::make_shared<Connection>(std::move(socket), ++next_connection_id_, shared_)->start();
        accept();
    }

    net::io_context& io_;
    // Declared before pause_, which takes its executor from the acceptor during construction.
    tcp::acceptor acceptor_;
    net::steady_timer pause_;
    std::shared_ptr<ChannelShared> shared_;
    // Changed only in on_accept, and with a single accept pending at a time it needs no lock.
    std::uint64_t next_connection_id_ = 0;
};

}  // namespace

void start_game_channel(boost::asio::io_context& io, GameChannelOptions options) {
    auto listener = std::make_shared<Listener>(io, std::move(options));
    // Binding happens once the io_context runs, so this function returns before any port is open,
    // and bind failures reach the error_line callback, not the caller. The lambda's copy keeps the
    // listener alive until its first accept is pending.
    net::post(io, [listener] { listener->start(); });
}

}  // namespace nimbo::game_channel
