#include "archive/extract.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <system_error>

#include "base/text.hpp"
#include "base/utf8_path.hpp"

namespace nimbo::archive {
namespace {

// Entries are copied in pieces of this size: memory stays flat whatever the archive holds.
constexpr std::size_t copy_chunk_size = 8 * 1024;

ArchiveError write_error(const char* what) {
    return {ArchiveErrorKind::io, what};
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::filesystem::path join(const std::filesystem::path& target,
                           const std::vector<std::string>& components) {
    std::filesystem::path path = target;
    for (const auto& component : components) {
        // UTF-8 on every edition, whatever the system's narrow encoding is.
        path /= base::utf8_path(component);
    }
    return path;
}

std::expected<void, ArchiveError> create_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        return std::unexpected(write_error("cannot create a folder"));
    }
    return {};
}

std::expected<void, ArchiveError> write_entry(EntryReader& reader,
                                              const std::filesystem::path& output,
                                              const ExtractOptions& options) {
    if (auto parent = create_folder(output.parent_path()); !parent) {
        return parent;
    }
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    if (!file) {
        return std::unexpected(write_error("cannot create an output file"));
    }
    std::array<std::byte, copy_chunk_size> chunk;
    while (true) {
        auto count = reader.read(chunk);
        if (!count) {
            return std::unexpected(count.error());
        }
        if (*count == 0) {
            break;
        }
        file.write(reinterpret_cast<const char*>(chunk.data()),
                   static_cast<std::streamsize>(*count));
        if (!file) {
            return std::unexpected(write_error("cannot write an output file"));
        }
        if (options.progress) {
            options.progress(*count);
        }
    }
    file.close();
    if (!file) {
        return std::unexpected(write_error("cannot write an output file"));
    }
    return {};
}

// Programs packed on a Unix system keep the right to be run; nothing else of
// their mode (or of the file times) is taken over.
void keep_executable(const ZipEntry& entry, const std::filesystem::path& output) {
    using std::filesystem::perms;
    const auto executable = static_cast<perms>(entry.unix_mode()) &
                            (perms::owner_exec | perms::group_exec | perms::others_exec);
    if (executable != perms::none) {
        std::error_code ignored;
        std::filesystem::permissions(output, executable, std::filesystem::perm_options::add,
                                     ignored);
    }
}

// The names Windows keeps for devices, with or without an extension:
// "NUL.txt" opens the null device, not a file.
bool is_device_name(std::string_view component) {
    static constexpr std::array<std::string_view, 6> plain{"CON", "PRN",    "AUX",
                                                           "NUL", "CONIN$", "CONOUT$"};
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    const auto is = [stem](std::string_view reserved) {
        return base::ascii_equals_ignoring_case(stem, reserved);
    };
    if (std::ranges::any_of(plain, is)) {
        return true;
    }
    // COM0-9 and LPT0-9, also with the superscript digits ¹ ² ³ Windows accepts.
    for (std::string_view port : {"COM", "LPT"}) {
        if (stem.size() < 4 || !base::ascii_equals_ignoring_case(stem.substr(0, 3), port)) {
            continue;
        }
        const std::string_view digit = stem.substr(3);
        if ((digit.size() == 1 && std::isdigit(static_cast<unsigned char>(digit[0]))) ||
            digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") {
            return true;
        }
    }
    return false;
}

// A component Windows would read as something other than a plain name below
// the target: a drive ("C:x") or an alternate data stream ("a:b"), a device,
// or a name whose trailing dots and spaces Windows drops (".. " climbs, "a."
// is "a").
bool is_hostile_on_windows(std::string_view component) {
    if (component.find(':') != std::string_view::npos) {
        return true;
    }
    if (component.back() == '.' || component.back() == ' ') {
        return component != "." && component != "..";
    }
    return is_device_name(component);
}

}  // namespace

std::optional<std::vector<std::string>> safe_relative_path(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (!name.empty() && is_separator(name.front())) {
        return std::nullopt;
    }
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) {
            ++end;
        }
        const std::string_view component = name.substr(start, end - start);
        if (!component.empty() && is_hostile_on_windows(component)) {
            return std::nullopt;
        }
        if (component == "..") {
            if (components.empty()) {
                return std::nullopt;
            }
            components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
        start = end + 1;
    }
    return components;
}

std::expected<ExtractSummary, ArchiveError> extract_all(ZipArchive& archive,
                                                        const std::filesystem::path& target,
                                                        const ExtractOptions& options) {
    if (auto created = create_folder(target); !created) {
        return std::unexpected(created.error());
    }
    ExtractSummary summary;
    for (std::size_t index = 0; index < archive.entries().size(); ++index) {
        auto reader = archive.open_entry(index);
        if (!reader) {
            return std::unexpected(reader.error());
        }
        const ZipEntry& entry = archive.entries()[index];
        auto components = safe_relative_path(entry.name);
        if (!components) {
            ++summary.skipped_entries;
            continue;
        }
        const auto output = join(target, *components);
        if (entry.is_directory()) {
            if (auto created = create_folder(output); !created) {
                return std::unexpected(created.error());
            }
            continue;
        }
        if (components->empty()) {
            // A file entry named "." or "a/..": it would have to replace the target itself.
            ++summary.skipped_entries;
            continue;
        }
        if (auto written = write_entry(*reader, output, options); !written) {
            return std::unexpected(written.error());
        }
        keep_executable(entry, output);
        ++summary.written_files;
    }
    return summary;
}

}  // namespace nimbo::archive
