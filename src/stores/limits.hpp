#pragma once
#include <cstddef>
#include <cstdint>

namespace nimbo::stores {

// Bounds on what the readers of the stores' records take in: the records are
// the player's, but a damaged or planted file must cost little.
struct StoreLimits {
    std::uintmax_t max_config_bytes = 16 * 1024 * 1024;  // Steam's config.vdf
    std::uintmax_t max_small_file_bytes = 1024 * 1024;   // manifests, YAML, JSON
    std::size_t max_folder_entries = 512;                // files looked at per folder
    std::size_t max_libraries = 64;
    std::size_t max_prefixes = 64;
    // A store's JSON nests a few levels; copying a deeper document would
    // recurse once per level.
    std::size_t max_json_depth = 64;
};

}  // namespace nimbo::stores
