// Seeded random damage to valid archives of every method: the reader must
// answer each with data or an error value, never a crash, a hang or a huge
// allocation (the sanitizers of the test build watch for the first and last).
#include <gtest/gtest.h>

#include <random>

#include "archive/zip_archive.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_tools.hpp"

namespace nimbo::archive {
namespace {

using Bytes = std::vector<std::byte>;

// Copies by length, not up to a terminator, so the zero bytes of a binary archive survive the trip
// through std::string.
Bytes to_bytes(const std::string& text) {
    Bytes bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

// Builds seven archives: six from the command line tools, one per compression method, and one from
// write_zip that mixes zstd with an xz entry in zip64 form. The zip and 7z programs must be on the
// path.
std::vector<Bytes> seed_archives(const testing::TempDir& dir) {
    std::string content;
    // The numbers start again after 97 lines, or 766 bytes, so the text repeats nearly eight times
    // and gives the compressors matches to encode.
    for (int i = 0; content.size() < 6000; ++i)
        content += "line " + std::to_string(i % 97) + "\n";
    testing::write_file(dir / "src" / "a.txt", content);
    testing::write_file(dir / "src" / "sub" / "b.txt", content.substr(0, 700));
    const auto src = testing::shell_path(dir / "src");
    std::vector<std::string> commands = {
        "zip -q -r -0 {out} .",        "zip -q -r {out} .",
        "zip -q -r -Z bzip2 {out} .",  "7z a -tzip -mm=Deflate64 {out} .",
        "7z a -tzip -mm=LZMA {out} .", "7z a -tzip -mm=XZ {out} .",
    };
    std::vector<Bytes> seeds;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto out = dir / ("seed" + std::to_string(i) + ".zip");
        auto command = commands[i];
        command.replace(command.find("{out}"), 5, testing::shell_path(out));
        // Running inside src keeps the entry names relative, and the output lies outside src, so
        // an archive never takes in itself or an earlier seed.
        testing::run_shell("cd " + src + " && " + command + " >/dev/null");
        seeds.push_back(to_bytes(testing::read_file(out)));
    }
    testing::write_zip(dir / "zstd.zip",
                       {{{"name", "a.txt"}, {"data", content}, {"method", "zstd"}},
                        {{"name", "b.txt"}, {"data", content}, {"method", "xz"}, {"zip64", true}}});
    seeds.push_back(to_bytes(testing::read_file(dir / "zstd.zip")));
    return seeds;
}

// Applies one to four changes in place. The loop stops once the buffer is empty, since pick(0)
// would wrap its upper bound to the largest size_t.
void mutate(Bytes& bytes, std::mt19937& random) {
    auto pick = [&](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    const std::size_t mutations = 1 + pick(4);
    for (std::size_t m = 0; m < mutations && !bytes.empty(); ++m) {
        const std::size_t at = pick(bytes.size());
        switch (pick(6)) {
            case 0:
                bytes[at] ^= std::byte{static_cast<unsigned char>(1u << pick(8))};
                break;
            case 1:
                bytes[at] = std::byte{static_cast<unsigned char>(random())};
                break;
            case 2: {  // values that stress size and offset fields
                static constexpr unsigned char extremes[] = {0x00, 0xff, 0x7f, 0x80, 0x01};
                // Cut at the end of the buffer: with 3 bytes left, a drawn run of 8 becomes 3.
                const std::size_t run = std::min<std::size_t>(1 + pick(8), bytes.size() - at);
                const auto value = std::byte{extremes[pick(std::size(extremes))]};
                std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), run, value);
                break;
            }
            case 3:
                bytes.resize(at);
                break;
            case 4:
                bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default: {
                const std::size_t from = pick(bytes.size());
                const std::size_t run = std::min<std::size_t>(1 + pick(64), bytes.size() - from);
                // The run is copied out first because a vector may not insert a range of its own
                // elements.
                Bytes copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                           bytes.begin() + static_cast<std::ptrdiff_t>(from + run));
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), copy.begin(),
                             copy.end());
            }
        }
    }
}

// Reads every entry, at most `budget` bytes in all; returns how many entries ended cleanly.
std::size_t read_everything(ZipArchive& archive, std::size_t budget) {
    std::size_t clean = 0;
    std::array<std::byte, 8192> chunk;
    for (std::size_t i = 0; i < archive.entries().size() && budget > 0; ++i) {
        auto reader = archive.open_entry(i);
        if (!reader)
            continue;
        while (budget > 0) {
            // An error value ends this entry uncounted, a count of 0 is its clean end, and
            // anything else is data.
            auto count = reader->read(chunk);
            if (!count)
                break;
            if (*count == 0) {
                ++clean;
                break;
            }
            EXPECT_LE(*count, chunk.size());
            // The unsigned budget can't wrap: 5000 left and 8192 read give 0, which ends both
            // loops.
            budget -= std::min(budget, *count);
        }
    }
    return clean;
}

TEST(ZipArchiveFuzz, DamagedArchivesGiveDataOrErrorsOnly) {
    testing::TempDir dir;
    const auto seeds = seed_archives(dir);
    // One generator serves all seeds and iterations, so changing the order of the seeds or the
    // draws in mutate changes all later damage.
    std::mt19937 random(20260530);
    constexpr int iterations_per_seed = 1000;
    for (const auto& seed : seeds) {
        auto pristine = ZipArchive::open(std::make_unique<MemorySource>(seed));
        ASSERT_TRUE(pristine) << pristine.error().message;
        // The undamaged archive must read fully first, or errors from its damaged copies would
        // prove nothing.
        ASSERT_EQ(read_everything(*pristine, SIZE_MAX), pristine->entries().size());
        for (int i = 0; i < iterations_per_seed; ++i) {
            Bytes damaged = seed;
            mutate(damaged, random);
            auto archive = ZipArchive::open(std::make_unique<MemorySource>(std::move(damaged)));
            if (archive) {
                // Stops after about 4 MiB so that a huge expansion can't hold up the test; the
                // count is ignored because either outcome is fine.
                read_everything(*archive, 4 << 20);
            }
        }
    }
}

}  // namespace
}  // namespace nimbo::archive
