#include "support/discord_peer.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <stdexcept>

namespace nimbo::testing {
namespace {

struct Connection {
    int id = 0;
    std::string buffer;
    bool answered = false;
};

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::uint32_t u32_le(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

}  // namespace

std::string ready_reply() {
    return encode_frame(
        1,
        R"({"cmd":"DISPATCH","data":{"v":1,"user":{"id":"1","username":"тест"}},"evt":"READY","nonce":null})");
}

std::string encode_frame(std::uint32_t opcode, const std::string& payload) {
    std::string frame(8, '\0');
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) {
        frame[i] = static_cast<char>((opcode >> (8 * i)) & 0xFF);
        frame[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return frame + payload;
}

DiscordPeer::DiscordPeer(std::filesystem::path socket_path, std::string reply,
                         bool close_after_reply)
    : path_(std::move(socket_path)),
      reply_(std::move(reply)),
      close_after_reply_(close_after_reply) {
    std::filesystem::create_directories(path_.parent_path());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe(wake_) != 0) {
        throw std::runtime_error("the Discord peer cannot listen on " + path_.string());
    }
    thread_ = std::thread([this] { serve(); });
}

DiscordPeer::~DiscordPeer() {
    const char stop = 's';
    (void)!::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    std::filesystem::remove(path_);
}

std::vector<RawFrame> DiscordPeer::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<RawFrame> DiscordPeer::wait_for_frames(std::size_t count,
                                                   std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
    return frames_;
}

void DiscordPeer::drop_connections() {
    {
        std::lock_guard lock(mutex_);
        drop_requested_ = true;
    }
    const char drop = 'd';
    (void)!::write(wake_[1], &drop, 1);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !drop_requested_; });
}

void DiscordPeer::serve() {
    std::map<int, Connection> connections;
    int next_id = 0;
    for (;;) {
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& [fd, connection] : connections) {
            fds.push_back({fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            char signal;
            (void)!::read(wake_[0], &signal, 1);
            if (signal == 's') {
                break;
            }
            for (const auto& [fd, connection] : connections) {
                ::close(fd);
            }
            connections.clear();
            std::lock_guard lock(mutex_);
            drop_requested_ = false;
            changed_.notify_all();
            continue;
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                connections[fd].id = ++next_id;
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            Connection& connection = connections[fds[i].fd];
            char chunk[4096];
            const ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(fds[i].fd);
                connections.erase(fds[i].fd);
                continue;
            }
            connection.buffer.append(chunk, static_cast<std::size_t>(n));
            bool close_now = false;
            while (connection.buffer.size() >= 8) {
                const std::uint32_t length = u32_le(connection.buffer.data() + 4);
                if (connection.buffer.size() < 8 + length) {
                    break;
                }
                RawFrame frame;
                frame.connection = connection.id;
                std::memcpy(frame.header.data(), connection.buffer.data(), 8);
                frame.opcode = u32_le(connection.buffer.data());
                frame.payload = connection.buffer.substr(8, length);
                connection.buffer.erase(0, 8 + length);
                {
                    std::lock_guard lock(mutex_);
                    frames_.push_back(frame);
                }
                changed_.notify_all();
                if (!connection.answered) {
                    connection.answered = true;
                    write_all(fds[i].fd, reply_);
                    close_now = close_after_reply_;
                }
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

}  // namespace nimbo::testing
