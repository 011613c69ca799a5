#pragma once
// The page's files, compressed with Brotli when the program was built and
// compiled into it. The table itself is generated (tools/embed_assets.cpp).
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace nimbo::webhost {

struct EmbeddedFile {
    std::string_view path;  // "/index.html", "/assets/index-3f2a.js", ...
    std::size_t size;       // bytes once decompressed
    std::string_view compressed;
};

// Every file of the page, sorted by path.
std::span<const EmbeddedFile> embedded_page();
// The 32 by 32 application icon, or null when the build carries none.
const EmbeddedFile* embedded_tray_icon();
// Every size of the application icon (PNG), the tray's first; none when the
// build carries none.
std::span<const EmbeddedFile> embedded_app_icons();

// The file with exactly this path, or null.
const EmbeddedFile* find_page_file(std::string_view path);
std::expected<std::string, std::string> decompress(const EmbeddedFile& file);
// The media type served for a path, by its extension.
std::string_view media_type(std::string_view path);

}  // namespace nimbo::webhost
