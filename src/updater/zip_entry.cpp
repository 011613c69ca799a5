/*
 * Unpacks into memory the first file entry, in the archive's own order, whose name the caller's
 * predicate accepts.
 */
#include "updater/zip_entry.hpp"

#include <memory>

#include "archive/zip_archive.hpp"

namespace nimbo::updater {

std::expected<ArchiveEntry, std::string> read_first_zip_entry(
    std::span<const std::byte> archive, const std::function<bool(std::string_view name)>& wanted) {
    // The archive object gets its own copy of the bytes, so the caller's span is not read after
    // this statement.
    auto zip = archive::ZipArchive::open(std::make_unique<archive::MemorySource>(
        std::vector<std::byte>(archive.begin(), archive.end())));
    if (!zip) {
        return std::unexpected(zip.error().message);
    }
    for (std::size_t index = 0; index < zip->entries().size(); ++index) {
        const auto& entry = zip->entries()[index];
        if (entry.is_directory() || !wanted(entry.name)) {
            continue;
        }
        // The first match decides: if it cannot be opened or read, the error is returned and no
        // later entry is tried.
        auto reader = zip->open_entry(index);
        if (!reader) {
            return std::unexpected(reader.error().message);
        }
        ArchiveEntry result{entry.name, {}};
        std::vector<std::byte> buffer(64 * 1024);
        while (true) {
            auto count = reader->read(buffer);
            if (!count) {
                return std::unexpected(count.error().message);
            }
            // A count of zero marks the end of the entry; content gathered before a read error is
            // dropped with the result.
            if (*count == 0) {
                return result;
            }
            result.content.insert(result.content.end(), buffer.begin(),
                                  buffer.begin() + static_cast<std::ptrdiff_t>(*count));
        }
    }
    return std::unexpected("the archive holds no .exe or .msi file");
}

}  // namespace nimbo::updater
