#pragma once
// What the threads unpacking an archive's files share: the order in which
// they take files, their results, and one budget for the memory they hold.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "archive/archive_error.hpp"

namespace nimbo::archive {

class UnpackPool {
  public:
    // `progress` is called with the bytes written, one call at a time; it must
    // outlive the pool.
    UnpackPool(std::size_t jobs, std::uint64_t memory_limit,
               const std::function<void(std::uint64_t)>& progress);

    // The next file to unpack, in archive order; none once every file is
    // taken, after a failed one, or when extraction stopped.
    std::optional<std::size_t> take_job();
    void finish_job(std::size_t job, std::expected<void, ArchiveError> result);
    std::expected<void, ArchiveError> wait_for(std::size_t job);

    // Waits until `bytes` (at most the limit) of the memory limit are free
    // and holds them; false once extraction has stopped.
    bool reserve(std::uint64_t bytes);
    void release(std::uint64_t bytes);

    void stop();
    bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

    void report(std::uint64_t bytes);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<std::expected<void, ArchiveError>>> results_;
    std::size_t next_job_ = 0;
    std::size_t first_failure_;
    const std::uint64_t memory_limit_;
    std::uint64_t reserved_ = 0;
    bool stopped_ = false;
    std::atomic<bool> stopping_ = false;
    std::mutex progress_mutex_;
    const std::function<void(std::uint64_t)>& progress_;
};

// The buffers one thread keeps from entry to entry, and the memory its
// entry's decoder may take, all held from the pool's limit. Buffers reused
// spare the system handing out fresh pages for every entry.
class Scratch {
  public:
    Scratch(UnpackPool& pool, std::uint64_t keep) : pool_(pool), keep_(keep) {}
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { drop(); }

    // Two buffers of at least these sizes and `extra` bytes more for the
    // entry being unpacked; waits for them while other threads hold the
    // memory, false once extraction has stopped.
    bool provide(std::size_t first, std::size_t second, std::uint64_t extra);
    std::span<std::byte> first() const { return first_.bytes; }
    std::span<std::byte> second() const { return second_.bytes; }

    // After an entry: its decoder's share goes back, and buffers larger than
    // a thread may keep.
    void done();

  private:
    struct Buffer {
        std::unique_ptr<std::byte[]> storage;
        std::span<std::byte> bytes;
    };

    void release(Buffer& buffer);
    void drop();

    UnpackPool& pool_;
    std::uint64_t keep_;
    std::uint64_t extra_ = 0;
    Buffer first_;
    Buffer second_;
};

}  // namespace nimbo::archive
