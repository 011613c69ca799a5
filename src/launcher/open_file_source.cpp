/*
 * Adapts an open platform file to the archive reader's byte source. The factory measures the file
 * once and stores that size, and later reads are checked against it before the file is touched.
 */
#include "launcher/open_file_source.hpp"

namespace nimbo::launcher {

std::expected<std::unique_ptr<OpenFileSource>, archive::ArchiveError> OpenFileSource::over(
    std::unique_ptr<platform::OpenFile> file) {
    auto size = file->size();
    if (!size) {
        return std::unexpected(
            archive::ArchiveError{archive::ArchiveErrorKind::io, size.error().text()});
    }
    return std::unique_ptr<OpenFileSource>(new OpenFileSource(std::move(file), *size));
}

std::expected<void, archive::ArchiveError> OpenFileSource::read_at(std::uint64_t offset,
                                                                   std::span<std::byte> out) {
    // Written as a subtraction so that offset plus length cannot overflow. With size 100 and
    // offset 90, a 20-byte read fails because 20 > 10.
    if (offset > size_ || out.size() > size_ - offset) {
        return std::unexpected(
            archive::ArchiveError{archive::ArchiveErrorKind::truncated, "read past the end"});
    }
    // One read may return fewer bytes than asked, so the rest is requested until the span is full.
    while (!out.empty()) {
        auto got = file_->read_at(offset, out);
        if (!got) {
            return std::unexpected(
                archive::ArchiveError{archive::ArchiveErrorKind::io, got.error().text()});
        }
        // Without this check a file that shrank would keep the loop running forever.
        if (*got == 0) {
            return std::unexpected(archive::ArchiveError{archive::ArchiveErrorKind::truncated,
                                                         "the file is shorter than it was"});
        }
        offset += *got;
        out = out.subspan(*got);
    }
    return {};
}

}  // namespace nimbo::launcher
