#pragma once
// Unpacking a whole archive below a folder, with names taken as Windows takes
// them: "/" and "\" both separate components.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_error.hpp"
#include "archive/zip_archive.hpp"

namespace nimbo::archive {

// The components of the name below the archive's root, or nullopt when the
// name is unsafe: it holds a NUL, starts with a drive or a root, or climbs
// above the root with "..". "." and empty components are dropped.
std::optional<std::vector<std::string>> safe_relative_path(std::string_view name);

struct ExtractSummary {
    std::size_t written_files = 0;
    std::size_t skipped_entries = 0;  // unsafe names
};

// Writes every entry in archive order below `target` (created as needed),
// replacing files of the same path and leaving other files alone. Entries
// with unsafe names are skipped. Stops at the first failure.
std::expected<ExtractSummary, ArchiveError> extract_all(ZipArchive& archive,
                                                        const std::filesystem::path& target);

}  // namespace nimbo::archive
