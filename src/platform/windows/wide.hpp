#pragma once
// The Windows half speaks UTF-16 to the system and UTF-8 to the rest of the
// program; every crossing goes through here.
#include <filesystem>
#include <string>
#include <string_view>

namespace nimbo::platform::windows_edition {

// Malformed UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

// `path` in the form a Win32 call accepts beyond MAX_PATH: an absolute path
// of that length gets the "\\?\" prefix (and, having lost the system's
// normalisation with it, is normalised here); shorter ones stay as they are.
std::wstring long_path(const std::filesystem::path& path);

// `path` without a leading "\\?\" (or "\\?\UNC\" as "\\").
std::wstring without_verbatim_prefix(std::wstring path);

}  // namespace nimbo::platform::windows_edition
