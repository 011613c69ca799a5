#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform {
namespace {

namespace fs = std::filesystem;

std::span<const std::byte> bytes_of(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// What read_at gives at `offset`, up to `count` bytes.
std::string read_text(const OpenFile& file, std::uint64_t offset, std::size_t count) {
    std::string text(count, '\0');
    auto got = file.read_at(offset, std::as_writable_bytes(std::span(text.data(), text.size())));
    if (!got) {
        return "error " + got.error().text();
    }
    text.resize(*got);
    return text;
}

TEST(OwnFile, AppendsAtTheEndAndReadsAtAnyPositionFromSeveralThreads) {
    testing::TempDir dir;
    auto file = open_own_file(dir / "a.part", FileOpening::create_new);
    ASSERT_TRUE(file) << file.error().text();
    OpenFile& open = **file;
    std::string whole;
    for (int i = 0; i < 64; ++i) {
        const std::string piece(1000 + i, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(open.append(bytes_of(piece)));
        whole += piece;
    }
    EXPECT_EQ(open.size(), whole.size());
    EXPECT_EQ(read_text(open, whole.size() - 10, 100), whole.substr(whole.size() - 10));
    EXPECT_EQ(read_text(open, whole.size(), 10), "");
    EXPECT_EQ(read_text(open, whole.size() + 5, 10), "");

    std::vector<std::string> mismatches(4);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        readers.emplace_back([&, t] {
            for (std::size_t offset = t * 7; offset + 333 < whole.size(); offset += 997) {
                if (read_text(open, offset, 333) != whole.substr(offset, 333)) {
                    mismatches[t] += std::to_string(offset) + " ";
                }
            }
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    for (const auto& mismatch : mismatches) {
        EXPECT_EQ(mismatch, "");
    }

    ASSERT_TRUE(open.clear());
    EXPECT_EQ(open.size(), 0u);
    ASSERT_TRUE(open.append(bytes_of("again")));
    EXPECT_EQ(read_text(open, 0, 100), "again");
    file->reset();
    EXPECT_EQ(testing::read_file(dir / "a.part"), "again");
}

TEST(OwnFile, ANewFileNeverTakesAnExistingName) {
    testing::TempDir dir;
    testing::write_file(dir / "taken", "someone's");
    fs::create_directories(dir / "folder");
    for (const char* name : {"taken", "folder"}) {
        auto file = open_own_file(dir / name, FileOpening::create_new);
        EXPECT_FALSE(file) << name;
    }
    EXPECT_EQ(testing::read_file(dir / "taken"), "someone's");
}

TEST(OwnFile, AReopenedFileContinuesAtItsEndAndMustBeAPlainFile) {
    testing::TempDir dir;
    testing::write_file(dir / "kept", "first part ");
    auto file = open_own_file(dir / "kept", FileOpening::reopen_own);
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_EQ(read_text(**file, 0, 100), "first part ");
    ASSERT_TRUE((*file)->append(bytes_of("and the rest")));
    file->reset();
    EXPECT_EQ(testing::read_file(dir / "kept"), "first part and the rest");

    fs::create_directories(dir / "folder");
    EXPECT_FALSE(open_own_file(dir / "folder", FileOpening::reopen_own));
    EXPECT_FALSE(open_own_file(dir / "missing", FileOpening::reopen_own));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace nimbo::platform
