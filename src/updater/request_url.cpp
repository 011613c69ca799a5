#include "updater/request_url.hpp"

#include <array>
#include <utility>

#include "base/text.hpp"

namespace nimbo::updater {

std::string encode_version(std::string_view version) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : version) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '+') {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string request_url(std::string_view endpoint_template, std::string_view current_version,
                        const platform::Edition& edition) {
    const std::string version = encode_version(current_version);
    const std::array<std::pair<std::string_view, std::string_view>, 4> values{{
        {"current_version", version},
        {"target", edition.target},
        {"arch", edition.arch},
        {"bundle_type", edition.bundle_type},
    }};
    std::string url(endpoint_template);
    for (const auto& [name, value] : values) {
        base::replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
    }
    for (const auto& [name, value] : values) {
        base::replace_all(url, "{{" + std::string(name) + "}}", value);
    }
    return url;
}

}  // namespace nimbo::updater
