// The Deflate64 inflater on raw streams: any bytes give data or an error,
// never more than asked for, and nothing after the stream has ended.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/byte_source.hpp"
#include "archive/decoder.hpp"
#include "archive/deflate64.hpp"
#include "fuzz_check.hpp"

namespace {

// A few bytes can expand to gigabytes; what lies beyond this adds no coverage.
constexpr std::size_t max_output = 32 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using nimbo::fuzz::require;
    std::vector<std::byte> bytes(size);
    if (size > 0) {
        std::memcpy(bytes.data(), data, size);
    }
    nimbo::archive::MemorySource source(std::move(bytes));
    nimbo::archive::CompressedInput input(source, 0, size);
    nimbo::archive::Deflate64Decoder decoder(input);
    // Odd sizes make the inflater stop in the middle of matches and blocks.
    std::array<std::byte, 4093> chunk;
    std::size_t total = 0;
    while (total < max_output) {
        const std::size_t room = 1 + (total * 31 + size) % chunk.size();
        auto count = decoder.decode(std::span(chunk).first(room));
        if (!count) {
            return 0;
        }
        require(*count <= room, "the inflater wrote past the room it was given");
        if (*count == 0) {
            auto again = decoder.decode(chunk);
            require(again && *again == 0, "the inflater gave data after its end");
            return 0;
        }
        total += *count;
    }
    return 0;
}
