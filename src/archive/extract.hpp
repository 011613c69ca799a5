#pragma once
// Unpacking a whole archive below a folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>

#include "archive/archive_error.hpp"
#include "archive/zip_archive.hpp"

namespace nimbo::archive {

struct ExtractSummary {
    std::size_t written_files = 0;
    std::size_t skipped_entries = 0;  // unsafe names
};

struct ExtractOptions {
    // Uncompressed bytes written since the last call. It may be called from
    // several threads, never two calls at once.
    std::function<void(std::uint64_t bytes)> progress;
    // How many entries are unpacked side by side; 0 lets the hardware decide
    // (two to four).
    unsigned threads = 0;
    // Deflate entries up to this size, packed and unpacked, are inflated in
    // memory in one go (libdeflate) when they take 1 MiB at most or compress
    // by a fair but not an extreme ratio (1/8 to 7/8 of their size), and so
    // are stored ones of 1 MiB at most; the rest are streamed.
    // Capped at 64 MiB: with every buffer and decoder of the threads
    // together, extraction takes at most 256 MiB.
    std::uint64_t whole_entry_limit = std::uint64_t{64} << 20;
};

// Writes every entry below `target` (created as needed), replacing files of
// the same path and leaving other files alone; the files land in archive
// order, so a later entry of the same path wins. Entries with unsafe names
// are skipped. Stops at the first failure in archive order, which is the
// error returned, its message led by the entry's name; the entries before it
// are in place, none after it is, and no file is left half written.
std::expected<ExtractSummary, ArchiveError> extract_all(ZipArchive& archive,
                                                        const std::filesystem::path& target,
                                                        const ExtractOptions& options = {});

}  // namespace nimbo::archive
