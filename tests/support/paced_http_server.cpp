#include "support/paced_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace nimbo::testing {
namespace {

bool send_all(int connection, std::string_view data) {
    while (!data.empty()) {
        auto sent = ::send(connection, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string lower(std::string_view text) {
    std::string result(text);
    for (auto& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return result;
}

std::string reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

std::optional<std::string> PacedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == lower(name)) {
            return value;
        }
    }
    return std::nullopt;
}

PacedHttpServer::PacedHttpServer(std::function<PacedResponse(const PacedRequest&)> handler)
    : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the test HTTP server could not listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

PacedHttpServer::~PacedHttpServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
}

std::string PacedHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<PacedRequest> PacedHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void PacedHttpServer::serve() {
    while (true) {
        int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) {
            return;  // the listener was closed
        }
        answer(connection);
        ::close(connection);
    }
}

void PacedHttpServer::answer(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        auto received = ::recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(received));
    }
    PacedRequest request;
    std::string_view rest(head);
    auto line_end = rest.find("\r\n");
    auto request_line = rest.substr(0, line_end);
    auto first_space = request_line.find(' ');
    request.target = std::string(
        request_line.substr(first_space + 1, request_line.rfind(' ') - first_space - 1));
    rest.remove_prefix(line_end + 2);
    while ((line_end = rest.find("\r\n")) > 0 && line_end != std::string_view::npos) {
        auto line = rest.substr(0, line_end);
        auto colon = line.find(':');
        auto value = line.substr(colon + 1);
        while (value.starts_with(' ')) {
            value.remove_prefix(1);
        }
        request.headers.emplace_back(lower(line.substr(0, colon)), std::string(value));
        rest.remove_prefix(line_end + 2);
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const PacedResponse response = handler_(request);
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      reason(response.status) + "\r\nConnection: close\r\n";
    if (response.content_length && response.status != 204) {
        out += "Content-Length: " +
               (*response.content_length == "auto" ? std::to_string(response.body.size())
                                                   : *response.content_length) +
               "\r\n";
    }
    out += "\r\n";
    if (!send_all(connection, out)) {
        return;
    }
    std::string_view body(response.body);
    const std::size_t piece = response.piece_size == 0 ? body.size() : response.piece_size;
    while (!body.empty()) {
        if (!send_all(connection, body.substr(0, piece))) {
            return;
        }
        body.remove_prefix(std::min(piece, body.size()));
        if (!body.empty()) {
            std::this_thread::sleep_for(response.piece_gap);
        }
    }
}

}  // namespace nimbo::testing
