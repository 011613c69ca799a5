#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"

namespace nimbo::platform {
namespace {

class LinuxOpenFile final : public OpenFile {
  public:
    explicit LinuxOpenFile(int descriptor) : descriptor_(descriptor) {}
    ~LinuxOpenFile() override { ::close(descriptor_); }
    LinuxOpenFile(const LinuxOpenFile&) = delete;
    LinuxOpenFile& operator=(const LinuxOpenFile&) = delete;

    std::expected<std::uint64_t, OsError> size() const override {
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0) {
            return std::unexpected(last_os_error());
        }
        return static_cast<std::uint64_t>(status.st_size);
    }

    // The descriptor was opened with O_APPEND: every write lands at the end.
    std::expected<void, OsError> append(std::span<const std::byte> bytes) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(last_os_error());
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
        return {};
    }

    std::expected<std::size_t, OsError> read_at(std::uint64_t offset,
                                                std::span<std::byte> out) const override {
        for (;;) {
            const ssize_t got =
                ::pread(descriptor_, out.data(), out.size(), static_cast<off_t>(offset));
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                return std::unexpected(last_os_error());
            }
        }
    }

    std::expected<void, OsError> clear() override {
        if (::ftruncate(descriptor_, 0) != 0) {
            return std::unexpected(last_os_error());
        }
        return {};
    }

  private:
    int descriptor_;
};

}  // namespace

std::expected<std::unique_ptr<OpenFile>, OsError> open_own_file(const std::filesystem::path& path,
                                                                FileOpening opening) {
    constexpr int common = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    const int descriptor =
        opening == FileOpening::create_new
            ? ::open(path.c_str(), common | O_CREAT | O_EXCL, 0600)
            // Non-blocking: a FIFO or device planted here must not hang the open.
            : ::open(path.c_str(), common | O_NONBLOCK);
    if (descriptor < 0) {
        return std::unexpected(last_os_error());
    }
    auto file = std::make_unique<LinuxOpenFile>(descriptor);
    if (opening == FileOpening::reopen_own) {
        struct stat status {};
        if (::fstat(descriptor, &status) != 0) {
            return std::unexpected(last_os_error());
        }
        if (!S_ISREG(status.st_mode)) {
            return std::unexpected(OsError{EINVAL, path.string() + " is not a regular file"});
        }
        if (status.st_uid != ::geteuid()) {
            return std::unexpected(OsError{EPERM, path.string() + " belongs to another user"});
        }
        // Back to blocking reads and writes for the file itself.
        if (::fcntl(descriptor, F_SETFL, O_APPEND) != 0) {
            return std::unexpected(last_os_error());
        }
    }
    return file;
}

}  // namespace nimbo::platform
