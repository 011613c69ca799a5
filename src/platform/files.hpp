#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/os_error.hpp"

namespace nimbo::platform {

// A file the program keeps for itself: written at its end, read at any
// position. Reads at different positions may run on several threads at once.
class OpenFile {
  public:
    virtual ~OpenFile() = default;
    virtual std::expected<std::uint64_t, OsError> size() const = 0;
    // Writes all of `bytes` at the current end.
    virtual std::expected<void, OsError> append(std::span<const std::byte> bytes) = 0;
    // Fills the front of `out` from `offset`; how much it filled, 0 at the end.
    virtual std::expected<std::size_t, OsError> read_at(std::uint64_t offset,
                                                        std::span<std::byte> out) const = 0;
    // Cuts the file to nothing, to begin it again.
    virtual std::expected<void, OsError> clear() = 0;
};

enum class FileOpening {
    // A file made now: fails when anything of that name exists, a link included.
    create_new,
    // A regular file this user made earlier; a link or anything else fails.
    reopen_own,
};

// Opens `path` for reading and appending without ever following a link at
// its last component: this edition's implementation of Files::open_file.
std::expected<std::unique_ptr<OpenFile>, OsError> open_own_file(const std::filesystem::path& path,
                                                                FileOpening opening);

// Where the web view keeps the page's own data (its storage) and its cache.
struct ViewFolders {
    std::filesystem::path data;
    std::filesystem::path cache;
};

// Where the program lives and where temporary files go.
class Files {
  public:
    virtual ~Files() = default;
    virtual std::expected<std::filesystem::path, OsError> executable_path() const = 0;
    virtual std::filesystem::path temp_dir() const = 0;
    // The folder that holds the launcher's own files (the client folder "mp"
    // and the log files), given the folder of its executable. That folder
    // itself unless the edition keeps them elsewhere.
    virtual std::expected<std::filesystem::path, OsError> launcher_directory(
        const std::filesystem::path& executable_folder) const {
        return executable_folder;
    }
    // A folder of this user's that no other user can read or plant files in,
    // for work files such as downloads; made on demand.
    virtual std::expected<std::filesystem::path, OsError> work_dir() const = 0;
    // This user's folders for the web view, which makes them on demand.
    virtual std::expected<ViewFolders, OsError> view_folders() const {
        auto work = work_dir();
        if (!work) {
            return std::unexpected(work.error());
        }
        return ViewFolders{*work / "web-view", *work / "web-view"};
    }
    virtual std::expected<std::unique_ptr<OpenFile>, OsError> open_file(
        const std::filesystem::path& path, FileOpening opening) const {
        return open_own_file(path, opening);
    }
};

}  // namespace nimbo::platform
