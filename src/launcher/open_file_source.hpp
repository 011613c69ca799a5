#pragma once
// The archive reader's view of a file the program holds open: the client
// archive is unpacked from the very file whose digest was checked, never
// from whatever a path names by then.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "archive/byte_source.hpp"
#include "platform/files.hpp"

namespace nimbo::launcher {

class OpenFileSource final : public archive::ByteSource {
  public:
    // Its size is taken now; the file is not expected to change.
    static std::expected<std::unique_ptr<OpenFileSource>, archive::ArchiveError> over(
        std::unique_ptr<platform::OpenFile> file);

    std::uint64_t size() const override { return size_; }
    std::expected<void, archive::ArchiveError> read_at(std::uint64_t offset,
                                                       std::span<std::byte> out) override;

  private:
    OpenFileSource(std::unique_ptr<platform::OpenFile> file, std::uint64_t size)
        : file_(std::move(file)), size_(size) {}

    std::unique_ptr<platform::OpenFile> file_;
    std::uint64_t size_;
};

}  // namespace nimbo::launcher
