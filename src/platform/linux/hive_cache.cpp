#include "platform/linux/hive_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/case_fold.hpp"

namespace nimbo::platform::linux_edition {
namespace {

// Enough for every key the program opens; a caller asking for ever new keys
// keeps only the latest ones.
constexpr std::size_t max_kept_paths = 16;

std::chrono::nanoseconds since_epoch(const timespec& time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

FileIdentity identity_of(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, since_epoch(status.st_mtim),
            since_epoch(status.st_ctim)};
}

RegistryError error_from_errno(int error) {
    return error == ENOENT || error == ENOTDIR ? RegistryError::file_not_found
                                               : RegistryError::access_denied;
}

std::expected<FileIdentity, RegistryError> stat_identity(const std::filesystem::path& file) {
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) {
        return std::unexpected(error_from_errno(errno));
    }
    return identity_of(status);
}

// What is read of a file at a time: a big hive is never held whole.
constexpr std::size_t piece_size = 256 * 1024;

// Hands the rest of the file to `reader` in pieces; false when reading fails
// or goes beyond the limits.
bool read_in_pieces(int fd, WineRegistryReader& reader, const HiveLimits& limits) {
    std::string buffer(std::min(piece_size, limits.max_section_bytes), '\0');
    std::size_t filled = 0;
    std::uintmax_t total = 0;
    while (true) {
        if (filled == buffer.size()) {
            // A section longer than a piece.
            if (buffer.size() >= limits.max_section_bytes) {
                return false;
            }
            buffer.resize(std::min(buffer.size() * 2, limits.max_section_bytes));
        }
        const ssize_t count = read(fd, buffer.data() + filled, buffer.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            reader.read(std::string_view(buffer.data(), filled));
            return true;
        }
        filled += static_cast<std::size_t>(count);
        // The file may grow while it is read.
        total += static_cast<std::uintmax_t>(count);
        if (total > limits.max_file_bytes) {
            return false;
        }
        const std::string_view text(buffer.data(), filled);
        if (const std::size_t end = WineRegistryReader::piece_end(text); end > 0) {
            reader.read(text.substr(0, end));
            std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(end),
                      buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
            filled -= end;
        }
    }
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

  private:
    int fd_;
};

std::u16string normalized(std::u16string_view path) {
    std::u16string out;
    while (!path.empty()) {
        const auto end = path.find(u'\\');
        if (end != 0) {
            if (!out.empty()) {
                out += u'\\';
            }
            out += fold_case(path.substr(0, end));
        }
        path.remove_prefix(end == std::u16string_view::npos ? path.size() : end + 1);
    }
    return out;
}

std::expected<std::shared_ptr<const WineRegistryKey>, RegistryError> found_or_not(
    std::shared_ptr<const WineRegistryKey> key) {
    if (!key) {
        return std::unexpected(RegistryError::file_not_found);
    }
    return key;
}

}  // namespace

std::expected<std::shared_ptr<const WineRegistryKey>, RegistryError> HiveCache::key(
    const std::filesystem::path& file, std::u16string_view path) {
    std::u16string wanted = normalized(path);
    const std::lock_guard lock(mutex_);
    if (auto known = std::ranges::find(paths_, wanted); known != paths_.end()) {
        std::rotate(paths_.begin(), known, known + 1);
    } else {
        paths_.insert(paths_.begin(), wanted);
        paths_.resize(std::min(paths_.size(), max_kept_paths));
    }
    auto identity = stat_identity(file);
    if (!identity) {
        snapshot_.reset();
        return std::unexpected(identity.error());
    }
    if (snapshot_ && snapshot_->settled && snapshot_->identity == *identity) {
        auto entry = std::ranges::find(snapshot_->entries, wanted, &Entry::path);
        if (entry != snapshot_->entries.end()) {
            return found_or_not(entry->key);
        }
    }
    auto fresh = read_snapshot(file);
    if (!fresh) {
        snapshot_.reset();
        return std::unexpected(fresh.error());
    }
    snapshot_ = std::move(*fresh);
    return found_or_not(std::ranges::find(snapshot_->entries, wanted, &Entry::path)->key);
}

// Reads the file and takes from it every key asked for so far, but those that
// the snapshot, of this very file unchanged and trusted, already holds.
std::expected<HiveCache::Snapshot, RegistryError> HiveCache::read_snapshot(
    const std::filesystem::path& file) {
    // Taken before the file is opened: a change after this moment gets a
    // later time stamp than this, once the clock has moved on by a tick.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Non-blocking: a FIFO planted under a hive's name must not hang the reader
    // (a regular file reads as it would without it).
    const FileDescriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        return std::unexpected(error_from_errno(errno));
    }
    struct stat before {};
    if (fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode) ||
        static_cast<std::uintmax_t>(before.st_size) > limits_.max_file_bytes) {
        return std::unexpected(RegistryError::access_denied);
    }
    Snapshot fresh{identity_of(before), false, {}};
    const bool reusable = snapshot_ && snapshot_->settled && snapshot_->identity == fresh.identity;
    std::vector<std::u16string_view> unread;
    for (const auto& known : paths_) {
        if (reusable) {
            auto entry = std::ranges::find(snapshot_->entries, known, &Entry::path);
            if (entry != snapshot_->entries.end()) {
                fresh.entries.push_back(*entry);
                continue;
            }
        }
        unread.push_back(known);
    }
    WineRegistryReader reader(unread);
    struct stat after {};
    if (!read_in_pieces(fd.get(), reader, limits_) || fstat(fd.get(), &after) != 0) {
        return std::unexpected(RegistryError::access_denied);
    }
    // Changed while it was read, or too recently: read again at the next call.
    fresh.settled = fresh.identity == identity_of(after) &&
                    since_epoch(now) - fresh.identity.changed >= settle_time_;
    auto keys = reader.finish();
    for (std::size_t i = 0; i < unread.size(); ++i) {
        fresh.entries.push_back(
            {std::u16string(unread[i]),
             keys[i] ? std::make_shared<const WineRegistryKey>(std::move(*keys[i])) : nullptr});
    }
    return fresh;
}

}  // namespace nimbo::platform::linux_edition
