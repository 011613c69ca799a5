#pragma once
// Reader of Valve's KeyValues text (the ".vdf" and ".acf" files of Steam):
// quoted or bare tokens, a key followed by a value or by a block in braces,
// "//" comments, and conditions in square brackets after a token, which are
// passed over.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::stores {

struct KeyValues {
    std::string key;
    std::string value;  // a pair's value; empty for a block
    std::vector<KeyValues> children;
    bool is_block = false;

    // The first child block or pair whose key matches `name` without regard
    // to ASCII letter case (Steam writes "Software\Valve" in either case).
    const KeyValues* find(std::string_view name) const;
    // The child found by following `path`, one key per element.
    const KeyValues* find_path(std::initializer_list<std::string_view> path) const;
    // The value of the pair `name`, or nothing when it is missing or a block.
    const std::string* value_of(std::string_view name) const;
};

struct KeyValuesLimits {
    // Steam's own files nest a few levels; a deeper text is not Steam's.
    std::size_t max_depth = 64;
    std::size_t max_nodes = 1'000'000;
    std::size_t max_token = 64 * 1024;
};

// The top-level pairs and blocks of `text`, as the children of an unnamed
// block. A text that is not KeyValues, nests deeper than allowed or holds too
// many entries is an error, described in English.
std::expected<KeyValues, std::string> parse_key_values(std::string_view text,
                                                       const KeyValuesLimits& limits = {});

// The KeyValues of the regular file `file` of at most `max_bytes`; nothing
// when it is missing, larger, not a regular file or not KeyValues.
std::optional<KeyValues> read_key_values(const std::filesystem::path& file,
                                         std::uintmax_t max_bytes);

}  // namespace nimbo::stores
