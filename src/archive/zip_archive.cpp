/*
 * Reads a ZIP archive from its end: finds the end record, follows it to the central directory,
 * turns the directory's records into ZipEntry values, and opens single entries for decoding. The
 * directory is read once, in open; open_entry then checks an entry's local header and pairs a
 * CompressedInput over its data with a decoder in an EntryReader. The reader counts and checksums
 * what comes out, piece by piece or in one go, and compares both with the directory's figures at
 * the end. The readers of an archive share one SerializedSource, whose mutex lets several threads
 * unpack side by side.
 */
#include "archive/zip_archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "archive/decoder.hpp"
#include "base/text.hpp"

namespace nimbo::archive {
namespace {

// Reader puts fields together lowest byte first, so 0x06054b50 matches the bytes 50 4B 05 06 in
// the file: "PK", then 5 and 6.
constexpr std::uint32_t end_of_directory_signature = 0x06054b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t zip64_end_of_directory_signature = 0x06064b50;
constexpr std::uint32_t directory_record_signature = 0x02014b50;
constexpr std::uint32_t local_header_signature = 0x04034b50;

// These are the fixed parts only; names, extra fields and comments of varying length are added
// where a record is read.
constexpr std::size_t end_of_directory_size = 22;
constexpr std::size_t zip64_locator_size = 20;
constexpr std::size_t zip64_end_of_directory_size = 56;
constexpr std::size_t directory_record_size = 46;
constexpr std::size_t local_header_size = 30;
constexpr std::size_t max_comment_size = 0xffff;
// The directory is read whole; real archives need a few megabytes at most.
constexpr std::uint64_t max_directory_size = std::uint64_t{256} << 20;

constexpr std::uint16_t flag_encrypted = 1u << 0;
constexpr std::uint16_t flag_strong_encryption = 1u << 6;
constexpr std::uint16_t flag_utf8_name = 1u << 11;
constexpr std::uint16_t flag_masked_header = 1u << 13;
constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint16_t unicode_path_extra_id = 0x7075;

// Code page 437, the names' encoding when the UTF-8 flag is not set: 0x80 to 0xFF.
constexpr std::array<char16_t, 128> cp437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Reads fields at given offsets without checking them against the length, so callers make sure a
// record is complete first. It owns nothing: the bytes must outlive the Reader and the views that
// text returns.
class Reader {
  public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    // Built byte by byte, so neither the processor's byte order nor the field's alignment matters.
    // The bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234.
    std::uint64_t le(std::size_t offset, std::size_t width) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= std::to_integer<std::uint64_t>(bytes_[offset + i]) << (8 * i);
        }
        return value;
    }
    std::uint16_t u16(std::size_t offset) const {
        return static_cast<std::uint16_t>(le(offset, 2));
    }
    std::uint32_t u32(std::size_t offset) const {
        return static_cast<std::uint32_t>(le(offset, 4));
    }
    std::uint64_t u64(std::size_t offset) const { return le(offset, 8); }
    std::string_view text(std::size_t offset, std::size_t length) const {
        return {reinterpret_cast<const char*>(bytes_.data() + offset), length};
    }

  private:
    std::span<const std::byte> bytes_;
};

ArchiveError not_a_zip() {
    return {ArchiveErrorKind::not_a_zip, "no end of central directory"};
}
ArchiveError split_archive() {
    return {ArchiveErrorKind::unsupported, "archives split over several disks are not supported"};
}

// The buffer gets its full length before anything is read, so a length claimed by the archive has
// to be bounded by the caller first, as read_entries does for the directory.
std::expected<std::vector<std::byte>, ArchiveError> read_bytes(ByteSource& source,
                                                               std::uint64_t offset,
                                                               std::size_t length) {
    std::vector<std::byte> bytes(length);
    if (auto read = source.read_at(offset, bytes); !read) {
        return std::unexpected(read.error());
    }
    return bytes;
}

std::string cp437_to_utf8(std::string_view name) {
    std::string out;
    out.reserve(name.size() * 2);
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Byte 0x81 picks cp437_high[1], 0x00FC, which UTF-8 writes as the two bytes C3 BC; bytes
        // below 0x80 stand for themselves.
        base::append_utf8(out, byte < 0x80 ? char32_t{byte} : char32_t{cp437_high[byte - 0x80]});
    }
    return out;
}

// Names are code page 437 unless flagged as UTF-8. Unix tools write the
// system's UTF-8 names without the flag, so those are kept when they decode.
bool names_are_utf8(const ZipEntry& entry, std::string_view raw_name) {
    constexpr unsigned unix_system = 3;
    // A plain ASCII name reads the same in both encodings and needs no conversion.
    const bool ascii =
        std::ranges::all_of(raw_name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii || (entry.flags & flag_utf8_name) != 0 ||
           ((entry.version_made_by >> 8) == unix_system && base::is_valid_utf8(raw_name));
}

// One shape for what the classic and the ZIP64 end records say. Both are filled in by position, so
// a change to the order of the fields must be followed where a Directory is returned.
struct Directory {
    std::uint64_t entry_count = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t end_limit = 0;  // where the records after the directory begin
};

// Searches backwards from the last place the end record could fit, so the match nearest the end of
// the source wins.
std::expected<std::uint64_t, ArchiveError> find_end_of_directory(ByteSource& source) {
    const std::uint64_t size = source.size();
    if (size < end_of_directory_size) {
        return std::unexpected(not_a_zip());
    }
    // The comment's length is a 16-bit field, so at most 22 + 65535 = 65557 bytes are read, or the
    // whole source when it is smaller.
    const auto tail_size = static_cast<std::size_t>(
        std::min<std::uint64_t>(size, end_of_directory_size + max_comment_size));
    const std::uint64_t tail_start = size - tail_size;
    auto tail = read_bytes(source, tail_start, tail_size);
    if (!tail) {
        return std::unexpected(tail.error());
    }
    const Reader reader(*tail);
    // The index is lowered before the body runs, so the places tried go from tail_size - 22 down
    // to 0. A tail of exactly 22 bytes starts from 1 and tries place 0 alone.
    for (std::size_t at = tail_size - end_of_directory_size + 1; at-- > 0;) {
        // The signature may also turn up inside other data, so the comment length at offset 20 has
        // to fit into what follows too. Bytes left over after the comment are accepted.
        if (reader.u32(at) == end_of_directory_signature &&
            at + end_of_directory_size + reader.u16(at + 20) <= tail_size) {
            return tail_start + at;
        }
    }
    return std::unexpected(not_a_zip());
}

std::expected<Directory, ArchiveError> read_zip64_directory(ByteSource& source,
                                                            std::uint64_t locator_at) {
    auto locator = read_bytes(source, locator_at, zip64_locator_size);
    if (!locator) {
        return std::unexpected(locator.error());
    }
    const Reader located(*locator);
    // Disks are numbered from 0, so the ZIP64 record must be on disk 0, and the total number of
    // disks may be 0 or 1.
    if (located.u32(4) != 0 || located.u32(16) > 1) {
        return std::unexpected(split_archive());
    }
    const std::uint64_t record_at = located.u64(8);
    // The comparison comes first so that the unsigned difference cannot wrap. The record has to
    // end at or before the locator: with a locator at 1000, 944 is the last offset accepted.
    if (record_at > locator_at || locator_at - record_at < zip64_end_of_directory_size) {
        return std::unexpected(corrupt("ZIP64 end of central directory out of place"));
    }
    auto record = read_bytes(source, record_at, zip64_end_of_directory_size);
    if (!record) {
        return std::unexpected(record.error());
    }
    const Reader end(*record);
    if (end.u32(0) != zip64_end_of_directory_signature) {
        return std::unexpected(corrupt("missing ZIP64 end of central directory"));
    }
    if (end.u32(16) != 0 || end.u32(20) != 0 || end.u64(24) != end.u64(32)) {
        return std::unexpected(split_archive());
    }
    // The record holds the size at 40 and the offset at 48, the reverse of Directory's order. The
    // directory must end before this record, not merely before the locator.
    return Directory{end.u64(32), end.u64(48), end.u64(40), record_at};
}

std::expected<Directory, ArchiveError> read_directory_location(ByteSource& source) {
    auto end_at = find_end_of_directory(source);
    if (!end_at) {
        return std::unexpected(end_at.error());
    }
    // A locator sits directly before the end record, and its signature alone selects ZIP64,
    // whatever the classic fields hold. An end record within the first 20 bytes leaves no room for
    // one.
    if (*end_at >= zip64_locator_size) {
        auto locator = read_bytes(source, *end_at - zip64_locator_size, 4);
        if (!locator) {
            return std::unexpected(locator.error());
        }
        if (Reader(*locator).u32(0) == zip64_locator_signature) {
            return read_zip64_directory(source, *end_at - zip64_locator_size);
        }
    }
    auto record = read_bytes(source, *end_at, end_of_directory_size);
    if (!record) {
        return std::unexpected(record.error());
    }
    const Reader end(*record);
    if (end.u16(4) != 0 || end.u16(6) != 0 || end.u16(8) != end.u16(10)) {
        return std::unexpected(split_archive());
    }
    return Directory{end.u16(10), end.u32(16), end.u32(12), *end_at};
}

// Replaces the 32-bit fields that ZIP64 moved into the extra field.
std::expected<void, ArchiveError> apply_zip64_extra(const Reader& field, std::size_t size,
                                                    ZipEntry& entry, std::uint32_t& disk) {
    // The values carry no labels: only those whose short field is all ones are present, in the
    // order of the tests below. If the uncompressed size and the header offset are all ones but
    // the compressed size is 500, the first is read at 0 and the offset at 8. Reordering the tests
    // would put values into the wrong fields.
    std::size_t at = 0;
    const auto take = [&](std::uint64_t& value, std::size_t width) -> bool {
        if (at + width > size) {
            return false;
        }
        value = field.le(at, width);
        at += width;
        return true;
    };
    // take writes 64 bits, so the disk number goes through a wider variable, which starts with the
    // old number in case none is taken.
    std::uint64_t disk64 = disk;
    if ((entry.uncompressed_size == 0xffffffff && !take(entry.uncompressed_size, 8)) ||
        (entry.compressed_size == 0xffffffff && !take(entry.compressed_size, 8)) ||
        (entry.local_header_offset == 0xffffffff && !take(entry.local_header_offset, 8)) ||
        (disk == 0xffff && !take(disk64, 4))) {
        return std::unexpected(corrupt("ZIP64 extra field too short"));
    }
    disk = static_cast<std::uint32_t>(disk64);
    return {};
}

std::expected<void, ArchiveError> apply_extra_fields(std::span<const std::byte> extra,
                                                     std::string_view raw_name, ZipEntry& entry,
                                                     std::uint32_t& disk) {
    const Reader reader(extra);
    std::size_t at = 0;
    // A field is a 2-byte id, a 2-byte size and its data. One to three bytes left at the end
    // cannot hold that header and are ignored, while a size running past the end is an error.
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = reader.u16(at);
        const std::size_t size = reader.u16(at + 2);
        at += 4;
        if (at + size > extra.size()) {
            return std::unexpected(corrupt("extra field overruns its record"));
        }
        const Reader field(extra.subspan(at, size));
        if (id == zip64_extra_id) {
            if (auto applied = apply_zip64_extra(field, size, entry, disk); !applied) {
                return applied;
            }
        } else if (id == unicode_path_extra_id && size > 5 && field.le(0, 1) == 1) {
            // Only valid while it belongs to this very name: tools that rename
            // entries leave stale ones behind.
            const auto name_crc =
                crc32_z(0, reinterpret_cast<const Bytef*>(raw_name.data()), raw_name.size());
            // A version byte comes first, then the CRC-32 of the name, then the UTF-8 name, hence
            // the offsets 1 and 5. The CRC covers the name as stored, before any conversion; on a
            // mismatch the name chosen earlier stays.
            if (field.u32(1) == name_crc) {
                entry.name = field.text(5, size - 5);
            }
        }
        at += size;
    }
    return {};
}

// The caller's source, read by one thread at a time: a file reader keeps a
// position of its own. Small reads (a local header, a small entry's data)
// are served from one block read ahead, so an archive of many small files
// costs one read of the source per block rather than two per entry.
class SerializedSource final : public ByteSource {
  public:
    explicit SerializedSource(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
    std::uint64_t size() const override { return source_->size(); }
    std::expected<void, ArchiveError> read_at(std::uint64_t offset,
                                              std::span<std::byte> out) override {
        const std::scoped_lock lock(mutex_);
        // Reads above 128 / 4 = 32 KiB bypass the block and leave it as it is. Empty reads and
        // those starting at or past the end get the source's own answer; the offset test also
        // keeps the subtraction below from wrapping.
        if (out.empty() || out.size() > block_size / 4 || offset >= source_->size()) {
            return source_->read_at(offset, out);
        }
        if (!holds(offset, out.size())) {
            const auto length = static_cast<std::size_t>(
                std::min<std::uint64_t>(block_size, source_->size() - offset));
            block_.resize(block_size);
            if (auto read = source_->read_at(offset, std::span(block_).first(length)); !read) {
                // The failed read may have overwritten part of the block, so a length of 0 makes
                // holds reject it. The caller's own range is then tried alone, since the fault may
                // lie in bytes it did not ask for.
                block_length_ = 0;
                return source_->read_at(offset, out);
            }
            block_offset_ = offset;
            block_length_ = length;
        }
        if (!holds(offset, out.size())) {
            return source_->read_at(offset, out);  // past the end: the source says how
        }
        std::memcpy(out.data(), block_.data() + (offset - block_offset_), out.size());
        return {};
    }

  private:
    static constexpr std::size_t block_size = 128 * 1024;

    bool holds(std::uint64_t offset, std::size_t length) const {
        // Each test guards the subtraction in the next from wrapping. With a block of 1000 bytes
        // at 5000, a read of 200 bytes at 5800 fits and one of 201 does not.
        return offset >= block_offset_ && offset - block_offset_ <= block_length_ &&
               length <= block_length_ - (offset - block_offset_);
    }

    std::unique_ptr<ByteSource> source_;
    // Guards the source's reads and the block with its offset and length together.
    std::mutex mutex_;
    std::vector<std::byte> block_;
    std::uint64_t block_offset_ = 0;
    std::size_t block_length_ = 0;
};

std::expected<std::vector<ZipEntry>, ArchiveError> read_entries(ByteSource& source,
                                                                const Directory& directory) {
    // Offset and size are claims of the archive whose sum could overflow, so the size is compared
    // with the room left after the offset.
    if (directory.offset > directory.end_limit ||
        directory.size > directory.end_limit - directory.offset) {
        return std::unexpected(corrupt("central directory out of place"));
    }
    if (directory.size > max_directory_size) {
        return std::unexpected(
            ArchiveError{ArchiveErrorKind::unsupported, "central directory too large"});
    }
    // A record takes at least 46 bytes, so a directory of 100 bytes holds two at most, and a claim
    // of three is refused before it is read.
    if (directory.entry_count > directory.size / directory_record_size) {
        return std::unexpected(corrupt("more entries than the central directory can hold"));
    }
    auto bytes = read_bytes(source, directory.offset, static_cast<std::size_t>(directory.size));
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    const std::span<const std::byte> all(*bytes);
    std::vector<ZipEntry> entries;
    // The count is the archive's claim; reserve for it only up to a modest size.
    entries.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(directory.entry_count, 65536)));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < directory.entry_count; ++i) {
        // at moves only by a total already checked against the rest, so this subtraction cannot
        // wrap.
        if (all.size() - at < directory_record_size) {
            return std::unexpected(corrupt("central directory ends inside a record"));
        }
        const Reader record(all.subspan(at));
        if (record.u32(0) != directory_record_signature) {
            return std::unexpected(corrupt("bad central directory record"));
        }
        const std::size_t name_size = record.u16(28);
        const std::size_t extra_size = record.u16(30);
        const std::size_t comment_size = record.u16(32);
        const std::size_t total = directory_record_size + name_size + extra_size + comment_size;
        if (all.size() - at < total) {
            return std::unexpected(corrupt("central directory record overruns the directory"));
        }
        ZipEntry entry;
        entry.flags = record.u16(8);
        entry.method = record.u16(10);
        entry.crc32 = record.u32(16);
        entry.compressed_size = record.u32(20);
        entry.uncompressed_size = record.u32(24);
        entry.local_header_offset = record.u32(42);
        entry.version_made_by = record.u16(4);
        entry.external_attributes = record.u32(38);
        // 0xffff means that the number is in the ZIP64 extra field, so the test for disk 0 waits
        // until the extra fields are applied.
        std::uint32_t disk = record.u16(34);
        const std::string_view raw_name = record.text(directory_record_size, name_size);
        // names_are_utf8 relies on the flags and version set above. The name is copied because
        // raw_name points into the directory's bytes, which are freed on return.
        entry.name =
            names_are_utf8(entry, raw_name) ? std::string(raw_name) : cp437_to_utf8(raw_name);
        const auto extra = all.subspan(at + directory_record_size + name_size, extra_size);
        if (auto applied = apply_extra_fields(extra, raw_name, entry, disk); !applied) {
            return std::unexpected(applied.error());
        }
        if (disk != 0) {
            return std::unexpected(split_archive());
        }
        entries.push_back(std::move(entry));
        at += total;
    }
    return entries;
}

}  // namespace

// The name alone decides, and a backslash counts as it does when names are split into components;
// the external attributes are not consulted.
bool ZipEntry::is_directory() const {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

bool ZipEntry::is_encrypted() const {
    return (flags & (flag_encrypted | flag_strong_encryption | flag_masked_header)) != 0;
}

// Entries made on Unix hold their mode in the upper 16 bits of the attributes. The mask drops the
// file type, so 0100755 gives 0755. Entries of other systems give 0, for which keep_executable
// adds nothing.
std::uint32_t ZipEntry::unix_mode() const {
    constexpr unsigned unix_system = 3;
    return (version_made_by >> 8) == unix_system ? (external_attributes >> 16) & 07777 : 0;
}

bool is_supported_method(std::uint16_t method) {
    // The number comes straight from the archive and may match no case, in which event it reaches
    // the false below.
    switch (static_cast<Method>(method)) {
        case Method::stored:
        case Method::deflate:
        case Method::deflate64:
        case Method::bzip2:
        case Method::lzma:
        case Method::zstandard:
        case Method::xz:
            return true;
    }
    return false;
}

// The directory is read from the bare source, before other threads can share it. Both reads need
// the source, so it is moved into its serializing wrapper last.
std::expected<ZipArchive, ArchiveError> ZipArchive::open(std::unique_ptr<ByteSource> source) {
    auto directory = read_directory_location(*source);
    if (!directory) {
        return std::unexpected(directory.error());
    }
    auto entries = read_entries(*source, *directory);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    return ZipArchive(std::make_unique<SerializedSource>(std::move(source)), std::move(*entries));
}

std::expected<ZipArchive, ArchiveError> ZipArchive::open_file(const std::filesystem::path& path) {
    auto source = FileSource::open(path);
    if (!source) {
        return std::unexpected(source.error());
    }
    return open(std::move(*source));
}

// The sizes and the CRC come from the directory; the local header gives only a signature, flags
// and the lengths that lead to the data. The reader returned goes on reading through the archive's
// source, so the archive must outlive it.
std::expected<EntryReader, ArchiveError> ZipArchive::open_entry(std::size_t index) {
    if (index >= entries_.size()) {
        return std::unexpected(ArchiveError{ArchiveErrorKind::corrupt, "no such entry"});
    }
    const ZipEntry& entry = entries_[index];
    if (entry.is_encrypted()) {
        return std::unexpected(
            ArchiveError{ArchiveErrorKind::unsupported, "encrypted entries are not supported"});
    }
    if (!is_supported_method(entry.method)) {
        return std::unexpected(
            ArchiveError{ArchiveErrorKind::unsupported,
                         "unsupported compression method " + std::to_string(entry.method)});
    }
    auto header = read_bytes(*source_, entry.local_header_offset, local_header_size);
    if (!header) {
        return std::unexpected(header.error());
    }
    const Reader local(*header);
    if (local.u32(0) != local_header_signature) {
        return std::unexpected(corrupt("bad local header"));
    }
    // The local header has flags of its own: an entry the directory calls plain is still refused
    // when its header marks it encrypted.
    if ((local.u16(6) & (flag_encrypted | flag_strong_encryption)) != 0) {
        return std::unexpected(
            ArchiveError{ArchiveErrorKind::unsupported, "encrypted entries are not supported"});
    }
    // The lengths are the local header's own, which may differ from the directory's. A header at
    // 1000 with an 8-byte name and 20 bytes of extra fields puts the data at 1058.
    const std::uint64_t data_at =
        entry.local_header_offset + local_header_size + local.u16(26) + local.u16(28);
    if (data_at > source_->size() || entry.compressed_size > source_->size() - data_at) {
        return std::unexpected(ArchiveError{ArchiveErrorKind::truncated,
                                            "entry data runs past the end of the archive"});
    }
    // On the heap the input keeps its address when the reader that owns it is moved, so the
    // decoder built over it can go on using it.
    auto input = std::make_unique<CompressedInput>(*source_, data_at, entry.compressed_size);
    auto decoder = make_decoder(entry, *input);
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    return EntryReader(entry, std::move(input), std::move(*decoder));
}

EntryReader::EntryReader(const ZipEntry& entry, std::unique_ptr<CompressedInput> input,
                         std::unique_ptr<Decoder> decoder)
    : input_(std::move(input)),
      decoder_(std::move(decoder)),
      method_(entry.method),
      expected_size_(entry.uncompressed_size),
      expected_crc_(entry.crc32) {}

// Defined here, where the types behind the unique pointers are complete, as destroying them
// requires.
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

// The size is checked first, so an entry cut short is reported as truncated and not as a CRC
// mismatch. Only when both match is the entry marked finished.
std::expected<void, ArchiveError> EntryReader::finish() {
    if (produced_ != expected_size_) {
        return std::unexpected(
            ArchiveError{ArchiveErrorKind::truncated, "the entry ends before its declared size"});
    }
    if (crc_ != expected_crc_) {
        return std::unexpected(ArchiveError{ArchiveErrorKind::crc_mismatch, "CRC-32 mismatch"});
    }
    finished_ = true;
    return {};
}

// A result of 0 for a non-empty span means that the entry has ended with its size and CRC
// verified, so callers read on until they get it. An empty span gives 0 as well, but with nothing
// checked.
std::expected<std::size_t, ArchiveError> EntryReader::read(std::span<std::byte> out) {
    if (finished_ || out.empty()) {
        return 0;
    }
    auto count = decoder_->decode(out);
    if (!count) {
        return std::unexpected(count.error());
    }
    if (*count == 0) {
        if (auto finished = finish(); !finished) {
            return std::unexpected(finished.error());
        }
        return 0;
    }
    produced_ += *count;
    // Tested after each piece, so an entry that outgrows its declared size fails at once instead
    // of at its end.
    if (produced_ > expected_size_) {
        return std::unexpected(corrupt("the entry holds more data than its declared size"));
    }
    crc_ = crc32_update(crc_, out.first(*count));
    return *count;
}

// Only Deflate needs its packed bytes in memory beside the output; stored data is copied straight
// into place.
std::uint64_t EntryReader::whole_scratch_size() const {
    return static_cast<Method>(method_) == Method::deflate ? input_->unread() : 0;
}

// False means that the data could not be inflated, and an error that it could not be read. On
// false, produced_ and crc_ are still untouched, which lets read_whole start over with the stream
// decoder; that also depends on copy_unread leaving the input unconsumed.
std::expected<bool, ArchiveError> EntryReader::inflate_at_once(std::span<std::byte> out,
                                                               std::span<std::byte> scratch) {
    const auto in = scratch.first(static_cast<std::size_t>(input_->unread()));
    if (auto read = input_->copy_unread(in); !read) {
        return std::unexpected(read.error());
    }
    const auto count = inflate_whole(in, out);
    if (!count) {
        return false;
    }
    produced_ = *count;
    crc_ = crc32_update(0, out.first(*count));
    return true;
}

std::expected<void, ArchiveError> EntryReader::read_whole(std::span<std::byte> out,
                                                          std::span<std::byte> scratch) {
    // The count and the CRC are set for the whole entry below, so nothing may have been taken
    // through read before.
    if (out.size() != expected_size_ || produced_ != 0 || finished_) {
        return std::unexpected(
            ArchiveError{ArchiveErrorKind::io, "an entry is read whole only into its own size"});
    }
    // A stored entry whose two sizes differ goes to the loop at the end instead, where read counts
    // what really comes out.
    if (static_cast<Method>(method_) == Method::stored && input_->unread() == expected_size_) {
        if (auto read = input_->copy_unread(out); !read) {
            return std::unexpected(read.error());
        }
        produced_ = out.size();
        crc_ = crc32_update(0, out);
        return finish();
    }
    if (static_cast<Method>(method_) == Method::deflate && scratch.size() >= input_->unread()) {
        auto inflated = inflate_at_once(out, scratch);
        if (!inflated) {
            return std::unexpected(inflated.error());
        }
        if (*inflated) {
            return finish();
        }
        // libdeflate says only that the data is bad; the stream below names
        // the fault as for any other entry.
    }
    std::size_t filled = 0;
    // read returns 0 for an empty span without checking anything, so a full buffer is followed by
    // a read into this spare byte. Either the entry ends there and finish runs, or the byte takes
    // produced_ past the declared size and read fails, so filled never exceeds out.size().
    std::array<std::byte, 1> beyond{};
    while (true) {
        // Once `out` is full, a byte more shows whether the entry ends there.
        const auto room = filled < out.size() ? out.subspan(filled) : std::span(beyond);
        auto count = read(room);
        if (!count) {
            return std::unexpected(count.error());
        }
        if (*count == 0) {
            return {};
        }
        filled += *count;
    }
}

}  // namespace nimbo::archive
