#pragma once
// A reader of ZIP archives: the central directory (with ZIP64), local headers
// and the entries' data. A malformed or hostile archive yields an error value;
// nothing it declares is trusted for an allocation or a loop bound.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_error.hpp"
#include "archive/byte_source.hpp"

namespace nimbo::archive {

class Decoder;
class CompressedInput;

enum class Method : std::uint16_t {
    stored = 0,
    deflate = 8,
    deflate64 = 9,
    bzip2 = 12,
    lzma = 14,
    zstandard = 93,
    xz = 95,
};

struct ZipEntry {
    std::string name;  // UTF-8
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint16_t version_made_by = 0;  // the high byte names the writer's system
    std::uint32_t external_attributes = 0;

    // A folder entry: its name ends with a slash or a backslash.
    bool is_directory() const;
    bool is_encrypted() const;
    // The entry's permission bits when a Unix system wrote it, else 0.
    std::uint32_t unix_mode() const;
};

// The decompressed bytes of one entry. Its archive must outlive it.
class EntryReader {
  public:
    EntryReader(EntryReader&&) noexcept;
    EntryReader& operator=(EntryReader&&) noexcept;
    ~EntryReader();

    // Fills the front of `out` and returns how much it filled; 0 only at the
    // end of the entry, once its size and CRC-32 have been checked.
    std::expected<std::size_t, ArchiveError> read(std::span<std::byte> out);

    // The whole entry into `out`, which must be exactly its declared size,
    // with its size and CRC-32 checked; only before any read(). A stored
    // entry is read straight into `out`; a Deflate entry is inflated in one
    // call from its compressed bytes, read whole into `scratch` when that
    // holds whole_scratch_size() bytes, else it is streamed as by read().
    std::expected<void, ArchiveError> read_whole(std::span<std::byte> out,
                                                 std::span<std::byte> scratch);
    std::uint64_t whole_scratch_size() const;

  private:
    friend class ZipArchive;
    EntryReader(const ZipEntry& entry, std::unique_ptr<CompressedInput> input,
                std::unique_ptr<Decoder> decoder);

    std::expected<void, ArchiveError> finish();
    // True once the entry has been read whole this way; false, with nothing
    // consumed, when the fast inflater refused the data.
    std::expected<bool, ArchiveError> inflate_at_once(std::span<std::byte> out,
                                                      std::span<std::byte> scratch);

    std::unique_ptr<CompressedInput> input_;
    std::unique_ptr<Decoder> decoder_;
    std::uint16_t method_ = 0;
    std::uint64_t expected_size_ = 0;
    std::uint32_t expected_crc_ = 0;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    bool finished_ = false;
};

// Entries may be opened and read from several threads at once: the reads of
// the source are taken one at a time, so any ByteSource will do.
class ZipArchive {
  public:
    static std::expected<ZipArchive, ArchiveError> open(std::unique_ptr<ByteSource> source);
    static std::expected<ZipArchive, ArchiveError> open_file(const std::filesystem::path& path);

    const std::vector<ZipEntry>& entries() const { return entries_; }
    // Checks the entry's local header and method; fails for encrypted entries.
    std::expected<EntryReader, ArchiveError> open_entry(std::size_t index);

  private:
    ZipArchive(std::unique_ptr<ByteSource> source, std::vector<ZipEntry> entries)
        : source_(std::move(source)), entries_(std::move(entries)) {}

    std::unique_ptr<ByteSource> source_;
    std::vector<ZipEntry> entries_;
};

// Whether the reader can decompress entries stored with `method`.
bool is_supported_method(std::uint16_t method);

}  // namespace nimbo::archive
