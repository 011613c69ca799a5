/*
 * Runs a real channel on loopback and talks to it through WebSocket clients or raw TCP, then
 * compares the presence commands and log lines it leaves in recorders. A ChannelFixture starts the
 * channel and two worker threads; the test asks it for the port, connects, sends status reports
 * and waits for the recorders to reach a count. Because the workers run beside the test thread, a
 * result has to be waited for before it is compared or before a step that depends on it.
 */
#include "game_channel/listener.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "base/os_error_text.hpp"
#include "platform/edition.hpp"
#include "presence/presence.hpp"
#include "support/line_recorder.hpp"
#include "support/recording_presence.hpp"

namespace nimbo::game_channel {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using presence::PresenceCommand;
using InGame = PresenceCommand::InGame;
using Launcher = PresenceCommand::Launcher;

// The spaces around the text are there to be trimmed: reported, the command expected from this
// message, holds the bare word.
const std::string status_report = R"({"type":"status","playerId":17,"text":" тест "})";
const PresenceCommand reported{InGame{17, std::nullopt, "тест"}};

// The system's own words for a port in use, as the channel writes them.
std::string address_in_use() {
    const boost::system::error_code in_use = net::error::address_in_use;
    return base::os_error_text(in_use.message(), in_use.value());
}

// A loopback port that something else is listening on.
struct TakenPort {
    // Port 0 lets the system pick a free one, and constructing the acceptor binds and listens at
    // once. The io_context is never run; the port stays taken for as long as the object lives.
    net::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0)};
    std::uint16_t port() const { return acceptor.local_endpoint().port(); }
};

// The channel on its own runtime with two workers, as the host runs it.
struct ChannelFixture {
    net::io_context io;
    // Keeps the workers inside io.run() even when no operation is pending, for instance after all
    // ports turned out to be taken.
    net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
    testing::RecordingPresence presence;
    testing::LineRecorder output;
    testing::LineRecorder errors;
    std::vector<std::thread> workers;

    // By default the system picks the port and commands go to the recorder. adjust runs after the
    // defaults are set, so it can replace any of them.
    explicit ChannelFixture(std::vector<std::uint16_t> ports = {0},
                            std::optional<presence::PresenceSender> sender = std::nullopt,
                            const std::function<void(GameChannelOptions&)>& adjust = {}) {
        GameChannelOptions options;
        options.ports = std::move(ports);
        options.allowed_origin = "http://nimbo-ui";
        // On Windows address reuse would let the channel bind a port that another socket is using,
        // and no bind error would appear.
        options.reuse_address = platform::edition().target != "windows";
        options.presence = sender ? *sender : presence.sender();
        options.output_line = output.writer();
        options.error_line = errors.writer();
        if (adjust) {
            adjust(options);
        }
        start_game_channel(io, std::move(options));
        for (int i = 0; i < 2; ++i) {
            workers.emplace_back([this] { io.run(); });
        }
    }
    // stop() makes run() return despite the work guard; without it the joins would wait for ever.
    // Joining here, before the members are destroyed, keeps the workers off recorders that are
    // gone.
    ~ChannelFixture() {
        io.stop();
        for (auto& worker : workers) {
            worker.join();
        }
    }

    // The port from the "listening" line.
    std::uint16_t port() {
        // Waits for the channel's first output line and parses the digits after the prefix. A
        // missing or different line records a failure and gives 0.
        const auto lines = output.wait_for(1);
        const std::string prefix = "[game channel] listening on 127.0.0.1:";
        if (lines.empty() || !lines[0].starts_with(prefix)) {
            ADD_FAILURE() << "the channel is not listening";
            return 0;
        }
        return static_cast<std::uint16_t>(std::stoi(lines[0].substr(prefix.size())));
    }
};

// A real WebSocket client on its own socket.
struct Client {
    net::io_context io;
    websocket::stream<tcp::socket> socket{io};

    // Connects and upgrades with blocking calls, so io needs no run. Without an origin the request
    // has no Origin header; a refused upgrade throws beast::system_error.
    Client(std::uint16_t port, std::optional<std::string> origin = std::nullopt) {
        socket.next_layer().connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port));
        if (origin) {
            socket.set_option(websocket::stream_base::decorator(
                [origin = *origin](websocket::request_type& request) {
                    request.set(beast::http::field::origin, origin);
                }));
        }
        socket.handshake("127.0.0.1:" + std::to_string(port), "/");
    }
    void send(const std::string& text) {
        // The message type sticks to the stream, so it is set again for each send; a test may have
        // switched to binary.
        socket.text(true);
        socket.write(net::buffer(text));
    }
    void close() { socket.close(websocket::close_code::normal); }
};

// Sends `request` on a plain TCP connection and reads the answer to the end
// (or for 20 seconds, so that a connection left open fails a test instead of
// holding it).
std::string raw_exchange(std::uint16_t port, const std::string& request) {
    net::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port));
    net::write(socket, net::buffer(request));
    std::string answer;
    // With no completion condition the read goes on until an error, normally the end of the
    // stream, so the handler ignores it. run_for returns as soon as the read is done, and what
    // arrived by then stays in answer.
    net::async_read(socket, net::dynamic_buffer(answer), [](beast::error_code, std::size_t) {});
    io.run_for(std::chrono::seconds(20));
    return answer;
}

// The Origin header comes last, followed by the blank line, so a caller can insert more headers
// just before the final two bytes. The fixed key suffices because raw_exchange doesn't verify the
// accept value.
std::string upgrade_request(std::uint16_t port, const std::string& origin) {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
           "Origin: " +
           origin + "\r\n\r\n";
}

TEST(GameChannelListener, ATakenPortMovesTheChannelToTheNext) {
    TakenPort taken;
    ChannelFixture channel({taken.port(), 0});
    const std::uint16_t port = channel.port();
    EXPECT_NE(port, 0);
    // No wait is needed: the failed bind comes before the listening line that port() has already
    // waited for.
    EXPECT_EQ(channel.errors.lines(),
              std::vector<std::string>{"[game channel bind :" + std::to_string(taken.port()) +
                                       "] " + address_in_use()});

    Client client(port, "http://nimbo-ui");
    client.send(status_report);
    EXPECT_EQ(channel.presence.wait_for(1), std::vector<PresenceCommand>{reported});
}

TEST(GameChannelListener, AllPortsTakenDisablesTheChannel) {
    TakenPort first, second, third;
    ChannelFixture channel({first.port(), second.port(), third.port()});
    const auto lines = channel.errors.wait_for(4);
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint16_t port = std::vector{first.port(), second.port(), third.port()}[i];
        EXPECT_EQ(lines[i],
                  "[game channel bind :" + std::to_string(port) + "] " + address_in_use());
    }
    EXPECT_EQ(lines[3], "[game channel] all ports are busy, channel disabled");
    EXPECT_TRUE(channel.output.lines().empty());
}

TEST(GameChannelListener, UpgradesUnderTheOriginRule) {
    ChannelFixture channel;
    const std::uint16_t port = channel.port();
    // A missing header, a value with non-ASCII bytes and a different case are let in as well as
    // the exact origin.
    const std::vector<std::optional<std::string>> accepted = {
        std::nullopt, "http://nimbo-\xC3\xBCi", "HTTP://NIMBO-UI", "http://nimbo-ui"};
    std::vector<std::unique_ptr<Client>> clients;  // kept open: a close would hand back
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        SCOPED_TRACE(i);
        clients.push_back(std::make_unique<Client>(port, accepted[i]));
        clients.back()->send(status_report);
        EXPECT_EQ(channel.presence.wait_for(i + 1).size(), i + 1);
    }
    EXPECT_TRUE(channel.errors.lines().empty());
}

TEST(GameChannelListener, AForeignOriginGetsTheBare403) {
    ChannelFixture channel;
    const std::uint16_t port = channel.port();
    // The trailing slash alone makes this a different origin. The answer is compared whole, so an
    // added header would fail too.
    EXPECT_EQ(raw_exchange(port, upgrade_request(port, "http://nimbo-ui/")),
              "HTTP/1.1 403 Forbidden\r\n\r\nforbidden");
    EXPECT_EQ(
        channel.errors.wait_for(2),
        (std::vector<std::string>{"[game channel] rejected connection from origin http://nimbo-ui/",
                                  "[game channel handshake] HTTP error: 403 Forbidden"}));
    EXPECT_THROW(Client(port, "https://nimbo-ui"), beast::system_error);
    EXPECT_TRUE(channel.presence.commands().empty());
}

TEST(GameChannelListener, ARequestThatIsNoUpgradeFailsTheHandshake) {
    ChannelFixture channel;
    const std::uint16_t port = channel.port();
    const std::string answer = raw_exchange(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << answer;
    const auto lines = channel.errors.wait_for(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[game channel handshake] ")) << lines[0];
}

// Connections that never finish their upgrade would otherwise hold a
// descriptor each for ever, until the listener could accept nothing more.
TEST(GameChannelListener, IdleConnectionsNeitherKeepTheGameOutNorOutliveTheLimit) {
    ChannelFixture channel({0}, std::nullopt,
                           [](GameChannelOptions& options) { options.upgrade_time_limit = 3s; });
    const std::uint16_t port = channel.port();
    net::io_context io;
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 2000; ++i) {
        idle.emplace_back(io).connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port));
    }
    Client game(port, "http://nimbo-ui");
    game.send(status_report);
    EXPECT_EQ(channel.presence.wait_for(1), std::vector<PresenceCommand>{reported});

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::size_t open = idle.size();
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        open = 0;
        for (tcp::socket& socket : idle) {
            // In non-blocking mode an open connection with nothing to read reports would_block;
            // the end of the stream or a reset means the channel closed it.
            socket.non_blocking(true);
            std::array<char, 1> byte;
            beast::error_code error;
            socket.read_some(net::buffer(byte), error);
            open += error == net::error::would_block ? 1 : 0;
        }
    }
    EXPECT_EQ(open, 0u) << "idle connections outlived the upgrade time limit";
    game.send(status_report);  // the upgraded game is not held to the limit
    EXPECT_EQ(channel.presence.wait_for(2).size(), 2u);
}

// Only upgraded connections take a place: one waiting for its upgrade takes
// none, a failed upgrade gives its place back, and so does a closed one.
TEST(GameChannelListener, UpgradesBeyondTheConnectionLimitAreRefusedUntilOneCloses) {
    ChannelFixture channel({0}, std::nullopt,
                           [](GameChannelOptions& options) { options.connection_limit = 2; });
    const std::uint16_t port = channel.port();
    net::io_context io;
    tcp::socket waiting(io);
    // Stays connected without sending a request through the whole test; if it took a place, second
    // would be refused.
    waiting.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port));
    // Three failures against a limit of 2: if even one kept its place, first and second could not
    // both connect.
    for (int i = 0; i < 3; ++i) {
        const std::string answer =
            raw_exchange(port, "GET / HTTP/1.1\r\nHost: x\r\nOrigin: http://nimbo-ui\r\n\r\n");
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << answer;
    }
    ASSERT_EQ(channel.errors.wait_for(3).size(), 3u);

    Client first(port);
    first.send(status_report);
    EXPECT_EQ(channel.presence.wait_for(1), std::vector<PresenceCommand>{reported});
    Client second(port);
    EXPECT_EQ(raw_exchange(port, upgrade_request(port, "http://nimbo-ui")),
              "HTTP/1.1 503 Service Unavailable\r\n\r\nbusy");
    EXPECT_THROW(Client(port, "http://nimbo-ui"), beast::system_error);
    // The three failed upgrades gave one line each and the two refusals two each, 3 + 4 = 7; the
    // refusals start at indexes 3 and 5.
    const auto lines = channel.errors.wait_for(7);
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i : {3u, 5u}) {
        EXPECT_EQ(lines[i], "[game channel] refused a connection: 2 connections are open");
        EXPECT_EQ(lines[i + 1], "[game channel handshake] HTTP error: 503 Service Unavailable");
    }

    first.close();
    // first was the latest reporter, so its close brings the Launcher command. Waiting for it
    // makes sure the close has been noticed before third asks for the place.
    EXPECT_EQ(channel.presence.wait_for(2), (std::vector<PresenceCommand>{reported, {Launcher{}}}));
    Client third(port);
    third.send(status_report);
    EXPECT_EQ(channel.presence.wait_for(3).size(), 3u);
}

// Reads what arrives on the connection's socket without answering any of it
// (the channel's pings included); whether the channel closed it within
// `bound`, which only keeps a failing test from waiting for ever.
bool closed_while_not_answering(websocket::stream<tcp::socket>& socket, net::io_context& io,
                                std::chrono::seconds bound) {
    std::array<char, 256> buffer;
    bool closed = false;
    // Reads below the WebSocket layer, so a ping is just bytes and no pong goes out. The handler
    // starts the next read through the std::function, which lets the lambda call itself.
    std::function<void()> read = [&] {
        socket.next_layer().async_read_some(net::buffer(buffer),
                                            [&](beast::error_code error, std::size_t) {
                                                if (error) {
                                                    closed = true;
                                                    return;
                                                }
                                                read();
                                            });
    };
    read();
    // Returns early once the connection has closed, as no read is left. After a timeout a read is
    // still pending and refers to these locals, so the caller must not run io again.
    io.run_for(bound);
    return closed;
}

TEST(GameChannelListener, AnUpgradedPeerThatStopsAnsweringIsClosedAfterTheIdleLimit) {
    ChannelFixture channel({0}, std::nullopt,
                           [](GameChannelOptions& options) { options.idle_time_limit = 200ms; });
    Client client(channel.port());
    client.send(status_report);
    EXPECT_TRUE(closed_while_not_answering(client.socket, client.io, 20s));
    EXPECT_EQ(channel.presence.wait_for(2), (std::vector<PresenceCommand>{reported, {Launcher{}}}));
}

TEST(GameChannelListener, APeerThatAnswersThePingsOutlivesTheIdleLimit) {
    ChannelFixture channel({0}, std::nullopt,
                           [](GameChannelOptions& options) { options.idle_time_limit = 200ms; });
    Client client(channel.port());
    client.send(status_report);
    int pings = 0;
    client.socket.control_callback([&](websocket::frame_type kind, beast::string_view) {
        pings += kind == websocket::frame_type::ping ? 1 : 0;
    });
    // A read answers each ping by itself, as a browser does; four of them
    // come over twice the limit.
    beast::flat_buffer incoming;
    // This read stays pending while the test runs the context: the pings reach the control
    // callback and are answered through it.
    client.socket.async_read(incoming, [](beast::error_code, std::size_t) {});
    while (pings < 4 && client.io.run_one_for(20s) > 0) {
    }
    ASSERT_EQ(pings, 4);
    bool written = false;
    client.socket.async_write(net::buffer(status_report),
                              [&](beast::error_code error, std::size_t) { written = !error; });
    while (!written && client.io.run_one_for(20s) > 0) {
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(channel.presence.wait_for(2), (std::vector<PresenceCommand>{reported, reported}));
}

TEST(GameChannelListener, OversizedRequestsAndMessagesEndTheirConnection) {
    ChannelFixture channel({0}, std::nullopt, [](GameChannelOptions& options) {
        options.upgrade_request_limit = 1024;
        options.message_limit = 4096;
    });
    const std::uint16_t port = channel.port();
    std::string request = upgrade_request(port, "http://nimbo-ui");
    // Goes in before the last CRLF, which ends the header block, so the 2000 padding bytes belong
    // to a header and exceed the limit of 1024.
    request.insert(request.size() - 2, "X-Padding: " + std::string(2000, 'x') + "\r\n");
    EXPECT_FALSE(raw_exchange(port, request).starts_with("HTTP/1.1 101")) << "upgraded anyway";

    Client game(port, "http://nimbo-ui");
    // Well-formed apart from its length: 5000 characters of text against a limit of 4096, so size
    // alone can reject it.
    game.send(R"({"type":"status","playerId":17,"text":")" + std::string(5000, 'x') + "\"}");
    std::array<char, 16> buffer;
    beast::error_code error;
    // Blocks until the channel reacts, so the check below doesn't run before the message was
    // handled.
    game.socket.next_layer().read_some(net::buffer(buffer), error);  // the close frame or the end
    EXPECT_TRUE(channel.presence.commands().empty());
}

TEST(GameChannelListener, BinaryAndPingChangeNothingAndCloseHandsBack) {
    ChannelFixture channel;
    Client client(channel.port());
    // None of the three frames before the valid report may produce a command; had one done so, the
    // exact lists below would hold an extra entry.
    client.socket.binary(true);
    client.socket.write(net::buffer(status_report));
    client.socket.ping("are you there");
    client.send(R"({"type":"status"} trailing)");
    client.send(status_report);
    EXPECT_EQ(channel.presence.wait_for(1), std::vector<PresenceCommand>{reported});
    client.close();
    EXPECT_EQ(channel.presence.wait_for(2), (std::vector<PresenceCommand>{reported, {Launcher{}}}));
}

TEST(GameChannelListener, OnlyTheLatestReporterClosingHandsBack) {
    ChannelFixture channel;
    const std::uint16_t port = channel.port();
    Client first(port);
    Client second(port);
    first.send(status_report);
    // The two connections may be served by different workers, so this wait fixes which of them
    // reported last.
    channel.presence.wait_for(1);
    second.send(status_report);
    channel.presence.wait_for(2);
    first.close();
    second.close();
    EXPECT_EQ(channel.presence.wait_for(3),
              (std::vector<PresenceCommand>{reported, reported, {Launcher{}}}));
    // The first connection's close must not add a second hand-back.
    Client third(port);
    third.close();
    // Nothing arrives that could be waited for, so a wrong extra command gets 200 ms to show up.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(channel.presence.commands().size(), 3u);
}

TEST(GameChannelListener, WithoutPresenceEachReportWritesALineAndReadingGoesOn) {
    // Declared before the fixture so that it outlives the channel holding its sender.
    presence::PresenceSlot never_started;
    ChannelFixture channel({0}, never_started.sender());
    Client client(channel.port());
    client.send(status_report);
    // The second report gets its own line, which shows that the failure of the first didn't end
    // the connection.
    client.send(status_report);
    EXPECT_EQ(channel.errors.wait_for(2),
              (std::vector<std::string>(
                  2, "[game channel presence] Discord presence is not initialized")));
}

}  // namespace
}  // namespace nimbo::game_channel
