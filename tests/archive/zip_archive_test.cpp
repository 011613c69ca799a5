#include "archive/zip_archive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "archive/extract.hpp"
#include "base/utf8_path.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_tools.hpp"

namespace nimbo::archive {
namespace {

using testing::run_shell;
using testing::shell_path;
using testing::TempDir;

constexpr const char* python_lzma_zip = R"(python3 -c '
import os, sys, zipfile
source, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_LZMA) as archive:
    for root, folders, files in os.walk(source):
        for name in sorted(folders) + sorted(files):
            path = os.path.join(root, name)
            archive.write(path, os.path.relpath(path, source))
')";

// Every file and folder below `root` as an entry of write_zip.py.
nlohmann::json helper_entries(const std::filesystem::path& root, const std::string& method) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        auto name = base::path_utf8(std::filesystem::relative(item.path(), root));
        std::ranges::replace(name, '\\', '/');
        if (item.is_directory()) {
            entries.push_back({{"name", name + "/"}, {"method", "stored"}});
        } else {
            entries.push_back(
                {{"name", name}, {"method", method}, {"file", testing::host_path(item.path())}});
        }
    }
    return entries;
}

std::string read_all(EntryReader& reader) {
    std::string content;
    std::array<std::byte, 8192> chunk;
    while (true) {
        auto count = reader.read(chunk);
        if (!count) {
            ADD_FAILURE() << count.error().message;
            return content;
        }
        if (*count == 0)
            return content;
        content.append(reinterpret_cast<const char*>(chunk.data()), *count);
    }
}

const ZipEntry* find_entry(const ZipArchive& archive, std::string_view name) {
    for (const auto& entry : archive.entries()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

struct Made {
    TempDir dir;
    std::filesystem::path source = dir / "source";
    std::filesystem::path archive = dir / "archive.zip";
    Made() { testing::make_sample_tree(source); }
    // Runs a tool inside the source folder; {out} stands for the archive.
    void with_tool(std::string command) {
        command.replace(command.find("{out}"), 5, shell_path(archive));
        run_shell("cd " + shell_path(source) + " && " + command + " >/dev/null");
    }
};

TEST(ZipArchive, ReadsWhatTheRealToolsWriteByteForByte) {
    struct Case {
        const char* tool;
        std::string command;  // empty: write_zip.py with `helper_method`
        Method method;
        std::string helper_method;
    };
    const std::vector<Case> cases = {
        {"zip stored", "zip -q -r -0 {out} .", Method::stored, ""},
        {"zip deflate", "zip -q -r -9 {out} .", Method::deflate, ""},
        {"zip bzip2", "zip -q -r -Z bzip2 {out} .", Method::bzip2, ""},
        {"zip forced ZIP64", "zip -q -r -fz {out} .", Method::deflate, ""},
        {"7z deflate64", "7z a -tzip -mm=Deflate64 {out} .", Method::deflate64, ""},
        {"7z lzma", "7z a -tzip -mm=LZMA {out} .", Method::lzma, ""},
        {"7z bzip2", "7z a -tzip -mm=BZip2 {out} .", Method::bzip2, ""},
        {"7z xz", "7z a -tzip -mm=XZ {out} .", Method::xz, ""},
        {"python lzma", std::string(python_lzma_zip) + " . {out}", Method::lzma, ""},
        {"helper xz", "", Method::xz, "xz"},
        {"helper zstandard", "", Method::zstandard, "zstd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        Made made;
        if (c.command.empty()) {
            testing::write_zip(made.archive, helper_entries(made.source, c.helper_method));
        } else {
            made.with_tool(c.command);
        }
        auto archive = ZipArchive::open_file(made.archive);
        ASSERT_TRUE(archive) << archive.error().message;
        const ZipEntry* text = find_entry(*archive, "text.txt");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->method, static_cast<std::uint16_t>(c.method));

        auto extracted = extract_all(*archive, made.dir / "out");
        ASSERT_TRUE(extracted) << extracted.error().message;
        EXPECT_EQ(testing::tree_differences(made.source, made.dir / "out"), "");
    }
}

TEST(ZipArchive, ReadsStreamedEntriesWithDataDescriptorsAndZip64) {
    TempDir dir;
    const std::string content(200'000, 'z');
    testing::write_file(dir / "input", content);
    // Zip writing to a pipe cannot seek back: the sizes follow the data in a descriptor.
    run_shell("cat " + shell_path(dir / "input") + " | zip -q - - | cat > " +
              shell_path(dir / "streamed.zip"));
    testing::write_zip(
        dir / "zip64.zip",
        {{{"name", "a.txt"}, {"data", "zip64 fields"}, {"zip64", true}},
         {{"name", "b.txt"}, {"data", "second"}, {"zip64", true}, {"method", "deflate"}}});
    auto streamed = ZipArchive::open_file(dir / "streamed.zip");
    ASSERT_TRUE(streamed) << streamed.error().message;
    ASSERT_EQ(streamed->entries().size(), 1u);
    EXPECT_NE(streamed->entries()[0].flags & 0x8, 0);
    auto reader = streamed->open_entry(0);
    ASSERT_TRUE(reader) << reader.error().message;
    EXPECT_EQ(read_all(*reader), content);

    auto zip64 = ZipArchive::open_file(dir / "zip64.zip");
    ASSERT_TRUE(zip64) << zip64.error().message;
    ASSERT_EQ(zip64->entries().size(), 2u);
    EXPECT_EQ(zip64->entries()[1].uncompressed_size, 6u);
    auto second = zip64->open_entry(1);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(read_all(*second), "second");
}

TEST(ZipArchive, DecodesCodePage437NamesWithoutTheUtf8Flag) {
    // zip -UN=ignore stores the raw bytes without the flag, made by Unix: a
    // name that is well-formed UTF-8 is kept, anything else is code page 437,
    // including overlong forms and surrogates that merely look like UTF-8.
    const std::pair<std::string, std::string> cases[] = {
        {"\x82.txt", "é.txt"},
        {"\xC0\xAF.txt", "└».txt"},
        {"\xED\xA0\x80.txt", "φáÇ.txt"},
        {"кіт.txt", "кіт.txt"},
    };
    for (const auto& [raw, decoded] : cases) {
        TempDir dir;
        std::filesystem::create_directories(dir / "src");
        // The host's shell makes the file, so its name keeps the raw bytes
        // on every edition.
        std::string octal;
        for (unsigned char byte : raw) {
            octal += '\\';
            for (int shift : {6, 3, 0}) {
                octal += static_cast<char>('0' + ((byte >> shift) & 7));
            }
        }
        run_shell("cd " + shell_path(dir / "src") + " && printf x > \"$(printf '" + octal +
                  "')\" && zip -q -UN=ignore ../a.zip * ");
        auto archive = ZipArchive::open_file(dir / "a.zip");
        ASSERT_TRUE(archive);
        ASSERT_EQ(archive->entries().size(), 1u);
        EXPECT_EQ(archive->entries()[0].name, decoded);
    }
}

TEST(ZipArchive, RefusesWhatItCannotReadWithTheRightError) {
    TempDir dir;
    testing::make_sample_tree(dir / "src");
    const auto src = shell_path(dir / "src");
    const auto at = [&](const char* name) { return shell_path(dir / name); };
    run_shell("cd " + src + " && zip -q -r -P secret " + at("zipcrypto.zip") + " .");
    run_shell("cd " + src + " && 7z a -tzip -psecret -mem=AES256 " + at("aes.zip") +
              " . >/dev/null");
    run_shell("cd " + src + " && 7z a -tzip -mm=PPMd " + at("ppmd.zip") + " . >/dev/null");
    run_shell("cd " + src + " && zip -q -r -0 -s 64k " + at("split.zip") + " .");
    testing::write_file(dir / "noise.zip", std::string(5000, 'n'));
    testing::write_zip(dir / "crc.zip",
                       {{{"name", "a.txt"}, {"data", "checked"}, {"bad_crc", true}}});
    run_shell("cd " + src + " && zip -q -r " + at("whole.zip") + " .");
    const std::string whole = testing::read_file(dir / "whole.zip");
    testing::write_file(dir / "half.zip", whole.substr(0, whole.size() / 2));

    struct Case {
        const char* archive;
        ArchiveErrorKind kind;
    };
    for (const auto& [name, kind] : std::vector<Case>{
             {"zipcrypto.zip", ArchiveErrorKind::unsupported},
             {"aes.zip", ArchiveErrorKind::unsupported},
             {"ppmd.zip", ArchiveErrorKind::unsupported},
             {"split.zip", ArchiveErrorKind::unsupported},
             {"noise.zip", ArchiveErrorKind::not_a_zip},
             {"crc.zip", ArchiveErrorKind::crc_mismatch},
             {"half.zip", ArchiveErrorKind::not_a_zip},
             {"missing.zip", ArchiveErrorKind::io},
         }) {
        SCOPED_TRACE(name);
        std::error_code ignored;
        std::filesystem::remove_all(dir / "out", ignored);
        auto archive = ZipArchive::open_file(dir / name);
        std::optional<ArchiveError> error;
        if (!archive) {
            error = archive.error();
        } else if (auto extracted = extract_all(*archive, dir / "out"); !extracted) {
            error = extracted.error();
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, kind) << error->message;
    }
}

// A tiny entry whose stream asks for a huge dictionary or window must fail
// cleanly before the decoder reserves it; what the real tools write at their
// strongest presets (64 MiB for xz -9 and 7-Zip's ultra level) still opens,
// whatever the entry's size.
TEST(ZipArchive, RefusesDictionariesBeyondWhatTheEntryMayUse) {
    const std::string content = "hello world\n";
    struct Case {
        const char* what;
        nlohmann::json entry;
        bool opens;
    };
    using nlohmann::json;
    const std::vector<Case> cases = {
        {"xz, 64 MiB dictionary",
         {{"method", "xz"}, {"tool", {"xz", "-c", "--lzma2=dict=64MiB"}}},
         true},
        {"xz, 1 GiB dictionary",
         {{"method", "xz"}, {"tool", {"xz", "-c", "--lzma2=dict=1GiB"}}},
         false},
        {"xz, 1.5 GiB dictionary",
         {{"method", "xz"}, {"tool", {"xz", "-c", "--lzma2=dict=1536MiB"}}},
         false},
        {"zstd, 64 MiB window",
         {{"method", "zstd"}, {"tool", {"zstd", "-q", "-c", "--zstd=wlog=26"}}},
         true},
        {"zstd, 128 MiB window for 12 bytes",
         {{"method", "zstd"}, {"tool", {"zstd", "-q", "-c", "--zstd=wlog=27"}}},
         false},
        {"zstd, 1 GiB window",
         {{"method", "zstd"}, {"tool", {"zstd", "-q", "-c", "--zstd=wlog=30"}}},
         false},
        {"lzma, 1 GiB dictionary, true size", {{"method", "lzma"}, {"dictionary", 1 << 30}}, true},
        {"lzma, 1 GiB dictionary and declared size",
         {{"method", "lzma"}, {"dictionary", 1 << 30}, {"declared_size", 1 << 30}},
         false},
    };
    for (const auto& [what, entry, opens] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        json described = entry;
        described["name"] = "a.txt";
        described["data"] = content;
        testing::write_zip(dir / "a.zip", json::array({described}));
        auto archive = ZipArchive::open_file(dir / "a.zip");
        ASSERT_TRUE(archive) << archive.error().message;
        auto extracted = extract_all(*archive, dir / "out");
        if (opens) {
            ASSERT_TRUE(extracted) << extracted.error().message;
            EXPECT_EQ(testing::read_file(dir / "out" / "a.txt"), content);
        } else {
            ASSERT_FALSE(extracted);
            EXPECT_EQ(extracted.error().kind, ArchiveErrorKind::unsupported);
            EXPECT_NE(extracted.error().message.find("asks for a dictionary or window larger than"),
                      std::string::npos)
                << extracted.error().message;
        }
    }
}

TEST(ZipArchive, EntryDataCutShortIsAnErrorNotAShortFile) {
    TempDir dir;
    std::string content;
    for (int i = 0; content.size() < 100'000; ++i)
        content += std::to_string(i * 7919) + ",";
    testing::write_zip(dir / "a.zip",
                       {{{"name", "a.txt"}, {"data", content}, {"method", "deflate"}},
                        {{"name", "b.txt"}, {"data", content}, {"method", "stored"}}});
    std::string bytes = testing::read_file(dir / "a.zip");
    auto archive = ZipArchive::open_file(dir / "a.zip");
    ASSERT_TRUE(archive);
    const auto& entries = archive->entries();
    // Keep the directory but move it over the middle of both entries' data,
    // and let their declared sizes claim more than is left.
    for (std::size_t index : {0u, 1u}) {
        const auto data_at = entries[index].local_header_offset + 30 + 5;
        const auto cut = bytes.substr(0, data_at + entries[index].compressed_size / 2);
        std::string directory = bytes.substr(bytes.size() - 22 - 2 * 51);
        const auto moved = static_cast<std::uint32_t>(cut.size());
        std::memcpy(directory.data() + directory.size() - 22 + 16, &moved, 4);
        testing::write_file(dir / "cut.zip", cut + directory);
        auto damaged = ZipArchive::open_file(dir / "cut.zip");
        ASSERT_TRUE(damaged) << damaged.error().message;
        auto reader = damaged->open_entry(index);
        ASSERT_FALSE(reader) << index;
        EXPECT_EQ(reader.error().kind, ArchiveErrorKind::truncated);
    }
}

}  // namespace
}  // namespace nimbo::archive
