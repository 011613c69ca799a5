#include "archive/decoder.hpp"

#include <bzlib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "archive/deflate64.hpp"
#include "archive/zip_archive.hpp"

namespace nimbo::archive {
namespace {

constexpr std::size_t input_block_size = 64 * 1024;
// The most memory a decoder may take for its dictionary or window. A header
// that asks for more fails the entry: it would reserve memory that no real
// archive needs. Every preset of the common tools fits in 64 MiB whatever the
// entry's size (xz -9 and 7-Zip's ultra level declare 64 MiB even for a tiny
// file, and zstd's levels up to 19 stay at 8 MiB), so any entry may use that
// much. zstd's largest windows, 128 MiB at --ultra -22 and --long (also the
// most its own decoder takes unless told otherwise), are allowed only to
// entries at least that large: a window beyond the entry's size holds nothing.
constexpr std::uint64_t any_entry_dictionary = std::uint64_t{64} << 20;
constexpr std::uint64_t max_dictionary = std::uint64_t{128} << 20;
// What liblzma needs beside the dictionary: coder state and the stream's index.
constexpr std::uint64_t lzma_decoder_overhead = std::uint64_t{1} << 20;

std::uint64_t dictionary_limit(const ZipEntry& entry) {
    return std::clamp(entry.uncompressed_size, any_entry_dictionary, max_dictionary);
}

ArchiveError dictionary_too_large(const ZipEntry& entry) {
    return {ArchiveErrorKind::unsupported,
            "the compressed stream asks for a dictionary or window larger than " +
                std::to_string(dictionary_limit(entry) >> 20) + " MiB"};
}
// ZIP's LZMA entries start with the encoder's version and the properties' size.
constexpr std::size_t lzma_header_size = 4;
constexpr std::size_t lzma_properties_size = 5;

class StoredDecoder final : public Decoder {
  public:
    explicit StoredDecoder(CompressedInput& input) : input_(input) {}
    std::expected<std::size_t, ArchiveError> decode(std::span<std::byte> out) override {
        std::size_t written = 0;
        while (written < out.size()) {
            auto available = input_.peek();
            if (!available) {
                return std::unexpected(available.error());
            }
            if (available->empty()) {
                break;
            }
            const std::size_t take = std::min(available->size(), out.size() - written);
            std::memcpy(out.data() + written, available->data(), take);
            input_.consume(take);
            written += take;
        }
        return written;
    }

  private:
    CompressedInput& input_;
};

// The loop every library-backed decoder shares: hand the library input and
// room for output until the room is full or the stream has ended. A step that
// neither takes input nor gives output with both at hand is a stuck stream.
template <typename Step>
std::expected<std::size_t, ArchiveError> run_stream(CompressedInput& input,
                                                    std::span<std::byte> out, bool& ended,
                                                    Step step) {
    std::size_t written = 0;
    while (written < out.size() && !ended) {
        auto available = input.peek();
        if (!available) {
            return std::unexpected(available.error());
        }
        std::size_t consumed = 0;
        std::size_t produced = 0;
        auto outcome = step(*available, out.subspan(written), consumed, produced);
        input.consume(consumed);
        written += produced;
        if (!outcome) {
            return std::unexpected(outcome.error());
        }
        if (*outcome) {
            ended = true;
        } else if (consumed == 0 && produced == 0) {
            if (available->empty()) {
                return std::unexpected(truncated_stream());
            }
            return std::unexpected(corrupt("the compressed stream makes no progress"));
        }
    }
    return written;
}

unsigned clamp_uint(std::size_t value) {
    return static_cast<unsigned>(std::min<std::size_t>(value, UINT_MAX));
}

class DeflateDecoder final : public Decoder {
  public:
    explicit DeflateDecoder(CompressedInput& input) : input_(input) {}
    ~DeflateDecoder() override { inflateEnd(&stream_); }
    bool init() { return inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }

    std::expected<std::size_t, ArchiveError> decode(std::span<std::byte> out) override {
        return run_stream(
            input_, out, ended_,
            [this](std::span<const std::byte> in, std::span<std::byte> room, std::size_t& consumed,
                   std::size_t& produced) -> std::expected<bool, ArchiveError> {
                stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
                stream_.avail_in = clamp_uint(in.size());
                stream_.next_out = reinterpret_cast<Bytef*>(room.data());
                stream_.avail_out = clamp_uint(room.size());
                const int result = inflate(&stream_, Z_NO_FLUSH);
                consumed = clamp_uint(in.size()) - stream_.avail_in;
                produced = clamp_uint(room.size()) - stream_.avail_out;
                if (result == Z_STREAM_END)
                    return true;
                if (result == Z_OK || result == Z_BUF_ERROR)
                    return false;
                return std::unexpected(corrupt("invalid Deflate data"));
            });
    }

  private:
    CompressedInput& input_;
    z_stream stream_{};
    bool ended_ = false;
};

class Bzip2Decoder final : public Decoder {
  public:
    explicit Bzip2Decoder(CompressedInput& input) : input_(input) {}
    ~Bzip2Decoder() override {
        if (initialised_)
            BZ2_bzDecompressEnd(&stream_);
    }
    bool init() {
        initialised_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
        return initialised_;
    }

    std::expected<std::size_t, ArchiveError> decode(std::span<std::byte> out) override {
        return run_stream(
            input_, out, ended_,
            [this](std::span<const std::byte> in, std::span<std::byte> room, std::size_t& consumed,
                   std::size_t& produced) -> std::expected<bool, ArchiveError> {
                stream_.next_in = reinterpret_cast<char*>(const_cast<std::byte*>(in.data()));
                stream_.avail_in = clamp_uint(in.size());
                stream_.next_out = reinterpret_cast<char*>(room.data());
                stream_.avail_out = clamp_uint(room.size());
                const int result = BZ2_bzDecompress(&stream_);
                consumed = clamp_uint(in.size()) - stream_.avail_in;
                produced = clamp_uint(room.size()) - stream_.avail_out;
                if (result == BZ_STREAM_END)
                    return true;
                if (result == BZ_OK)
                    return false;
                return std::unexpected(corrupt("invalid bzip2 data"));
            });
    }

  private:
    CompressedInput& input_;
    bz_stream stream_{};
    bool initialised_ = false;
    bool ended_ = false;
};

// liblzma serves both the XZ container and ZIP's raw LZMA entries.
class LzmaDecoder final : public Decoder {
  public:
    explicit LzmaDecoder(CompressedInput& input) : input_(input) {}
    ~LzmaDecoder() override { lzma_end(&stream_); }

    // liblzma reads the dictionary size from the stream and checks it against
    // the memory limit before it reserves anything.
    bool init_xz(const ZipEntry& entry) {
        too_large_ = dictionary_too_large(entry);
        return lzma_stream_decoder(&stream_, dictionary_limit(entry) + lzma_decoder_overhead, 0) ==
               LZMA_OK;
    }
    std::expected<void, ArchiveError> init_lzma(const ZipEntry& entry);

    std::expected<std::size_t, ArchiveError> decode(std::span<std::byte> out) override {
        return run_stream(
            input_, out, ended_,
            [this](std::span<const std::byte> in, std::span<std::byte> room, std::size_t& consumed,
                   std::size_t& produced) -> std::expected<bool, ArchiveError> {
                stream_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
                stream_.avail_in = in.size();
                stream_.next_out = reinterpret_cast<std::uint8_t*>(room.data());
                stream_.avail_out = room.size();
                const auto result = lzma_code(&stream_, in.empty() ? LZMA_FINISH : LZMA_RUN);
                consumed = in.size() - stream_.avail_in;
                produced = room.size() - stream_.avail_out;
                if (result == LZMA_STREAM_END)
                    return true;
                if (result == LZMA_OK)
                    return false;
                if (result == LZMA_BUF_ERROR && in.empty()) {
                    return std::unexpected(truncated_stream());
                }
                if (result == LZMA_MEMLIMIT_ERROR) {
                    return std::unexpected(too_large_);
                }
                if (result == LZMA_MEM_ERROR) {
                    return std::unexpected(
                        ArchiveError{ArchiveErrorKind::unsupported,
                                     "the compressed stream needs too much memory"});
                }
                return std::unexpected(corrupt("invalid LZMA or XZ data"));
            });
    }

  private:
    CompressedInput& input_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    lzma_options_lzma options_{};
    ArchiveError too_large_{ArchiveErrorKind::unsupported, ""};
    bool ended_ = false;
};

std::expected<void, ArchiveError> LzmaDecoder::init_lzma(const ZipEntry& entry) {
    std::array<std::byte, lzma_header_size + lzma_properties_size> header{};
    std::size_t have = 0;
    while (have < header.size()) {
        auto available = input_.peek();
        if (!available) {
            return std::unexpected(available.error());
        }
        if (available->empty()) {
            return std::unexpected(truncated_stream());
        }
        const std::size_t take = std::min(available->size(), header.size() - have);
        std::memcpy(header.data() + have, available->data(), take);
        input_.consume(take);
        have += take;
    }
    const auto byte = [&](std::size_t i) { return std::to_integer<std::uint32_t>(header[i]); };
    if ((byte(2) | byte(3) << 8) != lzma_properties_size) {
        return std::unexpected(corrupt("unexpected LZMA properties size"));
    }
    std::uint32_t packed = byte(4);
    if (packed >= 9 * 5 * 5) {
        return std::unexpected(corrupt("invalid LZMA properties"));
    }
    options_.lc = packed % 9;
    packed /= 9;
    options_.lp = packed % 5;
    options_.pb = packed / 5;
    if (options_.lc + options_.lp > LZMA_LCLP_MAX) {
        return std::unexpected(ArchiveError{ArchiveErrorKind::unsupported,
                                            "LZMA literal settings beyond what the decoder takes"});
    }
    const std::uint64_t declared = byte(5) | byte(6) << 8 | byte(7) << 16 | byte(8) << 24;
    // A dictionary larger than the whole output is never used; allocate no more.
    const std::uint64_t useful = std::clamp<std::uint64_t>(
        std::min(declared, entry.uncompressed_size), LZMA_DICT_SIZE_MIN, UINT32_MAX);
    if (useful > dictionary_limit(entry)) {
        return std::unexpected(dictionary_too_large(entry));
    }
    options_.dict_size = static_cast<std::uint32_t>(useful);
    options_.ext_size_low = static_cast<std::uint32_t>(entry.uncompressed_size);
    options_.ext_size_high = static_cast<std::uint32_t>(entry.uncompressed_size >> 32);
    // Writers may end the data with a marker although the size is known (flag bit 1).
    options_.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_decoder(&stream_, filters) != LZMA_OK) {
        return std::unexpected(corrupt("invalid LZMA properties"));
    }
    return {};
}

// The smallest window log whose window holds `bytes` (Zstandard's least is 10).
int window_log_for(std::uint64_t bytes) {
    int log = 10;
    while ((std::uint64_t{1} << log) < bytes) {
        ++log;
    }
    return log;
}

class ZstdDecoder final : public Decoder {
  public:
    ZstdDecoder(CompressedInput& input, const ZipEntry& entry)
        : input_(input), context_(ZSTD_createDCtx()), too_large_(dictionary_too_large(entry)) {}
    ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
    // The frame header's window is checked against the limit before any
    // buffer is reserved.
    bool init(const ZipEntry& entry) {
        return context_ != nullptr &&
               !ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax,
                                                    window_log_for(dictionary_limit(entry))));
    }

    std::expected<std::size_t, ArchiveError> decode(std::span<std::byte> out) override {
        return run_stream(
            input_, out, ended_,
            [this](std::span<const std::byte> in, std::span<std::byte> room, std::size_t& consumed,
                   std::size_t& produced) -> std::expected<bool, ArchiveError> {
                // Frames may follow each other; the data ends after a whole one.
                if (in.empty() && frame_complete_)
                    return true;
                ZSTD_inBuffer source{in.data(), in.size(), 0};
                ZSTD_outBuffer target{room.data(), room.size(), 0};
                const std::size_t result = ZSTD_decompressStream(context_, &target, &source);
                consumed = source.pos;
                produced = target.pos;
                if (ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge) {
                    return std::unexpected(too_large_);
                }
                if (ZSTD_isError(result)) {
                    return std::unexpected(corrupt("invalid Zstandard data"));
                }
                frame_complete_ = result == 0;
                return false;
            });
    }

  private:
    CompressedInput& input_;
    ZSTD_DCtx* context_;
    ArchiveError too_large_;
    bool frame_complete_ = false;
    bool ended_ = false;
};

template <typename T>
std::expected<std::unique_ptr<Decoder>, ArchiveError> initialised(std::unique_ptr<T> decoder,
                                                                  bool ok) {
    if (!ok) {
        return std::unexpected(
            ArchiveError{ArchiveErrorKind::io, "cannot set up the decompressor"});
    }
    return std::unique_ptr<Decoder>(std::move(decoder));
}

}  // namespace

ArchiveError corrupt(const char* message) {
    return {ArchiveErrorKind::corrupt, message};
}

ArchiveError truncated_stream() {
    return {ArchiveErrorKind::truncated, "the compressed data ends early"};
}

CompressedInput::CompressedInput(ByteSource& source, std::uint64_t offset, std::uint64_t size)
    : source_(source), offset_(offset), remaining_(size) {}

std::expected<std::span<const std::byte>, ArchiveError> CompressedInput::peek() {
    if (start_ == end_ && remaining_ > 0) {
        // Reserved at the first read: an entry read whole never needs it.
        if (buffer_.empty()) {
            buffer_.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, input_block_size)));
        }
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
        if (auto read = source_.read_at(offset_, std::span(buffer_).first(count)); !read) {
            return std::unexpected(read.error());
        }
        offset_ += count;
        remaining_ -= count;
        start_ = 0;
        end_ = count;
    }
    return std::span<const std::byte>(buffer_).subspan(start_, end_ - start_);
}

void CompressedInput::consume(std::size_t count) {
    start_ += std::min(count, end_ - start_);
}

std::expected<void, ArchiveError> CompressedInput::copy_unread(std::span<std::byte> out) {
    if (out.size() != remaining_ || start_ != end_) {
        return std::unexpected(corrupt("the compressed bytes are not all unread"));
    }
    return source_.read_at(offset_, out);
}

std::uint64_t decoder_memory_limit(const ZipEntry& entry) {
    // Each rounded up from what the decoder takes at most: zlib's state and
    // 32 KiB window, bzip2's tables for 900 kB blocks, the Deflate64 window.
    constexpr std::uint64_t deflate_state = 64 * 1024;
    constexpr std::uint64_t bzip2_state = 4 << 20;
    constexpr std::uint64_t deflate64_state = 256 * 1024;
    switch (static_cast<Method>(entry.method)) {
        case Method::stored:
            return 0;
        case Method::deflate:
            return deflate_state;
        case Method::deflate64:
            return deflate64_state;
        case Method::bzip2:
            return bzip2_state;
        case Method::lzma:
        case Method::xz:
        case Method::zstandard:
            return dictionary_limit(entry) + lzma_decoder_overhead;
    }
    return 0;
}

std::optional<std::size_t> inflate_whole(std::span<const std::byte> in, std::span<std::byte> out) {
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>
        decompressor(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor) {
        return std::nullopt;
    }
    std::size_t produced = 0;
    if (libdeflate_deflate_decompress(decompressor.get(), in.data(), in.size(), out.data(),
                                      out.size(), &produced) != LIBDEFLATE_SUCCESS) {
        return std::nullopt;
    }
    return produced;
}

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> bytes) {
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

std::expected<std::unique_ptr<Decoder>, ArchiveError> make_decoder(const ZipEntry& entry,
                                                                   CompressedInput& input) {
    switch (static_cast<Method>(entry.method)) {
        case Method::stored:
            return std::make_unique<StoredDecoder>(input);
        case Method::deflate: {
            auto decoder = std::make_unique<DeflateDecoder>(input);
            const bool ok = decoder->init();
            return initialised(std::move(decoder), ok);
        }
        case Method::deflate64:
            return std::make_unique<Deflate64Decoder>(input);
        case Method::bzip2: {
            auto decoder = std::make_unique<Bzip2Decoder>(input);
            const bool ok = decoder->init();
            return initialised(std::move(decoder), ok);
        }
        case Method::lzma: {
            auto decoder = std::make_unique<LzmaDecoder>(input);
            if (auto ready = decoder->init_lzma(entry); !ready) {
                return std::unexpected(ready.error());
            }
            return std::unique_ptr<Decoder>(std::move(decoder));
        }
        case Method::xz: {
            auto decoder = std::make_unique<LzmaDecoder>(input);
            const bool ok = decoder->init_xz(entry);
            return initialised(std::move(decoder), ok);
        }
        case Method::zstandard: {
            auto decoder = std::make_unique<ZstdDecoder>(input, entry);
            const bool ok = decoder->init(entry);
            return initialised(std::move(decoder), ok);
        }
    }
    return std::unexpected(
        ArchiveError{ArchiveErrorKind::unsupported,
                     "unsupported compression method " + std::to_string(entry.method)});
}

}  // namespace nimbo::archive
