#include "archive/extract.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "archive/decoder.hpp"
#include "archive/entry_path.hpp"
#include "archive/unpack_pool.hpp"
#include "base/utf8_path.hpp"

namespace nimbo::archive {
namespace {

// Everything the entries being unpacked may hold at once: whole entries
// (packed and unpacked), decoders with their dictionaries, write buffers.
constexpr std::uint64_t memory_limit = std::uint64_t{256} << 20;
constexpr std::uint64_t max_whole_entry = std::uint64_t{64} << 20;
// Streamed entries are written in pieces of this size, which stay in the
// processor's cache between the decoder and the write.
constexpr std::size_t stream_chunk_size = 256 * 1024;
// Stored and Deflate entries up to this size are read whole however well
// they compress.
constexpr std::uint64_t cached_entry_size = std::uint64_t{1} << 20;
// The most one entry takes: read whole, its packed and unpacked bytes; or
// streamed, a piece and a decoder with the largest dictionary allowed.
constexpr std::uint64_t max_job_memory = std::uint64_t{130} << 20;
static_assert(max_job_memory <= memory_limit);
// Deflate gives at most 258 bytes for a code of at least one bit, about 1032
// to 1: an entry that claims more cannot be valid, and is streamed so that
// its claim never sizes a buffer.
constexpr std::uint64_t max_deflate_ratio = 1032;
constexpr unsigned max_default_threads = 4;
constexpr unsigned max_threads = 16;

ArchiveError write_error(const char* what) {
    return {ArchiveErrorKind::io, what};
}

std::filesystem::path join(const std::filesystem::path& target,
                           const std::vector<std::string>& components) {
    std::filesystem::path path = target;
    for (const auto& component : components) {
        // UTF-8 on every edition, whatever the system's narrow encoding is.
        path /= base::utf8_path(component);
    }
    return path;
}

std::expected<void, ArchiveError> create_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        return std::unexpected(write_error("cannot create a folder"));
    }
    return {};
}

// Programs packed on a Unix system keep the right to be run; nothing else of
// their mode (or of the file times) is taken over.
void keep_executable(const ZipEntry& entry, const std::filesystem::path& output) {
    using std::filesystem::perms;
    const auto executable = static_cast<perms>(entry.unix_mode()) &
                            (perms::owner_exec | perms::group_exec | perms::others_exec);
    if (executable != perms::none) {
        std::error_code ignored;
        std::filesystem::permissions(output, executable, std::filesystem::perm_options::add,
                                     ignored);
    }
}

// What extraction does with each entry, decided before anything is written.
struct Step {
    enum class Kind { skip, folder, file } kind = Kind::skip;
    std::filesystem::path output;
    std::size_t job = 0;  // for a file: its place among the files
};

std::vector<Step> plan(const ZipArchive& archive, const std::filesystem::path& target,
                       std::vector<std::size_t>& file_entries) {
    std::vector<Step> steps;
    steps.reserve(archive.entries().size());
    for (std::size_t index = 0; index < archive.entries().size(); ++index) {
        const ZipEntry& entry = archive.entries()[index];
        auto components = safe_relative_path(entry.name);
        Step step;
        // A file entry named "." or "a/.." would have to replace the target itself.
        if (!components || (components->empty() && !entry.is_directory())) {
            step.kind = Step::Kind::skip;
        } else if (entry.is_directory()) {
            step.kind = Step::Kind::folder;
            step.output = join(target, *components);
        } else {
            step.kind = Step::Kind::file;
            step.output = join(target, *components);
            step.job = file_entries.size();
            file_entries.push_back(index);
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// A folder of the target for the files being unpacked, under a name no entry
// uses (letter case aside, as Windows compares names); none when it cannot
// be made.
std::optional<std::filesystem::path> make_staging_folder(const ZipArchive& archive,
                                                         const std::filesystem::path& target) {
    std::set<std::string> taken;
    for (const auto& entry : archive.entries()) {
        if (auto components = safe_relative_path(entry.name); components && !components->empty()) {
            std::string first = components->front();
            std::ranges::transform(first, first.begin(), [](char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            });
            taken.insert(std::move(first));
        }
    }
    constexpr int attempts = 1000;
    for (int number = 0; number < attempts; ++number) {
        const std::string name = ".nimbo-unpack-" + std::to_string(number);
        if (taken.contains(name)) {
            continue;
        }
        std::error_code error;
        if (std::filesystem::create_directory(target / name, error)) {
            return target / name;
        }
        if (error) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

ArchiveError stopped() {
    return write_error("extraction stopped");
}

class OutputFile {
  public:
    explicit OutputFile(const std::filesystem::path& path)
        : file_(path, std::ios::binary | std::ios::trunc) {}
    bool is_open() const { return file_.is_open(); }
    // Large pieces go to the system in one call, past the stream's buffer.
    std::expected<void, ArchiveError> write(std::span<const std::byte> bytes) {
        file_.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
        if (!file_) {
            return std::unexpected(write_error("cannot write an output file"));
        }
        return {};
    }
    std::expected<void, ArchiveError> close() {
        file_.close();
        if (!file_) {
            return std::unexpected(write_error("cannot write an output file"));
        }
        return {};
    }

  private:
    std::ofstream file_;
};

// Whether the entry is read whole rather than streamed. What libdeflate
// gains is in decoding Huffman codes, while a large entry in memory costs
// fresh pages and a copy that has left the cache by the time it is written.
// So a large entry is read whole only when it is Deflate made mostly of
// codes: not stored, not barely compressed (stored blocks inside Deflate),
// not compressed more than eightfold (long copies, which zlib makes as fast).
bool reads_whole(const ZipEntry& entry, std::uint64_t limit) {
    const std::uint64_t size = entry.uncompressed_size;
    if (size > limit || entry.compressed_size > limit) {
        return false;
    }
    switch (static_cast<Method>(entry.method)) {
        case Method::stored:
            return entry.compressed_size == size && size <= cached_entry_size;
        case Method::deflate:
            return size / max_deflate_ratio <= entry.compressed_size &&
                   (size <= cached_entry_size || (entry.compressed_size >= size / 8 &&
                                                  entry.compressed_size <= size - size / 8));
        default:
            return false;
    }
}

std::expected<void, ArchiveError> write_file(const std::filesystem::path& output,
                                             std::span<const std::byte> contents) {
    OutputFile file(output);
    if (!file.is_open()) {
        return std::unexpected(write_error("cannot create an output file"));
    }
    if (auto written = file.write(contents); !written) {
        return written;
    }
    return file.close();
}

std::expected<void, ArchiveError> unpack_whole(EntryReader& reader, const ZipEntry& entry,
                                               const std::filesystem::path& output,
                                               UnpackPool& pool, Scratch& scratch) {
    const auto size = static_cast<std::size_t>(entry.uncompressed_size);
    const auto packed = static_cast<std::size_t>(reader.whole_scratch_size());
    if (!scratch.provide(size, packed, 0)) {
        return std::unexpected(stopped());
    }
    const auto contents = scratch.first().first(size);
    if (auto read = reader.read_whole(contents, scratch.second()); !read) {
        return read;
    }
    if (auto written = write_file(output, contents); !written) {
        return written;
    }
    pool.report(size);
    return {};
}

std::expected<void, ArchiveError> unpack_streamed(EntryReader& reader, const ZipEntry& entry,
                                                  const std::filesystem::path& output,
                                                  UnpackPool& pool, Scratch& scratch) {
    // A small entry needs no whole piece; one byte beyond its size shows its end.
    const auto chunk_size = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(entry.uncompressed_size + 1, 4096, stream_chunk_size));
    if (!scratch.provide(chunk_size, 0, decoder_memory_limit(entry))) {
        return std::unexpected(stopped());
    }
    const auto chunk = scratch.first().first(chunk_size);
    OutputFile file(output);
    if (!file.is_open()) {
        return std::unexpected(write_error("cannot create an output file"));
    }
    while (true) {
        if (pool.stopping()) {
            return std::unexpected(stopped());
        }
        auto count = reader.read(chunk);
        if (!count) {
            return std::unexpected(count.error());
        }
        if (*count == 0) {
            break;
        }
        if (auto written = file.write(chunk.first(*count)); !written) {
            return written;
        }
        pool.report(*count);
    }
    return file.close();
}

// One file entry into its staging file.
std::expected<void, ArchiveError> unpack(ZipArchive& archive, std::size_t index,
                                         const std::filesystem::path& output, UnpackPool& pool,
                                         Scratch& scratch, std::uint64_t whole_entry_limit) {
    auto reader = archive.open_entry(index);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    const ZipEntry& entry = archive.entries()[index];
    auto unpacked = reads_whole(entry, whole_entry_limit)
                        ? unpack_whole(*reader, entry, output, pool, scratch)
                        : unpack_streamed(*reader, entry, output, pool, scratch);
    scratch.done();
    if (unpacked) {
        keep_executable(entry, output);
    }
    return unpacked;
}

// Moves a staged file over its place; a copy where the place is on another
// file system (a folder of the target may be a link to one), the one case
// where a failure can leave part of a file behind, as writing in place did.
std::expected<void, ArchiveError> put_in_place(const std::filesystem::path& staged,
                                               const std::filesystem::path& output) {
    std::error_code error;
    std::filesystem::rename(staged, output, error);
    if (error == std::errc::cross_device_link) {
        error.clear();
        std::filesystem::copy_file(staged, output,
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    if (error) {
        return std::unexpected(write_error("cannot put an output file in place"));
    }
    return {};
}

unsigned thread_count(const ExtractOptions& options, std::size_t jobs) {
    unsigned wanted = std::min(options.threads, max_threads);
    if (wanted == 0) {
        wanted = std::clamp(std::thread::hardware_concurrency(), 2u, max_default_threads);
    }
    return static_cast<unsigned>(std::min<std::size_t>(wanted, jobs));
}

// Unpacks the files on worker threads into a staging folder while the
// calling thread walks the entries in archive order: it makes the folders
// and moves each file into place once it is complete, so every change below
// the target happens in archive order, as if one thread did it all.
class Extraction {
  public:
    Extraction(ZipArchive& archive, const std::filesystem::path& target,
               const ExtractOptions& options)
        : archive_(archive),
          target_(target),
          steps_(plan(archive, target, file_entries_)),
          pool_(file_entries_.size(), memory_limit, options.progress),
          whole_entry_limit_(std::min(options.whole_entry_limit, max_whole_entry)),
          threads_(thread_count(options, file_entries_.size())) {}

    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    ~Extraction() {
        pool_.stop();
        workers_.clear();  // joins them
        if (staging_) {
            std::error_code ignored;
            std::filesystem::remove_all(*staging_, ignored);
        }
    }

    std::expected<ExtractSummary, ArchiveError> run() {
        if (!file_entries_.empty()) {
            staging_ = make_staging_folder(archive_, target_);
            if (!staging_) {
                return std::unexpected(write_error("cannot create a folder"));
            }
            start_workers();
        }
        ExtractSummary summary;
        for (std::size_t index = 0; index < steps_.size(); ++index) {
            auto done = apply(index, summary);
            if (!done) {
                // The log says which entry failed.
                ArchiveError error = std::move(done.error());
                error.message = archive_.entries()[index].name + ": " + error.message;
                return std::unexpected(std::move(error));
            }
        }
        return summary;
    }

  private:
    std::filesystem::path staged(std::size_t job) const { return *staging_ / std::to_string(job); }

    void start_workers() {
        // One thread unpacks on the calling thread, between the moves.
        if (threads_ < 2) {
            return;
        }
        for (unsigned i = 0; i < threads_; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // fewer threads, or the calling thread alone
            }
        }
    }

    // What each thread may keep between entries: while every thread keeps
    // that much, the largest entry still fits in what is left.
    std::uint64_t kept_per_thread() const {
        return (memory_limit - max_job_memory) / std::max(threads_, 1u);
    }

    std::expected<void, ArchiveError> run_job(std::size_t job, Scratch& scratch) {
        try {
            return unpack(archive_, file_entries_[job], staged(job), pool_, scratch,
                          whole_entry_limit_);
        } catch (const std::bad_alloc&) {
            // On a worker thread it would end the program; it fails the entry instead.
            return std::unexpected(write_error("out of memory"));
        }
    }

    void work() {
        Scratch scratch(pool_, kept_per_thread());
        while (auto job = pool_.take_job()) {
            pool_.finish_job(*job, run_job(*job, scratch));
        }
    }

    std::expected<void, ArchiveError> file_result(std::size_t job) {
        if (workers_.empty()) {
            if (!own_scratch_) {
                own_scratch_ = std::make_unique<Scratch>(pool_, kept_per_thread());
            }
            return run_job(job, *own_scratch_);
        }
        return pool_.wait_for(job);
    }

    // Most files share their folder with the one before: it is made once.
    // Nothing this extraction does turns a folder it made into a file.
    std::expected<void, ArchiveError> make_parent(const std::filesystem::path& output) {
        auto parent = output.parent_path();
        if (parent == last_parent_) {
            return {};
        }
        if (auto made = create_folder(parent); !made) {
            return made;
        }
        last_parent_ = std::move(parent);
        return {};
    }

    std::expected<void, ArchiveError> apply(std::size_t index, ExtractSummary& summary) {
        const Step& step = steps_[index];
        if (step.kind != Step::Kind::file) {
            // Its entry is opened all the same: an entry that cannot be read
            // fails the extraction whatever its name.
            if (auto reader = archive_.open_entry(index); !reader) {
                return std::unexpected(reader.error());
            }
        }
        switch (step.kind) {
            case Step::Kind::skip:
                ++summary.skipped_entries;
                return {};
            case Step::Kind::folder:
                return create_folder(step.output);
            case Step::Kind::file:
                break;
        }
        if (auto unpacked = file_result(step.job); !unpacked) {
            return unpacked;
        }
        if (auto parent = make_parent(step.output); !parent) {
            return parent;
        }
        if (auto placed = put_in_place(staged(step.job), step.output); !placed) {
            return placed;
        }
        ++summary.written_files;
        return {};
    }

    ZipArchive& archive_;
    std::filesystem::path target_;
    std::vector<std::size_t> file_entries_;
    std::vector<Step> steps_;
    UnpackPool pool_;
    std::uint64_t whole_entry_limit_;
    unsigned threads_;
    std::optional<std::filesystem::path> staging_;
    std::filesystem::path last_parent_;
    std::unique_ptr<Scratch> own_scratch_;  // when no worker thread unpacks
    std::vector<std::jthread> workers_;
};

}  // namespace

std::expected<ExtractSummary, ArchiveError> extract_all(ZipArchive& archive,
                                                        const std::filesystem::path& target,
                                                        const ExtractOptions& options) {
    if (auto created = create_folder(target); !created) {
        return std::unexpected(created.error());
    }
    Extraction extraction(archive, target, options);
    return extraction.run();
}

}  // namespace nimbo::archive
