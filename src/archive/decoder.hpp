#pragma once
// The compressed bytes of one entry and the decoders that turn them into its
// contents, one per entry method.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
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

ArchiveError corrupt(const char* message);
ArchiveError truncated_stream();

}  // namespace nimbo::archive
