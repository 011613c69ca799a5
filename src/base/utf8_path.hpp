#pragma once
// Paths and UTF-8 text. Text in this program is UTF-8 on every edition, but a
// path made from a plain string takes the system's narrow encoding, which on
// Windows is a legacy code page: these go through UTF-8 explicitly.
#include <filesystem>
#include <string>
#include <string_view>

namespace nimbo::base {

std::filesystem::path utf8_path(std::string_view text);
std::string path_utf8(const std::filesystem::path& path);

}  // namespace nimbo::base
