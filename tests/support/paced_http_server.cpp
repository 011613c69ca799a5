#include "support/paced_http_server.hpp"

namespace nimbo::testing {
namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    for (auto& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return result;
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
    : handler_(std::move(handler)),
      loopback_([this](const WireRequest& request) { return answer(request); }) {}

std::string PacedHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(loopback_.port()) + std::string(path);
}

std::vector<PacedRequest> PacedHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

WireAnswer PacedHttpServer::answer(const WireRequest& wire) {
    PacedRequest request{wire.target, {}};
    for (const auto& [name, value] : wire.headers) {
        request.headers.emplace_back(lower(name), value);
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const PacedResponse response = handler_(request);
    WireAnswer answer;
    answer.head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                  std::string(reason_phrase(response.status)) + "\r\nConnection: close\r\n";
    if (response.content_length && response.status != 204) {
        answer.head += "Content-Length: " +
                       (*response.content_length == "auto" ? std::to_string(response.body.size())
                                                           : *response.content_length) +
                       "\r\n";
    }
    answer.head += "\r\n";
    answer.body = response.body;
    answer.piece_size = response.piece_size;
    answer.piece_gap = response.piece_gap;
    return answer;
}

}  // namespace nimbo::testing
