/*
 * Turns a path under the application origin into a full response and sorts addresses into the
 * application's own and those meant for the system. serve_page makes one nonce and puts it both
 * into the policy and into index.html; the two must come from the same call, or the inline style
 * would be blocked.
 */
#include "webhost/page.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "base/sodium.hpp"
#include "base/text.hpp"
#include "webhost/assets.hpp"
#include "webhost/security_policy_template.hpp"

namespace nimbo::webhost {
std::string content_security_policy(std::string_view service_origin, std::string_view style_nonce) {
    std::string policy(security_policy_template);
    base::replace_all(policy, "{nonce}", style_nonce);
    base::replace_all(policy, "{service_origin}", service_origin);
    return policy;
}

std::string fresh_nonce() {
    base::ensure_sodium();
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // Sixteen bytes give 24 Base64 characters; the length macro yields 25, as it counts the
    // terminating zero that the return below relies on.
    std::array<char, sodium_base64_ENCODED_LEN(16, sodium_base64_VARIANT_ORIGINAL)> text{};
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    return text.data();
}

PageResponse serve_page(std::string_view path, std::string_view service_origin) {
    // Rewritten before the lookup, so that "/" also meets the index.html test further down and
    // gets its nonce filled in.
    if (path.empty() || path == "/") {
        path = "/index.html";
    }
    const std::string nonce = fresh_nonce();
    PageResponse response;
    response.security_policy = content_security_policy(service_origin, nonce);
    const EmbeddedFile* file = find_page_file(path);
    auto body = file != nullptr ? decompress(*file) : std::unexpected(std::string("not found"));
    if (!body) {
        // A file that is there but cannot be unpacked is a 500, an unknown path a 404; both still
        // carry the policy set above.
        response.status = file != nullptr ? 500 : 404;
        response.media_type = "text/plain; charset=utf-8";
        response.body = body.error();
        return response;
    }
    response.media_type = media_type(path);
    response.body = std::move(*body);
    if (path == "/index.html") {
        base::replace_all(response.body, nonce_placeholder, nonce);
    }
    return response;
}

std::vector<std::pair<std::string, std::string>> response_headers(const PageResponse& response) {
    return {{"Content-Type", response.media_type},
            {"Content-Security-Policy", response.security_policy},
            {"X-Content-Type-Options", "nosniff"},
            {"Access-Control-Allow-Origin", std::string(app_origin)}};
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Error";
    }
}

bool is_app_url(std::string_view url) {
    return url.starts_with(app_origin) &&
           (url.size() == app_origin.size() || url[app_origin.size()] == '/');
}

std::string app_url_path(std::string_view url) {
    std::string_view path = url.substr(std::min(url.size(), app_origin.size()));
    path = path.substr(0, path.find_first_of("?#"));
    return path.empty() ? "/" : std::string(path);
}

bool is_external_link(std::string_view url) {
    return std::ranges::any_of(
        std::array<std::string_view, 4>{"http://", "https://", "mailto:", "tel:"},
        [url](std::string_view scheme) {
            return base::ascii_starts_with_ignoring_case(url, scheme);
        });
}

}  // namespace nimbo::webhost
