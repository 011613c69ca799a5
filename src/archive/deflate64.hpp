#pragma once
// Deflate64 ("enhanced deflate"): Deflate with a 64 KiB window, two more
// distance codes and a length code with 16 extra bits. No packaged library
// decodes it, so the inflater is our own.
#include <array>
#include <cstdint>
#include <vector>

#include "archive/decoder.hpp"

namespace nimbo::archive {

class Deflate64Decoder final : public Decoder {
  public:
    explicit Deflate64Decoder(CompressedInput& input);
    std::expected<std::size_t, ArchiveError> decode(std::span<std::byte> out) override;

    // A canonical Huffman code: a table for short codes, the counts for the rest.
    struct Huffman {
        static constexpr unsigned fast_bits = 10;
        std::array<std::uint16_t, 1u << fast_bits> fast{};  // symbol << 4 | length; 0 = slow
        std::array<std::uint16_t, 16> count{};
        std::array<std::uint16_t, 288> symbols{};
        // False for an over-subscribed code.
        bool build(std::span<const std::uint8_t> lengths);
    };

  private:
    enum class State { block_header, stored, compressed, done };

    std::expected<void, ArchiveError> fill(unsigned needed);
    std::expected<std::uint32_t, ArchiveError> bits(unsigned count);
    std::expected<unsigned, ArchiveError> symbol(const Huffman& code);
    std::expected<void, ArchiveError> read_block_header();
    std::expected<void, ArchiveError> read_dynamic_codes();
    std::expected<void, ArchiveError> read_match(unsigned length_symbol);
    std::expected<std::size_t, ArchiveError> copy_stored(std::span<std::byte> out);
    void put(std::byte value, std::span<std::byte> out, std::size_t& written);

    CompressedInput& input_;
    std::uint64_t bits_ = 0;
    unsigned bit_count_ = 0;

    State state_ = State::block_header;
    bool final_block_ = false;
    std::uint32_t stored_remaining_ = 0;
    Huffman literals_;
    Huffman distances_;
    std::uint32_t match_remaining_ = 0;
    std::uint32_t match_distance_ = 0;

    static constexpr std::uint32_t window_size = 1u << 16;
    std::vector<std::byte> window_;
    std::uint32_t window_position_ = 0;
    std::uint64_t total_out_ = 0;
};

}  // namespace nimbo::archive
