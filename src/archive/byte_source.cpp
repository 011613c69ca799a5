#include "archive/byte_source.hpp"

#include <cstring>

namespace nimbo::archive {
namespace {

ArchiveError past_end() {
    return {ArchiveErrorKind::truncated, "read past the end of the archive"};
}

bool within(std::uint64_t offset, std::size_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

}  // namespace

std::expected<std::unique_ptr<FileSource>, ArchiveError> FileSource::open(
    const std::filesystem::path& path) {
    auto source = std::make_unique<FileSource>();
    source->file_.open(path, std::ios::binary);
    if (!source->file_) {
        return std::unexpected(ArchiveError{ArchiveErrorKind::io, "cannot open the archive"});
    }
    source->file_.seekg(0, std::ios::end);
    const auto end = source->file_.tellg();
    if (end < 0) {
        return std::unexpected(ArchiveError{ArchiveErrorKind::io, "cannot size the archive"});
    }
    source->size_ = static_cast<std::uint64_t>(end);
    source->position_ = source->size_;
    return source;
}

std::expected<void, ArchiveError> FileSource::read_at(std::uint64_t offset,
                                                      std::span<std::byte> out) {
    if (!within(offset, out.size(), size_)) {
        return std::unexpected(past_end());
    }
    // Entries are read front to back, so most reads continue where the last one ended.
    if (offset != position_) {
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(offset));
    }
    file_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (file_.gcount() != static_cast<std::streamsize>(out.size())) {
        position_ = size_ + 1;  // unknown: seek again next time
        return std::unexpected(ArchiveError{ArchiveErrorKind::io, "cannot read the archive"});
    }
    position_ = offset + out.size();
    return {};
}

std::expected<void, ArchiveError> MemorySource::read_at(std::uint64_t offset,
                                                        std::span<std::byte> out) {
    if (!within(offset, out.size(), bytes_.size())) {
        return std::unexpected(past_end());
    }
    if (!out.empty()) {
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
    }
    return {};
}

}  // namespace nimbo::archive
