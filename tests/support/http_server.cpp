#include "support/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace nimbo::testing {
namespace {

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

bool send_all(int connection, std::string_view data) {
    while (!data.empty()) {
        ssize_t sent = ::send(connection, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads until the end of the head; what follows it stays in `buffer`.
std::optional<std::string> read_head(int connection, std::string& buffer) {
    char chunk[4096];
    while (buffer.size() < max_head_size) {
        if (auto end = buffer.find("\r\n\r\n"); end != std::string::npos) {
            std::string head = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            return head;
        }
        ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return std::nullopt;
}

std::optional<HttpRequest> parse_head(std::string_view head) {
    HttpRequest request;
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
        auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            request.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        }
    }
    return request;
}

std::string reason_phrase(int status) {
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

std::string response_head(const HttpResponse& response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       reason_phrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_case(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

HttpServer::HttpServer(HttpHandler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopping_signal_.notify_all();
    acceptor_.join();
    for (auto& connection : connections_) {
        connection.join();
    }
    ::close(listener_);
}

std::string HttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequest> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpServer::accept_loop() {
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) {
            continue;
        }
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, connection] {
            serve(connection);
            ::close(connection);
        });
    }
}

bool HttpServer::wait_while_open(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !stopping_signal_.wait_for(lock, duration, [this] { return stopping_; });
}

void HttpServer::serve(int connection) {
    std::string buffer;
    auto head = read_head(connection, buffer);
    if (!head) {
        return;
    }
    auto request = parse_head(*head);
    if (!request) {
        send_all(connection, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    std::size_t body_length = 0;
    if (auto length = request->header("Content-Length")) {
        body_length = std::stoul(*length);
    }
    char chunk[4096];
    while (buffer.size() < body_length) {
        ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    request->body = buffer.substr(0, body_length);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(*request);
    }

    HttpResponse response = handler_(*request);
    std::string_view body = response.body;
    if (response.send_only) {
        body = body.substr(0, std::min(*response.send_only, body.size()));
    }
    if (!send_all(connection, response_head(response)) || !send_all(connection, body)) {
        return;
    }
    if (response.send_only) {
        wait_while_open(response.hold_open);
    }
    ::shutdown(connection, SHUT_WR);
}

HttpHandler serve_one(std::string path, std::string body) {
    return [path = std::move(path), body = std::move(body)](const HttpRequest& request) {
        HttpResponse response;
        if (request.target == path) {
            response.body = body;
        } else {
            response.status = 404;
            response.body = "not found";
        }
        return response;
    };
}

}  // namespace nimbo::testing
