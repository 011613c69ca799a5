#pragma once
// The compressed bytes of one entry and the decoders that turn them into its
// contents, one per entry method.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "archive/archive_error.hpp"
#include "archive/byte_source.hpp"

namespace nimbo::archive {

struct ZipEntry;

// A window onto the entry's compressed bytes, read from the archive in blocks.
class CompressedInput {
  public:
    CompressedInput(ByteSource& source, std::uint64_t offset, std::uint64_t size);

    // The buffered bytes not consumed yet, refilled when none are left; an
    // empty span once every compressed byte has been consumed.
    std::expected<std::span<const std::byte>, ArchiveError> peek();
    void consume(std::size_t count);
    // No compressed byte is left, buffered or not.
    bool exhausted() const { return start_ == end_ && remaining_ == 0; }

    // The compressed bytes not read yet, and all of them at once into `out`,
    // which must be their size. Nothing is consumed: peek() still starts at
    // the same byte afterwards.
    std::uint64_t unread() const { return remaining_; }
    std::expected<void, ArchiveError> copy_unread(std::span<std::byte> out);

  private:
    ByteSource& source_;
    std::uint64_t offset_;
    std::uint64_t remaining_;
    std::vector<std::byte> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

class Decoder {
  public:
    virtual ~Decoder() = default;
    // Fills the front of `out` (not empty); returns 0 only at the end of the stream.
    virtual std::expected<std::size_t, ArchiveError> decode(std::span<std::byte> out) = 0;
};

// The decoder for the entry's method, reading from `input`.
std::expected<std::unique_ptr<Decoder>, ArchiveError> make_decoder(const ZipEntry& entry,
                                                                   CompressedInput& input);

// The most memory the decoder for `entry` may take, whatever its stream says:
// its coder state and the largest dictionary or window it is allowed.
std::uint64_t decoder_memory_limit(const ZipEntry& entry);

// A raw Deflate stream held whole in memory, inflated in one call into `out`:
// how many bytes it gave, or nothing when the data is not a valid stream or
// would give more than `out` holds. Bytes after the end of the stream are
// ignored, as the streaming decoder ignores them.
std::optional<std::size_t> inflate_whole(std::span<const std::byte> in, std::span<std::byte> out);

// The CRC-32 of ZIP (and of zlib), continued over `bytes`.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> bytes);

ArchiveError corrupt(const char* message);
ArchiveError truncated_stream();

}  // namespace nimbo::archive
