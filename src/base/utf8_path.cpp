/*
 * Goes through char8_t strings, which std::filesystem takes and returns as UTF-8 whatever the
 * platform's narrow encoding is.
 */
#include "base/utf8_path.hpp"

namespace nimbo::base {

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace nimbo::base
