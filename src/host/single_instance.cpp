/*
 * Makes one process per user the running instance and lets later starts hand over their request
 * through an abstract Unix socket. claim_single_instance first tries to connect; if nobody listens
 * it binds the name itself and returns a guard owning the listener, and if somebody does it sends
 * the request and waits for the answer. The guard's answer_one plays the other side of that
 * exchange. Both ends check the peer's user id before they exchange data, and the claim loops
 * until it has an outcome or its deadline passes.
 */
#include "host/single_instance.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace nimbo::host {
namespace {

using Clock = std::chrono::steady_clock;
// Each side compares what one read returned with the whole text, so both programs must agree on
// these to the byte.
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
    // Gives up ownership: the destructor then sees -1 and leaves the descriptor open for its new
    // owner.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

std::string os_text(std::string_view what) {
    // Saved first, because building the text may change errno.
    const int code = errno;
    return std::string(what) + ": " + std::strerror(code) + " (os error " + std::to_string(code) +
           ")";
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
    // On Linux sun_path has 108 bytes and the first stays zero to mark an abstract name, so at
    // most 107 bytes of the name fit.
    const std::size_t size = std::min(name.size(), sizeof address.storage.sun_path - 1);
    std::memcpy(address.storage.sun_path + 1, name.data(), size);
    // Abstract names are compared over their full length, so the unused zero bytes must not be
    // counted in.
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

// The abstract namespace has no file permissions, so the kernel's record of the peer's user is
// what tells users apart.
bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
    // A zero time-out would mean waiting without limit, so a spent deadline becomes 1 ms. A
    // timeout of 1500 ms splits into 1 s and 500000 microseconds.
    const auto ms = std::max<long long>(timeout.count(), 1);
    timeval value{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

// For the claim, answered ends it well, silent ends it with an error, and gone makes it try again.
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

}  // namespace

SingleInstanceGuard::~SingleInstanceGuard() {
    release();
}

void SingleInstanceGuard::release() {
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
    }
}

bool SingleInstanceGuard::answer_one() {
    if (listener_ < 0) {
        return false;
    }
    Socket peer(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
    // The listener does not block, so accept4 gives -1 when no request waits.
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

std::expected<std::variant<std::unique_ptr<SingleInstanceGuard>, ForwardedToRunning>, std::string>
claim_single_instance(std::string_view identifier, SingleInstanceOptions options) {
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
                    // Leaves the switch, not the loop: the old instance is ending, and a later
                    // round may find the name free.
                    break;
            }
        } else if (errno == ECONNREFUSED || errno == ENOENT) {
            // Two starts can both find nobody listening; the kernel lets one bind, and the other
            // gets EADDRINUSE and goes round again to connect to the winner.
            if (::bind(socket.get(), raw, address.length) == 0 && ::listen(socket.get(), 8) == 0) {
                ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);
                return std::make_unique<SingleInstanceGuard>(socket.release());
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

}  // namespace nimbo::host
