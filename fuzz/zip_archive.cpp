// The ZIP reader on hostile bytes: the central directory, every entry's
// decoder, and extraction into a fresh folder, after which nothing may lie
// outside the target folder, nothing may be a link, and every file written
// must be one that a safe entry name asked for, as long as its entry says.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "archive/entry_path.hpp"
#include "archive/extract.hpp"
#include "archive/zip_archive.hpp"
#include "fuzz_check.hpp"

namespace {

using nimbo::fuzz::require;
namespace fs = std::filesystem;

// Inputs that would write more than this (or this many files) are only read:
// a small archive can declare gigabytes, and the disk is no part of the test.
constexpr std::uint64_t max_extracted_bytes = 4 << 20;
constexpr std::size_t max_extracted_entries = 64;
constexpr std::uint64_t max_read_bytes = 16 << 20;

// The name rules every later step relies on: a safe name is a list of plain
// components below the target.
void check_name(const std::string& name) {
    const auto components = nimbo::archive::safe_relative_path(name);
    if (!components) {
        return;
    }
    for (const auto& component : *components) {
        require(!component.empty() && component != "." && component != "..",
                "a safe name holds an empty, \".\" or \"..\" component");
        require(component.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos,
                "a safe component holds a separator, a colon or a NUL");
    }
}

std::string joined(const std::vector<std::string>& components) {
    std::string path;
    for (const auto& component : components) {
        path += (path.empty() ? "" : "/") + component;
    }
    return path;
}

void read_entries(nimbo::archive::ZipArchive& archive) {
    std::uint64_t budget = max_read_bytes;
    std::array<std::byte, 16384> chunk;
    for (std::size_t index = 0; index < archive.entries().size() && budget > 0; ++index) {
        auto reader = archive.open_entry(index);
        if (!reader) {
            continue;
        }
        std::uint64_t produced = 0;
        while (budget > 0) {
            auto count = reader->read(chunk);
            if (!count || *count == 0) {
                break;
            }
            require(*count <= chunk.size(), "a read fills more than it was given");
            produced += *count;
            budget -= std::min<std::uint64_t>(budget, *count);
        }
        require(produced <= archive.entries()[index].uncompressed_size,
                "an entry gives more than its declared size");
    }
}

fs::path fresh_folder() {
    std::string pattern = (fs::temp_directory_path() / "nimbo-fuzz-zip-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
    return pattern;
}

void extract_and_look_around(nimbo::archive::ZipArchive& archive) {
    const fs::path sandbox = fresh_folder();
    const fs::path target = sandbox / "inner" / "target";
    fs::create_directories(sandbox / "inner");
    const auto extracted = nimbo::archive::extract_all(archive, target);

    // The size each path should have: the last file entry written to it.
    std::map<std::string, std::uint64_t> expected_files;
    for (const auto& entry : archive.entries()) {
        auto components = nimbo::archive::safe_relative_path(entry.name);
        if (components && !components->empty() && !entry.is_directory()) {
            expected_files[joined(*components)] = entry.uncompressed_size;
        }
    }
    std::error_code error;
    for (auto item = fs::recursive_directory_iterator(sandbox, error);
         !error && item != fs::recursive_directory_iterator(); item.increment(error)) {
        const fs::path& path = item->path();
        require(!item->is_symlink(), "extraction made a link");
        const auto relative = path.lexically_relative(target);
        const bool below_target = !relative.empty() && *relative.begin() != "..";
        require(below_target || path == target || path == sandbox / "inner",
                "extraction wrote outside its target folder");
        if (item->is_regular_file()) {
            const auto expected = expected_files.find(relative.generic_string());
            require(expected != expected_files.end(), "extraction wrote a file no entry names");
            if (extracted) {
                require(item->file_size() == expected->second,
                        "an extracted file differs from its entry's size");
            }
        }
    }
    require(!error, "cannot look through the extracted folder");
    fs::remove_all(sandbox, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::byte> bytes(size);
    if (size > 0) {
        std::memcpy(bytes.data(), data, size);
    }
    auto archive = nimbo::archive::ZipArchive::open(
        std::make_unique<nimbo::archive::MemorySource>(std::move(bytes)));
    if (!archive) {
        return 0;
    }
    std::uint64_t declared = 0;
    for (const auto& entry : archive->entries()) {
        check_name(entry.name);
        declared += std::min(entry.uncompressed_size, max_extracted_bytes + 1);
    }
    if (archive->entries().size() <= max_extracted_entries && declared <= max_extracted_bytes) {
        extract_and_look_around(*archive);
    } else {
        read_entries(*archive);
    }
    return 0;
}
