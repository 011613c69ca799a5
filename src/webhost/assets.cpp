/*
 * Looks up files in the table compiled into the program, unpacks them and names their media type.
 * The three functions are independent: a lookup yields a pointer into the table, and decompress
 * makes a fresh copy of the content on each call, with nothing cached.
 */
#include "webhost/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.hpp"

namespace nimbo::webhost {

const EmbeddedFile* find_page_file(std::string_view path) {
    const auto files = embedded_page();
    // The binary search relies on the table being sorted by the same byte order that string_view's
    // "<" uses; an entry out of order could be missed.
    const auto it = std::lower_bound(
        files.begin(), files.end(), path,
        [](const EmbeddedFile& file, std::string_view wanted) { return file.path < wanted; });
    // lower_bound gives the first path not less than the wanted one, which may be a different
    // file, hence the equality test.
    return it != files.end() && it->path == path ? &*it : nullptr;
}

std::expected<std::string, std::string> decompress(const EmbeddedFile& file) {
    std::string out(file.size, '\0');
    // Goes in as the room available and comes back as the bytes written, so content shorter than
    // the recorded size is caught below as well.
    std::size_t size = out.size();
    const auto result = BrotliDecoderDecompress(
        file.compressed.size(), reinterpret_cast<const std::uint8_t*>(file.compressed.data()),
        &size, reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) {
        return std::unexpected("the embedded file " + std::string(file.path) + " is damaged");
    }
    return out;
}

std::string_view media_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".webm", "video/webm"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/readme" has no extension and gets the
    // fallback type, while "/app.min.js" is looked up as ".js".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string_view extension = path.substr(dot);
        for (const auto& [suffix, type] : types) {
            if (base::ascii_equals_ignoring_case(extension, suffix)) {
                return type;
            }
        }
    }
    return "application/octet-stream";
}

}  // namespace nimbo::webhost
