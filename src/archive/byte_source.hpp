#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

#include "archive/archive_error.hpp"

namespace nimbo::archive {

// Random access to the bytes of an archive.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` with the bytes at `offset`; reading past the end is an error.
    virtual std::expected<void, ArchiveError> read_at(std::uint64_t offset,
                                                      std::span<std::byte> out) = 0;
};

class FileSource final : public ByteSource {
  public:
    static std::expected<std::unique_ptr<FileSource>, ArchiveError> open(
        const std::filesystem::path& path);
    std::uint64_t size() const override { return size_; }
    std::expected<void, ArchiveError> read_at(std::uint64_t offset,
                                              std::span<std::byte> out) override;

  private:
    std::ifstream file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::expected<void, ArchiveError> read_at(std::uint64_t offset,
                                              std::span<std::byte> out) override;

  private:
    std::vector<std::byte> bytes_;
};

}  // namespace nimbo::archive
