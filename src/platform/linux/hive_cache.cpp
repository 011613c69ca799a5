#include "platform/linux/hive_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/case_fold.hpp"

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

struct HiveText {
    std::string text;
    FileIdentity identity;
    bool settled;  // unchanged while it was read, and old enough to trust its identity
};

std::expected<HiveText, RegistryError> read_hive(const std::filesystem::path& file,
                                                 std::chrono::nanoseconds settle_time) {
    // Taken before the file is opened: a change after this moment gets a
    // later time stamp than this, once the clock has moved on by a tick.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(error_from_errno(errno));
    }
    struct stat before {};
    struct stat after {};
    HiveText hive;
    bool failed = fstat(fd, &before) != 0;
    if (!failed && before.st_size > 0) {
        hive.text.reserve(static_cast<std::size_t>(before.st_size));
    }
    char buffer[65536];
    while (!failed) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        failed = count < 0;
        if (count <= 0) {
            break;
        }
        hive.text.append(buffer, static_cast<std::size_t>(count));
    }
    failed = failed || fstat(fd, &after) != 0;
    close(fd);
    if (failed) {
        return std::unexpected(RegistryError::access_denied);
    }
    hive.identity = identity_of(before);
    hive.settled = hive.identity == identity_of(after) &&
                   since_epoch(now) - hive.identity.changed >= settle_time;
    return hive;
}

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
    return read_again(file, std::move(wanted));
}

// Reads the file and takes from it every key asked for so far, but those that
// the snapshot, of this very file unchanged and trusted, already holds.
std::expected<std::shared_ptr<const WineRegistryKey>, RegistryError> HiveCache::read_again(
    const std::filesystem::path& file, std::u16string path) {
    auto hive = read_hive(file, settle_time_);
    if (!hive) {
        snapshot_.reset();
        return std::unexpected(hive.error());
    }
    const bool reusable = snapshot_ && snapshot_->settled && snapshot_->identity == hive->identity;
    Snapshot fresh{hive->identity, hive->settled, {}};
    std::vector<std::u16string_view> unread;
    for (const auto& known : paths_) {
        if (reusable) {
            auto entry = std::ranges::find(snapshot_->entries, known, &Entry::path);
            if (entry != snapshot_->entries.end()) {
                fresh.entries.push_back(std::move(*entry));
                continue;
            }
        }
        unread.push_back(known);
    }
    auto keys = read_wine_registry_keys(hive->text, unread);
    for (std::size_t i = 0; i < unread.size(); ++i) {
        fresh.entries.push_back(
            {std::u16string(unread[i]),
             keys[i] ? std::make_shared<const WineRegistryKey>(std::move(*keys[i])) : nullptr});
    }
    snapshot_ = std::move(fresh);
    return found_or_not(std::ranges::find(snapshot_->entries, path, &Entry::path)->key);
}

}  // namespace nimbo::platform::linux_edition
