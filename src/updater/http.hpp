#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nimbo::updater {

// What the updater sends with every request.
std::string user_agent();

struct HttpResponse {
    long status = 0;
    std::optional<std::string> content_length;  // the header's value as sent
};

// Receives the body piece by piece as it arrives; returning false aborts.
using BodySink = std::function<bool(const HttpResponse& head, std::span<const std::byte> chunk)>;

// A GET with the given Accept header. The sink sees only the bodies of 2xx
// answers. The error is a transport failure's text.
std::expected<HttpResponse, std::string> http_get(const std::string& url, std::string_view accept,
                                                  const BodySink& sink);

}  // namespace nimbo::updater
