/*
 * Inflates a raw Deflate64 stream incrementally: each decode() call runs a state machine until the
 * caller's buffer is full or the final block has ended. Block headers select stored bytes or a
 * pair of Huffman codes, and every decoded byte goes through put(), which records it in the window
 * that later matches copy from. Input passes through a 64-bit buffer filled in whole bytes and
 * consumed from the low end, and stored blocks must drain it before reading the input directly.
 * Unfinished matches, stored blocks and the current codes live in members, so a call can stop
 * anywhere and the next one resumes there.
 */
#include "archive/deflate64.hpp"

#include <algorithm>

namespace nimbo::archive {
namespace {

// Indexed by length symbol minus 257. Symbol 265 is index 8, base 11 with one extra bit, so it
// means 11 or 12. The last entry gives 3 plus 16 bits, 3 to 65538.
constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
// The last length code carries 16 extra bits instead of standing for 258.
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last symbol, 31, reaches 49153 + 16383 = 65536, exactly the window size, so no encodable
// distance exceeds the window.
constexpr std::array<std::uint32_t, 32> distance_base = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> distance_extra = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                                         4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                                         10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Code length lengths arrive in this order, so the lengths least likely to be used come last and a
// header can leave them out.
constexpr std::array<std::uint8_t, 19> code_length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr unsigned max_code_length = 15;

// Huffman codes are sent from their top bit, but the bit buffer yields the first bit received as
// its lowest. Reversing a code makes it comparable with the buffer's low bits: 110 becomes 011.
unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

}  // namespace

// Takes one length per symbol, 0 for unused, each at most 15. Lengths 2, 1, 3, 3 for symbols 0 to
// 3 give the codes 10, 0, 110, 111, and `symbols` becomes 1, 0, 2, 3: by length, then by symbol.
// An incomplete code is accepted; its unassigned patterns fail later in symbol().
bool Deflate64Decoder::Huffman::build(std::span<const std::uint8_t> lengths) {
    count.fill(0);
    fast.fill(0);
    for (auto length : lengths) {
        ++count[length];
    }
    // Unused symbols own no code. Their count would otherwise shift the first code of length 1 and
    // all codes after it.
    count[0] = 0;
    // `left` is the number of codes still free at each length. It doubles with every added bit,
    // and going negative means more codes than patterns.
    int left = 1;
    for (unsigned length = 1; length <= max_code_length; ++length) {
        left = (left << 1) - count[length];
        if (left < 0) {
            return false;
        }
    }
    std::array<std::uint16_t, 16> offsets{};
    for (unsigned length = 1; length < max_code_length; ++length) {
        offsets[length + 1] = static_cast<std::uint16_t>(offsets[length] + count[length]);
    }
    std::array<unsigned, 16> next_code{};
    unsigned code = 0;
    for (unsigned length = 1; length <= max_code_length; ++length) {
        code = (code + count[length - 1]) << 1;
        next_code[length] = code;
    }
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) {
            continue;
        }
        symbols[offsets[length]++] = static_cast<std::uint16_t>(symbol);
        const unsigned assigned = next_code[length]++;
        if (length <= fast_bits) {
            const auto entry = static_cast<std::uint16_t>(symbol << 4 | length);
            // The bits above a short code belong to whatever follows, so every index with this
            // code in its low bits gets the entry. Code 110 reversed is 3 and fills slots 3, 11,
            // 19 and so on.
            for (unsigned slot = reverse_bits(assigned, length); slot < fast.size();
                 slot += 1u << length) {
                fast[slot] = entry;
            }
        }
    }
    return true;
}

Deflate64Decoder::Deflate64Decoder(CompressedInput& input) : input_(input), window_(window_size) {}

// Tops the buffer up to at least 57 bits while input lasts, and reports truncation only if fewer
// than `needed` are available. It may take bytes beyond what the current item uses.
std::expected<void, ArchiveError> Deflate64Decoder::fill(unsigned needed) {
    while (bit_count_ <= 56) {
        auto available = input_.peek();
        if (!available) {
            return std::unexpected(available.error());
        }
        if (available->empty()) {
            break;
        }
        // At least one byte fits here, since at most 56 bits are held. With 5 bits held, 7 bytes
        // fit and make 61.
        const std::size_t take = std::min<std::size_t>(available->size(), (64 - bit_count_) / 8);
        for (std::size_t i = 0; i < take; ++i) {
            bits_ |= static_cast<std::uint64_t>((*available)[i]) << bit_count_;
            bit_count_ += 8;
        }
        input_.consume(take);
    }
    if (bit_count_ < needed) {
        return std::unexpected(truncated_stream());
    }
    return {};
}

// The first bit received is the lowest bit of the result. A count of 0 returns 0 without touching
// the input, which symbols with no extra bits rely on.
std::expected<std::uint32_t, ArchiveError> Deflate64Decoder::bits(unsigned count) {
    if (bit_count_ < count) {
        if (auto filled = fill(count); !filled) {
            return std::unexpected(filled.error());
        }
    }
    const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
    bits_ >>= count;
    bit_count_ -= count;
    return value;
}

std::expected<unsigned, ArchiveError> Deflate64Decoder::symbol(const Huffman& code) {
    if (bit_count_ < max_code_length) {
        // Near the end of the data fewer bits may remain than the longest code.
        if (auto filled = fill(0); !filled) {
            return std::unexpected(filled.error());
        }
    }
    if (const auto entry = code.fast[bits_ & (code.fast.size() - 1)]; entry != 0) {
        const unsigned length = entry & 15u;
        // Above bit_count_ the buffer holds zeros, so a lookup near the end can match on bits that
        // were never received.
        if (length > bit_count_) {
            return std::unexpected(truncated_stream());
        }
        bits_ >>= length;
        bit_count_ -= length;
        return entry >> 4;
    }
    // Reached for codes longer than fast_bits and for unassigned patterns. It restarts at one bit
    // and extends `value` bit by bit; `first` is the first code of the current length and `index`
    // is where that length's symbols start.
    int value = 0;
    int first = 0;
    int index = 0;
    for (unsigned length = 1; length <= max_code_length; ++length) {
        if (length > bit_count_) {
            return std::unexpected(truncated_stream());
        }
        value |= static_cast<int>((bits_ >> (length - 1)) & 1);
        const int count = code.count[length];
        if (value - first < count) {
            bits_ >>= length;
            bit_count_ -= length;
            return code.symbols[static_cast<std::size_t>(index + value - first)];
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return std::unexpected(corrupt("invalid Huffman code in Deflate64 data"));
}

std::expected<void, ArchiveError> Deflate64Decoder::read_block_header() {
    auto header = bits(3);
    if (!header) {
        return std::unexpected(header.error());
    }
    final_block_ = (*header & 1) != 0;
    switch (*header >> 1) {
        case 0: {
            // Stored data starts on a byte boundary. The buffer is filled in whole bytes, so the
            // remainder modulo 8 is precisely the unused part of the current byte.
            bits_ >>= bit_count_ % 8;
            bit_count_ -= bit_count_ % 8;
            auto length = bits(16);
            auto complement = length ? bits(16) : length;
            if (!complement) {
                return std::unexpected(complement.error());
            }
            // The inversion sets the upper 16 bits as well, hence the mask. A length of 5 must be
            // paired with 0xfffa.
            if (*length != (~*complement & 0xffffu)) {
                return std::unexpected(
                    corrupt("stored block length does not match its complement"));
            }
            stored_remaining_ = *length;
            state_ = State::stored;
            return {};
        }
        case 1: {
            std::array<std::uint8_t, 288> lengths{};
            std::fill(lengths.begin(), lengths.begin() + 144, 8);
            std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
            std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
            std::fill(lengths.begin() + 280, lengths.end(), 8);
            // The result needs no check because these fixed lengths exactly use up the code space,
            // as do the 32 distance codes of 5 bits.
            literals_.build(lengths);
            std::array<std::uint8_t, 32> distance_lengths{};
            distance_lengths.fill(5);
            distances_.build(distance_lengths);
            state_ = State::compressed;
            return {};
        }
        case 2:
            if (auto read = read_dynamic_codes(); !read) {
                return read;
            }
            state_ = State::compressed;
            return {};
        default:
            return std::unexpected(corrupt("invalid Deflate64 block type"));
    }
}

std::expected<void, ArchiveError> Deflate64Decoder::read_dynamic_codes() {
    auto literal_count = bits(5);
    auto distance_count = literal_count ? bits(5) : literal_count;
    auto code_length_count = distance_count ? bits(4) : distance_count;
    if (!code_length_count) {
        return std::unexpected(code_length_count.error());
    }
    const unsigned literals = *literal_count + 257;
    const unsigned distances = *distance_count + 1;

    std::array<std::uint8_t, 19> code_length_lengths{};
    for (unsigned i = 0; i < *code_length_count + 4; ++i) {
        auto length = bits(3);
        if (!length) {
            return std::unexpected(length.error());
        }
        code_length_lengths[code_length_order[i]] = static_cast<std::uint8_t>(*length);
    }
    Huffman code_lengths;
    if (!code_lengths.build(code_length_lengths)) {
        return std::unexpected(corrupt("over-subscribed code length code"));
    }

    // Literal and distance lengths share one array because a repeat may run from the first set
    // into the second. The largest counts, 288 and 32, just fit.
    std::array<std::uint8_t, 288 + 32> lengths{};
    unsigned filled = 0;
    while (filled < literals + distances) {
        auto code = symbol(code_lengths);
        if (!code) {
            return std::unexpected(code.error());
        }
        if (*code < 16) {
            lengths[filled++] = static_cast<std::uint8_t>(*code);
            continue;
        }
        // 16 repeats the previous length, 17 and 18 give runs of zeros.
        if (*code == 16 && filled == 0) {
            return std::unexpected(corrupt("code length repeat without a previous length"));
        }
        const std::uint8_t value = *code == 16 ? lengths[filled - 1] : 0;
        const unsigned extra_bits = *code == 16 ? 2 : *code == 17 ? 3 : 7;
        const unsigned minimum = *code == 18 ? 11 : 3;
        auto extra = bits(extra_bits);
        if (!extra) {
            return std::unexpected(extra.error());
        }
        const unsigned repeat = minimum + *extra;
        if (filled + repeat > literals + distances) {
            return std::unexpected(corrupt("code lengths overrun their table"));
        }
        std::fill_n(lengths.begin() + filled, repeat, value);
        filled += repeat;
    }
    // Without symbol 256 the block could never end. At least 257 literal lengths are read, so this
    // index is never a distance length.
    if (lengths[256] == 0) {
        return std::unexpected(corrupt("block without an end-of-block code"));
    }
    if (!literals_.build(std::span(lengths).first(literals)) ||
        !distances_.build(std::span(lengths).subspan(literals, distances))) {
        return std::unexpected(corrupt("over-subscribed Huffman code"));
    }
    return {};
}

// Expects a symbol above 256, and only records the match; decode() copies it. Symbols 286 and 287
// can have codes but no meaning, and are rejected here.
std::expected<void, ArchiveError> Deflate64Decoder::read_match(unsigned length_symbol) {
    const unsigned length_index = length_symbol - 257;
    if (length_index >= length_base.size()) {
        return std::unexpected(corrupt("invalid length code"));
    }
    auto length_extra_bits = bits(length_extra[length_index]);
    if (!length_extra_bits) {
        return std::unexpected(length_extra_bits.error());
    }
    auto distance_symbol = symbol(distances_);
    if (!distance_symbol) {
        return std::unexpected(distance_symbol.error());
    }
    if (*distance_symbol >= distance_base.size()) {
        return std::unexpected(corrupt("invalid distance code"));
    }
    auto distance_extra_bits = bits(distance_extra[*distance_symbol]);
    if (!distance_extra_bits) {
        return std::unexpected(distance_extra_bits.error());
    }
    const std::uint32_t distance = distance_base[*distance_symbol] + *distance_extra_bits;
    // The window starts out zeroed, so a distance past the first output byte would copy bytes the
    // stream never produced.
    if (distance > total_out_) {
        return std::unexpected(corrupt("distance reaches before the start of the data"));
    }
    match_remaining_ = length_base[length_index] + *length_extra_bits;
    match_distance_ = distance;
    return {};
}

// The caller guarantees room in `out`. The position runs freely and is masked on use; its 32-bit
// wrap is harmless because the window size divides 2^32.
void Deflate64Decoder::put(std::byte value, std::span<std::byte> out, std::size_t& written) {
    window_[window_position_++ & (window_size - 1)] = value;
    out[written++] = value;
    ++total_out_;
}

std::expected<std::size_t, ArchiveError> Deflate64Decoder::copy_stored(std::span<std::byte> out) {
    std::size_t written = 0;
    const std::size_t wanted = std::min<std::size_t>(out.size(), stored_remaining_);
    // Whole bytes already taken into the bit buffer come first.
    while (written < wanted && bit_count_ >= 8) {
        put(static_cast<std::byte>(bits_ & 0xff), out, written);
        bits_ >>= 8;
        bit_count_ -= 8;
    }
    while (written < wanted) {
        auto available = input_.peek();
        if (!available) {
            return std::unexpected(available.error());
        }
        if (available->empty()) {
            return std::unexpected(truncated_stream());
        }
        const std::size_t take = std::min(available->size(), wanted - written);
        for (std::size_t i = 0; i < take; ++i) {
            put((*available)[i], out, written);
        }
        input_.consume(take);
    }
    // Whatever did not fit in `out` stays counted for the next call.
    stored_remaining_ -= static_cast<std::uint32_t>(written);
    return written;
}

// On an error the bytes written by this call are not reported. After the final block it returns
// what it has, then 0 on every later call.
std::expected<std::size_t, ArchiveError> Deflate64Decoder::decode(std::span<std::byte> out) {
    std::size_t written = 0;
    while (written < out.size()) {
        if (match_remaining_ > 0) {
            const auto count = static_cast<std::uint32_t>(
                std::min<std::size_t>(match_remaining_, out.size() - written));
            for (std::uint32_t i = 0; i < count; ++i) {
                // Copying byte by byte lets a match overlap its own output: distance 1 with length
                // 5 repeats the last byte five times. At distance 65536 the source is the slot
                // put() is about to overwrite, and it is read first.
                put(window_[(window_position_ - match_distance_) & (window_size - 1)], out,
                    written);
            }
            match_remaining_ -= count;
            continue;
        }
        switch (state_) {
            case State::block_header:
                if (auto header = read_block_header(); !header) {
                    return std::unexpected(header.error());
                }
                break;
            case State::stored:
                // Also handles an empty stored block, which moves on without producing output.
                if (stored_remaining_ == 0) {
                    state_ = final_block_ ? State::done : State::block_header;
                } else if (auto copied = copy_stored(out.subspan(written)); !copied) {
                    return std::unexpected(copied.error());
                } else {
                    written += *copied;
                }
                break;
            case State::compressed: {
                auto code = symbol(literals_);
                if (!code) {
                    return std::unexpected(code.error());
                }
                if (*code < 256) {
                    put(static_cast<std::byte>(*code), out, written);
                } else if (*code == 256) {
                    state_ = final_block_ ? State::done : State::block_header;
                } else if (auto match = read_match(*code); !match) {
                    return std::unexpected(match.error());
                }
                break;
            }
            case State::done:
                return written;
        }
    }
    return written;
}

}  // namespace nimbo::archive
