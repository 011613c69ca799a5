#include "support/discord_peer.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

#include "base/utf8_path.hpp"

namespace nimbo::testing {
namespace {

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

// A Unix socket and one thread that polls it, its connections and a wake-up pipe.
struct DiscordPeer::Listener {
    Listener(DiscordPeer& owner, std::filesystem::path socket_path)
        : peer(owner), path(std::move(socket_path)) {
        std::filesystem::create_directories(path.parent_path());
        const std::string name = base::path_utf8(path);
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
        if (socket < 0 ||
            ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket, 16) != 0 || ::pipe(wake) != 0) {
            throw std::runtime_error("the Discord peer cannot listen on " + name);
        }
        thread = std::thread([this] { serve(); });
    }

    ~Listener() {
        signal('s');
        thread.join();
        ::close(socket);
        ::close(wake[0]);
        ::close(wake[1]);
        std::filesystem::remove(path);
    }

    void signal(char what) { (void)!::write(wake[1], &what, 1); }

    void drop() {
        {
            std::lock_guard lock(mutex);
            drop_requested = true;
        }
        signal('d');
        std::unique_lock lock(mutex);
        dropped.wait(lock, [&] { return !drop_requested; });
    }

    void serve() {
        std::map<int, Connection> connections;
        for (;;) {
            std::vector<pollfd> fds = {{wake[0], POLLIN, 0}, {socket, POLLIN, 0}};
            for (const auto& [fd, connection] : connections) {
                fds.push_back({fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                continue;
            }
            if (fds[0].revents & POLLIN) {
                char what = 0;
                (void)!::read(wake[0], &what, 1);
                if (what == 's') {
                    break;
                }
                for (const auto& [fd, connection] : connections) {
                    ::close(fd);
                }
                connections.clear();
                std::lock_guard lock(mutex);
                drop_requested = false;
                dropped.notify_all();
                continue;
            }
            if (fds[1].revents & POLLIN) {
                if (const int fd = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0) {
                    connections.emplace(fd, peer.accepted());
                }
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    continue;
                }
                char chunk[4096];
                const ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
                bool close_now = n <= 0;
                if (n > 0) {
                    const Response response = peer.received(
                        connections.at(fds[i].fd), std::string_view(chunk, std::size_t(n)));
                    write_all(fds[i].fd, response.write);
                    close_now = response.close;
                }
                if (close_now) {
                    ::close(fds[i].fd);
                    connections.erase(fds[i].fd);
                }
            }
        }
        for (const auto& [fd, connection] : connections) {
            ::close(fd);
        }
    }

    DiscordPeer& peer;
    std::filesystem::path path;
    int socket = -1;
    int wake[2] = {-1, -1};
    std::mutex mutex;
    std::condition_variable dropped;
    bool drop_requested = false;
    std::thread thread;
};

DiscordPeer::DiscordPeer(std::filesystem::path endpoint, std::string reply, bool close_after_reply)
    : reply_(std::move(reply)), close_after_reply_(close_after_reply) {
    listener_ = std::make_unique<Listener>(*this, std::move(endpoint));
}

DiscordPeer::~DiscordPeer() = default;

void DiscordPeer::drop_connections() {
    listener_->drop();
}

}  // namespace nimbo::testing
