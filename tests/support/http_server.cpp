#include "support/http_server.hpp"

#include <algorithm>

namespace nimbo::testing {

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    return find_header(headers, name);
}

HttpServer::HttpServer(HttpHandler handler)
    : handler_(std::move(handler)),
      loopback_([this](const WireRequest& request) { return answer(request); }) {}

std::string HttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::vector<HttpRequest> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

WireAnswer HttpServer::answer(const WireRequest& wire) {
    HttpRequest request{wire.method, wire.target, wire.headers, wire.body};
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const HttpResponse response = handler_(request);
    WireAnswer answer;
    answer.head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                  std::string(reason_phrase(response.status)) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        answer.head += name + ": " + value + "\r\n";
    }
    answer.head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    answer.head += "Connection: close\r\n\r\n";
    answer.body = response.body.substr(0, response.send_only.value_or(response.body.size()));
    if (response.send_only) {
        answer.hold_open = response.hold_open;
    }
    return answer;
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
