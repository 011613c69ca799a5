#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/os_error.hpp"

namespace nimbo::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view request_line = "activate\n";
constexpr std::string_view answer_line = "ok\n";

class Socket {
  public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

std::string os_text(std::string_view what) {
    return std::string(what) + ": " + last_os_error().text();
}

// The abstract socket address: it vanishes with its last holder, so a crashed
// launcher leaves nothing behind that could turn later starts away.
struct Address {
    sockaddr_un storage{};
    socklen_t length = 0;
};

Address address_for(std::string_view identifier) {
    const std::string name = std::string(identifier) + ".instance." + std::to_string(::getuid());
    Address address;
    address.storage.sun_family = AF_UNIX;
    const std::size_t size = std::min(name.size(), sizeof address.storage.sun_path - 1);
    std::memcpy(address.storage.sun_path + 1, name.data(), size);
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
    const auto ms = std::max<long long>(timeout.count(), 1);
    timeval value{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

enum class Exchange { answered, gone, silent };

// Hands the request to the instance at the other end of `fd`.
Exchange exchange_request(int fd, std::chrono::milliseconds timeout) {
    set_timeouts(fd, timeout);
    if (::send(fd, request_line.data(), request_line.size(), MSG_NOSIGNAL) < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK ? Exchange::silent : Exchange::gone;
    }
    char reply[8] = {};
    const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return Exchange::silent;
    }
    if (got > 0 && std::string_view(reply, static_cast<std::size_t>(got)) == answer_line) {
        return Exchange::answered;
    }
    return Exchange::gone;  // closed without an answer: that instance is exiting
}

// The listening socket of the running instance, answered on a thread of its
// own; a pipe wakes that thread when the guard lets go.
class UnixSocketGuard final : public SingleInstanceGuard {
  public:
    explicit UnixSocketGuard(int listener) : listener_(listener) {}
    ~UnixSocketGuard() override { release(); }
    UnixSocketGuard(const UnixSocketGuard&) = delete;
    UnixSocketGuard& operator=(const UnixSocketGuard&) = delete;

    void listen(std::function<void()> activated) override {
        if (listener_.get() < 0 || thread_.joinable() || ::pipe2(wake_, O_CLOEXEC) != 0) {
            return;
        }
        thread_ = std::thread([this, activated = std::move(activated)] {
            while (wait_for_request()) {
                if (answer_one()) {
                    activated();
                }
            }
        });
    }

    void release() override {
        if (thread_.joinable()) {
            (void)::write(wake_[1], "x", 1);
            if (thread_.get_id() == std::this_thread::get_id()) {
                thread_.detach();
            } else {
                thread_.join();
            }
        }
        for (int& end : wake_) {
            if (end >= 0) {
                ::close(std::exchange(end, -1));
            }
        }
        Socket closed(listener_.release());
    }

  private:
    // True when a later start is waiting; false once the guard lets go.
    bool wait_for_request() {
        pollfd entries[2] = {{listener_.get(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(entries, 2, -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            return ready > 0 && (entries[1].revents & POLLIN) == 0;
        }
    }

    // Answers one waiting request; true when it came from this user's launcher.
    bool answer_one() {
        Socket peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (peer.get() < 0 || !peer_is_this_user(peer.get())) {
            return false;
        }
        set_timeouts(peer.get(), std::chrono::milliseconds(1000));
        char request[16] = {};
        const ssize_t got = ::recv(peer.get(), request, sizeof request, 0);
        if (got <= 0 || std::string_view(request, static_cast<std::size_t>(got)) != request_line) {
            return false;
        }
        ::send(peer.get(), answer_line.data(), answer_line.size(), MSG_NOSIGNAL);
        return true;
    }

    Socket listener_;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace

std::expected<SingleInstanceClaim, std::string> claim_single_instance(
    std::string_view identifier, SingleInstanceOptions options) {
    const Address address = address_for(identifier);
    const auto deadline = Clock::now() + options.patience;
    const auto* raw = reinterpret_cast<const sockaddr*>(&address.storage);
    for (;;) {
        Socket socket;
        if (socket.get() < 0) {
            return std::unexpected(os_text("cannot create the instance socket"));
        }
        if (::connect(socket.get(), raw, address.length) == 0) {
            if (!peer_is_this_user(socket.get())) {
                return std::unexpected("the instance socket is held by another user");
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            switch (exchange_request(socket.get(), left)) {
                case Exchange::answered:
                    return ForwardedToRunning{};
                case Exchange::silent:
                    return std::unexpected("the running launcher does not answer");
                case Exchange::gone:
                    break;
            }
        } else if (errno == ECONNREFUSED || errno == ENOENT) {
            if (::bind(socket.get(), raw, address.length) == 0 && ::listen(socket.get(), 8) == 0) {
                ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);
                return std::make_unique<UnixSocketGuard>(socket.release());
            }
            if (errno != EADDRINUSE) {
                return std::unexpected(os_text("cannot listen on the instance socket"));
            }
        } else {
            return std::unexpected(os_text("cannot reach the running launcher"));
        }
        if (Clock::now() >= deadline) {
            return std::unexpected("the running launcher neither answers nor ends");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace nimbo::platform
