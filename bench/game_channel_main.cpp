// The game channel under load: N loopback WebSocket clients send status
// reports flat out for a fixed time. The channel runs in a child process on
// two runtime workers, as the host runs it, with a stand-in for send_presence
// that notes when each report arrived there; the parent process drives the
// clients. Reports carry their send time (monotonic clock, shared by both
// processes) in "startedAt".
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "game_channel/listener.hpp"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::atol(line.c_str() + std::string_view(field).size());
        }
    }
    return -1;
}

void write_all(int fd, const std::string& text) {
    (void)!::write(fd, text.data(), text.size());
}

std::string read_line(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

// The launcher side: listens, records arrival latencies until told to stop,
// then reports "count p50_us p99_us rss_kib hwm_kib". It takes the round's
// clients, however many more than the product's cap on connections.
[[noreturn]] void run_channel(int report_fd, int control_fd, int clients) {
    std::mutex mutex;
    std::vector<std::int64_t> latencies;
    latencies.reserve(1 << 24);

    net::io_context io;
    auto work = net::make_work_guard(io);
    nimbo::game_channel::GameChannelOptions options;
    options.ports = {0};
    options.connection_limit = static_cast<std::size_t>(clients);
    options.output_line = [&](std::string_view line) {
        write_all(report_fd, std::string(line.substr(line.rfind(':') + 1)) + "\n");
    };
    options.presence =
        [&](nimbo::presence::PresenceCommand command) -> std::expected<void, std::string> {
        const auto& report = std::get<nimbo::presence::PresenceCommand::InGame>(command.value);
        const std::int64_t latency = monotonic_ns() - report.started_at.value_or(0);
        std::lock_guard lock(mutex);
        latencies.push_back(latency);
        return {};
    };
    nimbo::game_channel::start_game_channel(io, std::move(options));
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i) {
        workers.emplace_back([&] { io.run(); });
    }
    read_line(control_fd);  // "stop"
    const long rss = status_kib("VmRSS:");
    const long hwm = status_kib("VmHWM:");
    std::vector<std::int64_t> sorted;
    {
        std::lock_guard lock(mutex);
        sorted = latencies;
    }
    std::sort(sorted.begin(), sorted.end());
    const auto percentile = [&](double p) {
        return sorted.empty() ? 0
                              : sorted[static_cast<std::size_t>(p * (sorted.size() - 1))] / 1000;
    };
    write_all(report_fd, std::to_string(sorted.size()) + " " + std::to_string(percentile(0.5)) +
                             " " + std::to_string(percentile(0.99)) + " " + std::to_string(rss) +
                             " " + std::to_string(hwm) + "\n");
    std::_Exit(0);
}

class Client : public std::enable_shared_from_this<Client> {
  public:
    Client(net::io_context& io, std::int64_t player, std::atomic<bool>& sending)
        : socket_(io), player_(player), sending_(sending) {}

    void start(tcp::endpoint endpoint) {
        socket_.next_layer().async_connect(
            endpoint, [self = shared_from_this()](beast::error_code e) {
                if (e) {
                    std::fprintf(stderr, "connect: %s\n", e.message().c_str());
                    return;
                }
                self->socket_.async_handshake("127.0.0.1", "/", [self](beast::error_code e) {
                    if (e) {
                        std::fprintf(stderr, "handshake: %s\n", e.message().c_str());
                        return;
                    }
                    self->socket_.text(true);
                    self->send();
                });
            });
    }

    void close() {
        beast::error_code ignored;
        socket_.next_layer().close(ignored);
    }

    std::uint64_t sent = 0;

  private:
    void send() {
        if (!sending_) {
            return;
        }
        message_ = R"({"type":"status","playerId":)" + std::to_string(player_) +
                   R"(,"text":"на роботі","startedAt":)" + std::to_string(monotonic_ns()) + "}";
        socket_.async_write(net::buffer(message_),
                            [self = shared_from_this()](beast::error_code e, std::size_t) {
                                if (!e) {
                                    ++self->sent;
                                    self->send();
                                }
                            });
    }

    websocket::stream<tcp::socket> socket_;
    std::int64_t player_;
    std::atomic<bool>& sending_;
    std::string message_;
};

void run_round(int clients, int seconds) {
    int report[2], control[2];
    if (::pipe(report) != 0 || ::pipe(control) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        run_channel(report[1], control[0], clients);
    }
    const auto port = static_cast<std::uint16_t>(std::stoi(read_line(report[0])));

    net::io_context io;
    std::atomic<bool> sending{true};
    std::vector<std::shared_ptr<Client>> all;
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    for (int i = 0; i < clients; ++i) {
        all.push_back(std::make_shared<Client>(io, i + 1, sending));
        all.back()->start(endpoint);
    }
    net::steady_timer stop(io, std::chrono::seconds(seconds));
    stop.async_wait([&](beast::error_code) {
        sending = false;
        // Let what is in flight arrive, then report.
        auto drain = std::make_shared<net::steady_timer>(io, std::chrono::seconds(1));
        drain->async_wait([&, drain](beast::error_code) { io.stop(); });
    });
    io.run();
    std::uint64_t sent = 0;
    for (const auto& client : all) {
        sent += client->sent;
    }
    write_all(control[1], "stop\n");
    std::size_t count = 0;
    long p50 = 0, p99 = 0, rss = 0, hwm = 0;
    std::sscanf(read_line(report[0]).c_str(), "%zu %ld %ld %ld %ld", &count, &p50, &p99, &rss,
                &hwm);
    ::waitpid(child, nullptr, 0);
    for (const auto& client : all) {
        client->close();
    }
    std::printf(
        "%5d clients: %9.0f messages/s (%zu of %llu sent arrived), send to send_presence "
        "p50 %ld us, p99 %ld us, launcher RSS %ld KiB (peak %ld KiB)\n",
        clients, static_cast<double>(count) / seconds, count, static_cast<unsigned long long>(sent),
        p50, p99, rss, hwm);
    std::fflush(stdout);
    for (int fd : {report[0], report[1], control[0], control[1]}) {
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {1, 100, 1000};
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    for (int clients : counts) {
        run_round(clients, seconds);
    }
}
