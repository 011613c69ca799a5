/*
 * Hands out job numbers in ascending order, keeps each result for the thread that waits for it,
 * and holds the threads to one memory budget. A thread takes a job, reserves memory through its
 * Scratch, unpacks, gives the decoder's share back with done and then records the result. One
 * mutex guards the jobs, results and budget, and one condition variable serves every wait on them.
 */
#include "archive/unpack_pool.hpp"

#include <algorithm>
#include <bit>

namespace nimbo::archive {

UnpackPool::UnpackPool(std::size_t jobs, std::uint64_t memory_limit,
                       const std::function<void(std::uint64_t)>& progress)
    : results_(jobs), first_failure_(jobs), memory_limit_(memory_limit), progress_(progress) {}

std::optional<std::size_t> UnpackPool::take_job() {
    const std::scoped_lock lock(mutex_);
    // first_failure_ starts at the number of jobs, so one comparison covers both ends. A failed
    // job 5 keeps job 6 and later ones from being taken, while the earlier ones are already out
    // and still get their results.
    if (stopped_ || next_job_ >= first_failure_) {
        return std::nullopt;
    }
    return next_job_++;
}

void UnpackPool::finish_job(std::size_t job, std::expected<void, ArchiveError> result) {
    {
        const std::scoped_lock lock(mutex_);
        if (!result) {
            first_failure_ = std::min(first_failure_, job);
        }
        results_[job] = std::move(result);
    }
    // Waits for a result and for memory share this variable, so waking a single thread could pick
    // one whose condition is still false.
    changed_.notify_all();
}

std::expected<void, ArchiveError> UnpackPool::wait_for(std::size_t job) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return results_[job].has_value(); });
    return *results_[job];
}

bool UnpackPool::reserve(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    // reserved_ stays within the limit, so this subtraction cannot wrap.
    changed_.wait(lock, [&] { return stopped_ || memory_limit_ - reserved_ >= bytes; });
    if (stopped_) {
        return false;
    }
    reserved_ += bytes;
    return true;
}

void UnpackPool::release(std::uint64_t bytes) {
    {
        const std::scoped_lock lock(mutex_);
        reserved_ -= bytes;
    }
    changed_.notify_all();
}

void UnpackPool::stop() {
    {
        const std::scoped_lock lock(mutex_);
        stopped_ = true;
    }
    stopping_.store(true, std::memory_order_relaxed);
    changed_.notify_all();
}

void UnpackPool::report(std::uint64_t bytes) {
    if (progress_ && bytes > 0) {
        const std::scoped_lock lock(progress_mutex_);
        progress_(bytes);
    }
}

namespace {

// Powers of two from 64 KiB: sizes that grow a little at a time do not ask
// for new buffers every time.
std::size_t rounded(std::size_t size) {
    // 100,000 becomes 131,072, and 10 becomes 65,536.
    return size == 0 ? 0 : std::bit_ceil(std::max<std::size_t>(size, 64 * 1024));
}

}  // namespace

bool Scratch::provide(std::size_t first, std::size_t second, std::uint64_t extra) {
    Buffer* const buffers[] = {&first_, &second_};
    const std::size_t sizes[] = {first, second};
    std::uint64_t wanted = extra;
    for (std::size_t i = 0; i < 2; ++i) {
        if (buffers[i]->bytes.size() < sizes[i]) {
            // A buffer too small is given back before the wait: what a
            // waiting thread holds is what it may keep, so no thread waits
            // for memory another waiting thread holds.
            release(*buffers[i]);
            wanted += rounded(sizes[i]);
        }
    }
    if (!pool_.reserve(wanted)) {
        return false;
    }
    // Set only once the reservation succeeded, so that drop after a stop gives back nothing that
    // was not held.
    extra_ = extra;
    for (std::size_t i = 0; i < 2; ++i) {
        if (buffers[i]->bytes.size() < sizes[i]) {
            const std::size_t size = rounded(sizes[i]);
            buffers[i]->storage = std::make_unique_for_overwrite<std::byte[]>(size);
            buffers[i]->bytes = {buffers[i]->storage.get(), size};
        }
    }
    return true;
}

void Scratch::done() {
    pool_.release(extra_);
    extra_ = 0;
    if (first_.bytes.size() + second_.bytes.size() > keep_) {
        release(first_);
        release(second_);
    }
}

void Scratch::release(Buffer& buffer) {
    pool_.release(buffer.bytes.size());
    buffer.storage.reset();
    buffer.bytes = {};
}

void Scratch::drop() {
    pool_.release(extra_);
    extra_ = 0;
    release(first_);
    release(second_);
}

}  // namespace nimbo::archive
