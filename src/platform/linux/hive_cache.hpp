#pragma once
// The keys a program opens in one Wine registry file, parsed once per change
// of the file rather than once per open.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/wine_registry_file.hpp"
#include "platform/registry.hpp"

namespace nimbo::platform::linux_edition {

// A file changed this recently may change again without a new time stamp (a
// rewrite within one tick of the file system's clock, or of FAT's two
// seconds), so what was read from it is not trusted until it is this old.
inline constexpr std::chrono::seconds default_hive_settle_time{2};

// Bounds on a hive: Wine's own are tens of megabytes at most, and a key with
// its values a few. A larger file, or one that grows past the bound while it
// is read, is unreadable as a whole rather than read in part.
struct HiveLimits {
    std::uintmax_t max_file_bytes = 256 * 1024 * 1024;
    std::size_t max_section_bytes = 64 * 1024 * 1024;
};

// What stat tells apart: Wine replaces a hive by renaming a new file over it
// (a new inode) and at times rewrites it in place (new times, often a new size).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::chrono::nanoseconds modified{};
    std::chrono::nanoseconds changed{};  // the inode's change time, which no program can set

    bool operator==(const FileIdentity&) const = default;
};

// The subtrees of the keys asked for so far, from the version of the file
// read last; only those are kept, not the whole file (whose parsed tree is
// several times its size). When the file changes, every key asked for before
// is read again in one pass. Safe to use from several threads; the keys
// handed out stay valid after the file changes.
class HiveCache {
  public:
    explicit HiveCache(std::chrono::nanoseconds settle_time = default_hive_settle_time,
                       HiveLimits limits = {})
        : settle_time_(settle_time), limits_(limits) {}

    // The key at `path` (components separated by "\") of the registry file
    // `file`: file_not_found when the file or the key does not exist,
    // access_denied when the file cannot be read: no regular file (a FIFO is
    // never waited on), or beyond the limits.
    std::expected<std::shared_ptr<const WineRegistryKey>, RegistryError> key(
        const std::filesystem::path& file, std::u16string_view path);

  private:
    // A key by its path with empty components dropped and letters folded.
    struct Entry {
        std::u16string path;
        std::shared_ptr<const WineRegistryKey> key;  // empty: the file holds no such key
    };
    // Device and inode tell which file it came from, wherever the prefix points now.
    struct Snapshot {
        FileIdentity identity;
        // Unchanged while it was read and older than the settle time: until
        // its identity changes, the file holds what was read.
        bool settled = false;
        std::vector<Entry> entries;
    };

    std::expected<Snapshot, RegistryError> read_snapshot(const std::filesystem::path& file);

    std::chrono::nanoseconds settle_time_;
    HiveLimits limits_;
    std::mutex mutex_;
    std::optional<Snapshot> snapshot_;
    // The keys asked for, newest first (a bounded number), kept across
    // changes and removals of the file.
    std::vector<std::u16string> paths_;
};

}  // namespace nimbo::platform::linux_edition
