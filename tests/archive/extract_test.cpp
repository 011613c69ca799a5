#include "archive/extract.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "archive/entry_path.hpp"
#include "base/utf8_path.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_tools.hpp"

namespace nimbo::archive {
namespace {

using testing::TempDir;
using Components = std::vector<std::string>;

// Many entries of mixed sizes and contents: small files in several folders,
// some compressible and some not, a few medium ones, one of 1.5 MB, empty
// files and an empty folder. The files a tool given `.bin` as its "store"
// suffix keeps uncompressed end in .bin.
void make_mixed_tree(const std::filesystem::path& root) {
    std::mt19937 random(20260530);
    const auto random_bytes = [&](std::size_t count) {
        std::string bytes(count, '\0');
        for (auto& byte : bytes) {
            byte = static_cast<char>(random() & 0xff);
        }
        return bytes;
    };
    const auto text = [&](std::size_t count) {
        std::string out;
        while (out.size() < count) {
            out += "рядок " + std::to_string(random() % 5000) + " the quick brown fox\n";
        }
        out.resize(count);
        return out;
    };
    for (int i = 0; i < 120; ++i) {
        const auto folder = "res/" + std::to_string(i % 6) + "/";
        const std::size_t size = random() % 12'000;
        if (i % 3 == 0) {
            testing::write_file(root / (folder + "blob" + std::to_string(i) + ".bin"),
                                random_bytes(size));
        } else {
            testing::write_file(root / (folder + "text" + std::to_string(i) + ".txt"), text(size));
        }
    }
    for (int i = 0; i < 6; ++i) {
        const std::size_t size = 100'000 + random() % 300'000;
        testing::write_file(root / ("bin/module" + std::to_string(i) + ".dll"),
                            i % 2 == 0 ? text(size) : random_bytes(size));
    }
    testing::write_file(root / "big/archive.pak", text(1'500'000));
    testing::write_file(root / "empty.txt", "");
    testing::write_file(root / "res/empty.dat", "");
    std::filesystem::create_directories(root / "empty_dir");
}

// Python's zipfile with a method per file in turn: stored, Deflate, bzip2 and
// LZMA entries side by side in one archive.
constexpr const char* python_mixed_zip = R"(python3 -c '
import os, sys, zipfile
methods = [zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA]
source, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w") as archive:
    n = 0
    for root, folders, files in os.walk(source):
        for name in sorted(folders) + sorted(files):
            path = os.path.join(root, name)
            archive.write(path, os.path.relpath(path, source), methods[n % len(methods)])
            n += 1
')";

std::uint64_t unpacked_bytes(const ZipArchive& archive) {
    std::uint64_t total = 0;
    for (const auto& entry : archive.entries()) {
        if (!entry.is_directory()) {
            total += entry.uncompressed_size;
        }
    }
    return total;
}

std::size_t file_count(const ZipArchive& archive) {
    return static_cast<std::size_t>(std::ranges::count_if(
        archive.entries(), [](const ZipEntry& entry) { return !entry.is_directory(); }));
}

TEST(SafeRelativePath, AcceptsNamesBelowTheRootAndRefusesTheRest) {
    const std::vector<std::pair<std::string, std::optional<Components>>> cases = {
        {"updater.exe", Components{"updater.exe"}},
        {"redist/VC_redist.x64.exe", Components{"redist", "VC_redist.x64.exe"}},
        {"redist\\VC_redist.x64.exe", Components{"redist", "VC_redist.x64.exe"}},
        {"a/./b//c/", Components{"a", "b", "c"}},
        {"a/b/../c", Components{"a", "c"}},
        {"./a", Components{"a"}},
        {"a/..", Components{}},
        {"..\\evil.dll", std::nullopt},
        {"../evil.dll", std::nullopt},
        {"a/../../evil.dll", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\Windows\\evil.dll", std::nullopt},
        {"\\\\server\\share\\evil.dll", std::nullopt},
        {"C:\\Windows\\evil.dll", std::nullopt},
        {"c:evil.dll", std::nullopt},
        {std::string("ok\0.exe", 7), std::nullopt},
        // Names Windows reads as more than a name below the target.
        {"a/C:evil.dll", std::nullopt},
        {"a\\c:\\evil.dll", std::nullopt},
        {"updater.exe:stream", std::nullopt},
        {"CON", std::nullopt},
        {"redist/nul.txt", std::nullopt},
        {"Com1.dll", std::nullopt},
        {"lpt9", std::nullopt},
        {"COM\xC2\xB9", std::nullopt},
        {"aux .txt", std::nullopt},
        {"CONOUT$", std::nullopt},
        {".. \\evil.dll", std::nullopt},
        {"a/.../evil.dll", std::nullopt},
        {"redist./x.exe", std::nullopt},
        {"x.exe ", std::nullopt},
        {"console.exe", Components{"console.exe"}},
        {"COM10", Components{"COM10"}},
        {"nulls/lptx.dll", Components{"nulls", "lptx.dll"}},
        {".config/a", Components{".config", "a"}},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(safe_relative_path(name), expected) << name;
    }
}

TEST(ExtractAll, SkipsHostileNamesAndWritesTheRest) {
    TempDir dir;
    const auto target = dir / "launcher" / "mp";
    testing::write_zip(dir / "hostile.zip",
                       {{{"name", "..\\evil.dll"}, {"data", "x"}},
                        {{"name", "../evil2.dll"}, {"data", "x"}},
                        {{"name", (dir / "absolute.dll").string()}, {"data", "x"}},
                        {{"name", "C:\\evil.dll"}, {"data", "x"}},
                        {{"name", std::string("nul\0.dll", 8)}, {"data", "x"}},
                        {{"name", "redist/"}},
                        {{"name", "redist/VC_redist.x64.exe"}, {"data", "runtime"}},
                        {{"name", "updater.exe"}, {"data", "updater"}, {"method", "deflate"}},
                        {{"name", "a\\b\\..\\c.txt"}, {"data", "backslashes"}}});
    auto archive = ZipArchive::open_file(dir / "hostile.zip");
    ASSERT_TRUE(archive) << archive.error().message;
    auto summary = extract_all(*archive, target);
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(summary->skipped_entries, 5u);
    EXPECT_EQ(summary->written_files, 3u);
    EXPECT_EQ(testing::read_file(target / "redist" / "VC_redist.x64.exe"), "runtime");
    EXPECT_EQ(testing::read_file(target / "updater.exe"), "updater");
    EXPECT_EQ(testing::read_file(target / "a" / "c.txt"), "backslashes");
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path())) {
        EXPECT_EQ(item.path().filename().string().find("evil"), std::string::npos) << item.path();
        EXPECT_NE(item.path().filename(), "absolute.dll");
    }
}

// Each of these would land outside the target, or in a device, on Windows;
// none of them writes anything on any edition.
TEST(ExtractAll, NamesWindowsReadsAsDrivesDevicesOrStreamsWriteNothing) {
    TempDir dir;
    const auto target = dir / "root" / "mp";
    testing::write_zip(dir / "windows.zip", {{{"name", "a/C:evil.dll"}, {"data", "x"}},
                                             {{"name", "C:evil.dll"}, {"data", "x"}},
                                             {{"name", "NUL"}, {"data", "x"}},
                                             {{"name", "a/com1.txt"}, {"data", "x"}},
                                             {{"name", "mp.dll:evil"}, {"data", "x"}},
                                             {{"name", "a\\.. \\..\\evil.dll"}, {"data", "x"}},
                                             {{"name", "..\\..\\evil.dll"}, {"data", "x"}},
                                             {{"name", "a/b./evil.dll"}, {"data", "x"}},
                                             {{"name", "kept.txt"}, {"data", "kept"}}});
    auto archive = ZipArchive::open_file(dir / "windows.zip");
    ASSERT_TRUE(archive) << archive.error().message;
    auto summary = extract_all(*archive, target);
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(summary->skipped_entries, 8u);
    EXPECT_EQ(summary->written_files, 1u);
    std::vector<std::filesystem::path> written;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path())) {
        written.push_back(std::filesystem::relative(item.path(), dir.path()));
    }
    std::ranges::sort(written);
    const std::vector<std::filesystem::path> expected{
        "root", std::filesystem::path("root") / "mp",
        std::filesystem::path("root") / "mp" / "kept.txt", "windows.zip"};
    EXPECT_EQ(written, expected);
}

TEST(ExtractAll, OverwritesSamePathsKeepsOthersAndKeepsProgramsRunnable) {
    TempDir dir;
    const auto target = dir / "mp";
    testing::write_file(target / "updater.exe", "an older and much longer updater");
    testing::write_file(target / "settings.cfg", "player's own");
    testing::write_file(dir / "src" / "updater.exe", "#!/bin/sh\nexit 0\n");
    testing::write_file(dir / "src" / "readme.txt", "plain");
    std::filesystem::permissions(dir / "src" / "updater.exe", std::filesystem::perms::owner_all);
    testing::run_shell("cd " + testing::shell_path(dir / "src") + " && zip -q ../a.zip *");

    auto archive = ZipArchive::open_file(dir / "a.zip");
    ASSERT_TRUE(archive);
    ASSERT_TRUE(extract_all(*archive, target));
    EXPECT_EQ(testing::read_file(target / "updater.exe"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(testing::read_file(target / "settings.cfg"), "player's own");
    using std::filesystem::perms;
    EXPECT_NE(std::filesystem::status(target / "updater.exe").permissions() & perms::owner_exec,
              perms::none);
    EXPECT_EQ(std::filesystem::status(target / "readme.txt").permissions() & perms::owner_exec,
              perms::none);
}

TEST(ExtractAll, FailsWhenAnOutputCannotBeWritten) {
    TempDir dir;
    const auto target = dir / "mp";
    // A folder stands where the archive has a file.
    std::filesystem::create_directories(target / "updater.exe");
    testing::write_zip(dir / "a.zip", {{{"name", "updater.exe"}, {"data", "x"}}});
    auto archive = ZipArchive::open_file(dir / "a.zip");
    ASSERT_TRUE(archive);
    auto result = extract_all(*archive, target);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ArchiveErrorKind::io);
}

// Every way the files may be unpacked (one thread or several; whole in
// memory, streamed, or some of each) gives the tree that was packed, byte for
// byte, from archives of the real tools; the progress adds up to every byte
// unpacked, and its calls never overlap.
TEST(ExtractAll, EveryThreadCountAndPathGivesTheSameFiles) {
    TempDir dir;
    const auto source = dir / "source";
    make_mixed_tree(source);
    const auto in_source = "cd " + testing::shell_path(source) + " && ";
    struct Archive {
        const char* what;
        std::string command;  // {out} stands for the archive
    };
    const std::vector<Archive> archives = {
        {"zip, Deflate and stored", in_source + "zip -q -r -6 -n .bin {out} ."},
        {"Python, four methods",
         std::string(python_mixed_zip) + " " + testing::shell_path(source) + " {out}"},
        {"7-Zip, Deflate64", in_source + "7z a -tzip -mm=Deflate64 {out} . >/dev/null"},
    };
    struct Setting {
        unsigned threads;
        std::uint64_t whole_entry_limit;
    };
    const std::vector<Setting> settings = {
        {1, ExtractOptions{}.whole_entry_limit},
        {4, ExtractOptions{}.whole_entry_limit},
        // The 1.5 MB file and the medium ones are streamed, the rest read whole.
        {2, 256 * 1024},
        {3, 0},
    };
    for (std::size_t a = 0; a < archives.size(); ++a) {
        SCOPED_TRACE(archives[a].what);
        const auto path = dir / ("mixed" + std::to_string(a) + ".zip");
        auto command = archives[a].command;
        command.replace(command.find("{out}"), 5, testing::shell_path(path));
        testing::run_shell(command);
        auto archive = ZipArchive::open_file(path);
        ASSERT_TRUE(archive) << archive.error().message;
        ASSERT_GT(archive->entries().size(), 130u);
        for (const auto& [threads, limit] : settings) {
            SCOPED_TRACE(std::to_string(threads) + " threads, whole up to " +
                         std::to_string(limit));
            const auto out = dir / ("out" + std::to_string(a) + "-" + std::to_string(threads));
            std::uint64_t reported = 0;
            std::atomic<int> inside = 0;
            std::atomic<int> overlaps = 0;
            ExtractOptions options;
            options.threads = threads;
            options.whole_entry_limit = limit;
            options.progress = [&](std::uint64_t bytes) {
                if (inside.fetch_add(1) != 0) {
                    ++overlaps;
                }
                reported += bytes;
                std::this_thread::yield();
                inside.fetch_sub(1);
            };
            auto summary = extract_all(*archive, out, options);
            ASSERT_TRUE(summary) << summary.error().message;
            EXPECT_EQ(testing::tree_differences(source, out), "");
            EXPECT_EQ(summary->written_files, file_count(*archive));
            EXPECT_EQ(summary->skipped_entries, 0u);
            EXPECT_EQ(reported, unpacked_bytes(*archive));
            EXPECT_EQ(overlaps.load(), 0);
        }
    }
}

// A ByteSource that is not safe for threads, as a plain file reader is not,
// and that counts the reads made while another one was under way.
class OneReaderSource final : public ByteSource {
  public:
    explicit OneReaderSource(std::vector<std::byte> bytes) : inner_(std::move(bytes)) {}
    std::uint64_t size() const override { return inner_.size(); }
    std::expected<void, ArchiveError> read_at(std::uint64_t offset,
                                              std::span<std::byte> out) override {
        if (reading_.exchange(true)) {
            ++overlaps_;
        }
        // Room for another thread to come in, were it let in.
        std::this_thread::yield();
        auto read = inner_.read_at(offset, out);
        reading_ = false;
        return read;
    }
    const std::atomic<int>& overlaps() const { return overlaps_; }

  private:
    MemorySource inner_;
    std::atomic<bool> reading_ = false;
    std::atomic<int> overlaps_ = 0;
};

TEST(ExtractAll, ReadsTheSourceOneThreadAtATime) {
    TempDir dir;
    make_mixed_tree(dir / "source");
    testing::run_shell("cd " + testing::shell_path(dir / "source") + " && zip -q -r -6 ../a.zip .");
    const std::string packed = testing::read_file(dir / "a.zip");
    std::vector<std::byte> bytes(packed.size());
    std::memcpy(bytes.data(), packed.data(), packed.size());
    auto owned = std::make_unique<OneReaderSource>(std::move(bytes));
    const OneReaderSource& source = *owned;
    auto archive = ZipArchive::open(std::move(owned));
    ASSERT_TRUE(archive) << archive.error().message;
    ExtractOptions options;
    options.threads = 4;
    auto summary = extract_all(*archive, dir / "out", options);
    ASSERT_TRUE(summary) << summary.error().message;
    EXPECT_EQ(testing::tree_differences(dir / "source", dir / "out"), "");
    EXPECT_EQ(source.overlaps().load(), 0);
}

// A bad entry amid good ones fails the whole extraction with that entry's
// error and name, however many threads unpack and whichever way: the entries
// before it are in place, none after it, and the file it would replace is
// left as it was rather than half written.
TEST(ExtractAll, ABadEntryInTheMiddleFailsTheWholeAndIsNamed) {
    TempDir dir;
    constexpr int count = 40;
    constexpr int bad = 17;
    const auto content = [](int i) {
        std::string text;
        while (text.size() < 20'000 + static_cast<std::size_t>(i) * 3'000) {
            text += "entry " + std::to_string(i) + " line " + std::to_string(text.size()) + "\n";
        }
        return text;
    };
    const auto name = [](int i) { return "part" + std::to_string(i) + ".txt"; };
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        entries.push_back({{"name", name(i)}, {"data", content(i)}, {"method", "deflate"}});
    }
    entries[bad]["bad_crc"] = true;
    testing::write_zip(dir / "bad_crc.zip", entries);
    entries[bad]["bad_crc"] = false;
    testing::write_zip(dir / "damaged.zip", entries);
    {
        // The bad entry's stream starts with a block of the reserved type.
        auto archive = ZipArchive::open_file(dir / "damaged.zip");
        ASSERT_TRUE(archive);
        const auto& entry = archive->entries()[bad];
        std::string bytes = testing::read_file(dir / "damaged.zip");
        const auto data_at = entry.local_header_offset + 30 + entry.name.size();
        bytes[data_at] = '\xff';
        testing::write_file(dir / "damaged.zip", bytes);
    }
    struct Case {
        const char* archive;
        unsigned threads;
        std::uint64_t whole_entry_limit;
        ArchiveErrorKind kind;
    };
    const std::uint64_t whole = ExtractOptions{}.whole_entry_limit;
    const std::vector<Case> cases = {
        {"bad_crc.zip", 1, whole, ArchiveErrorKind::crc_mismatch},
        {"bad_crc.zip", 4, whole, ArchiveErrorKind::crc_mismatch},
        {"bad_crc.zip", 4, 0, ArchiveErrorKind::crc_mismatch},
        {"damaged.zip", 1, whole, ArchiveErrorKind::corrupt},
        {"damaged.zip", 4, whole, ArchiveErrorKind::corrupt},
        {"damaged.zip", 2, 0, ArchiveErrorKind::corrupt},
    };
    for (const auto& [file, threads, limit, kind] : cases) {
        SCOPED_TRACE(std::string(file) + ", " + std::to_string(threads) + " threads, whole up to " +
                     std::to_string(limit));
        const auto out = dir / "out";
        std::filesystem::remove_all(out);
        testing::write_file(out / name(bad), "the player's older copy");
        auto archive = ZipArchive::open_file(dir / file);
        ASSERT_TRUE(archive);
        ExtractOptions options;
        options.threads = threads;
        options.whole_entry_limit = limit;
        auto result = extract_all(*archive, out, options);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, kind) << result.error().message;
        EXPECT_EQ(result.error().message.rfind(name(bad) + ": ", 0), 0u) << result.error().message;
        std::vector<std::string> present;
        for (const auto& item : std::filesystem::directory_iterator(out)) {
            present.push_back(base::path_utf8(item.path().filename()));
        }
        std::ranges::sort(present);
        std::vector<std::string> expected;
        for (int i = 0; i <= bad; ++i) {
            expected.push_back(name(i));
        }
        std::ranges::sort(expected);
        EXPECT_EQ(present, expected);
        for (int i = 0; i < bad; ++i) {
            EXPECT_EQ(testing::read_file(out / name(i)), content(i)) << i;
        }
        EXPECT_EQ(testing::read_file(out / name(bad)), "the player's older copy");
    }
}

// Files land in archive order, so when two entries name one path the later
// wins, even when it is unpacked long before the larger earlier one.
TEST(ExtractAll, TheLaterOfTwoEntriesOfOnePathWins) {
    TempDir dir;
    std::string large;
    while (large.size() < 3'000'000) {
        large += "the earlier and much larger copy " + std::to_string(large.size()) + "\n";
    }
    nlohmann::json entries = nlohmann::json::array();
    entries.push_back({{"name", "game.dll"}, {"data", large}, {"method", "deflate"}});
    for (int i = 0; i < 8; ++i) {
        entries.push_back({{"name", "other" + std::to_string(i)}, {"data", "x"}});
    }
    entries.push_back({{"name", "sub/../game.dll"}, {"data", "the later copy"}});
    testing::write_zip(dir / "a.zip", entries);
    auto archive = ZipArchive::open_file(dir / "a.zip");
    ASSERT_TRUE(archive);
    for (unsigned threads : {1u, 4u}) {
        ExtractOptions options;
        options.threads = threads;
        const auto out = dir / ("out" + std::to_string(threads));
        auto summary = extract_all(*archive, out, options);
        ASSERT_TRUE(summary) << summary.error().message;
        EXPECT_EQ(testing::read_file(out / "game.dll"), "the later copy") << threads;
    }
}

}  // namespace
}  // namespace nimbo::archive
