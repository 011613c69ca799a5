#include "launcher/download.hpp"

#include <sodium.h>

#include <array>
#include <charconv>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/hex.hpp"
#include "base/sodium.hpp"
#include "base/utf8_path.hpp"

namespace nimbo::launcher {
namespace {

constexpr std::size_t read_piece_size = 64 * 1024;
// A note is a few hundred bytes; anything much longer is not one of ours.
constexpr std::size_t longest_note = 16 * 1024;

struct Note {
    std::string url;
    std::string validator;
};

class Sha256 {
  public:
    Sha256() { reset(); }
    void reset() { crypto_hash_sha256_init(&state_); }
    void update(std::span<const std::byte> bytes) {
        crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size());
    }
    Sha256Hex finish() {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&state_, digest);
        return base::lower_hex(digest);
    }

  private:
    crypto_hash_sha256_state state_{};
};

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);  // a link itself, never its target
}

std::optional<std::string> read_whole(const platform::OpenFile& file, std::size_t limit) {
    std::string text;
    std::array<std::byte, 4096> piece;
    for (;;) {
        auto got = file.read_at(text.size(), piece);
        if (!got || text.size() + *got > limit) {
            return std::nullopt;
        }
        if (*got == 0) {
            return text;
        }
        text.append(reinterpret_cast<const char*>(piece.data()), *got);
    }
}

std::optional<Note> read_note(const platform::Files& files, const std::filesystem::path& path) {
    auto file = files.open_file(path, platform::FileOpening::reopen_own);
    if (!file) {
        return std::nullopt;
    }
    auto text = read_whole(**file, longest_note);
    if (!text) {
        return std::nullopt;
    }
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("url") || !json["url"].is_string() ||
        !json.contains("validator") || !json["validator"].is_string()) {
        return std::nullopt;
    }
    return Note{json["url"].get<std::string>(), json["validator"].get<std::string>()};
}

bool write_note(const platform::Files& files, const std::filesystem::path& path, const Note& note) {
    remove_quietly(path);
    auto file = files.open_file(path, platform::FileOpening::create_new);
    if (!file) {
        return false;
    }
    const std::string text =
        nlohmann::json{{"url", note.url}, {"validator", note.validator}}.dump();
    return (*file)->append(std::as_bytes(std::span(text.data(), text.size()))).has_value();
}

// What tells this version of the file from others: a strong ETag, else its
// date. A weak ETag promises no identical bytes, so a range cannot rest on it.
std::string validator_of(const http::ResponseHead& head) {
    if (head.etag && !head.etag->empty() && !head.etag->starts_with("W/")) {
        return *head.etag;
    }
    if (head.last_modified && !head.last_modified->empty()) {
        return *head.last_modified;
    }
    return {};
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

struct ContentRange {
    std::optional<std::uint64_t> first;  // none in "bytes */<size>"
    std::optional<std::uint64_t> size;   // none in "bytes <a>-<b>/*"
};

// "bytes <first>-<last>/<size>" or "bytes */<size>".
std::optional<ContentRange> parse_content_range(std::string_view text) {
    if (!text.starts_with("bytes ")) {
        return std::nullopt;
    }
    text.remove_prefix(6);
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    ContentRange range;
    const auto size_text = text.substr(slash + 1);
    if (size_text != "*") {
        range.size = number(size_text);
        if (!range.size) {
            return std::nullopt;
        }
    }
    const auto span_text = text.substr(0, slash);
    if (span_text == "*") {
        return range;
    }
    const auto dash = span_text.find('-');
    if (dash == std::string_view::npos || !number(span_text.substr(dash + 1))) {
        return std::nullopt;
    }
    range.first = number(span_text.substr(0, dash));
    if (!range.first) {
        return std::nullopt;
    }
    return range;
}

// One download's file, digest and validator, carried across its attempts.
class Download {
  public:
    Download(const platform::Files& files, const std::string& url, const KeptDownload& kept,
             const DownloadProgress& progress)
        : files_(files), url_(url), kept_(kept), progress_(progress) {}

    // Takes up the part an earlier run kept of the same address, re-reading
    // it for the digest; anything else kept is removed.
    void continue_kept() {
        auto note = read_note(files_, kept_.note);
        if (note && note->url == url_ && !note->validator.empty()) {
            if (auto file = files_.open_file(kept_.file, platform::FileOpening::reopen_own)) {
                file_ = std::move(*file);
            }
        }
        if (!file_) {
            discard_download(kept_);
            return;
        }
        validator_ = note->validator;
        std::vector<std::byte> piece(read_piece_size);
        for (;;) {
            auto got = file_->read_at(size_, piece);
            if (!got) {
                start_again();
                return;
            }
            if (*got == 0) {
                break;
            }
            digest_.update(std::span(piece).first(*got));
            size_ += *got;
        }
        report();
    }

    enum class Outcome {
        done,
        again,        // the kept part could not be continued; start over at once
        interrupted,  // the connection broke or stalled; continue after a pause
        failed,
    };

    // One GET: the rest of the file when a part is kept, else all of it.
    Outcome attempt(const DownloadOptions& options) {
        error_.clear();
        if (size_ > 0 && validator_.empty()) {
            start_again();  // nothing would tell whether the server's file is still the same
        }
        http::Request request{url_, "", "", options.limits};
        request.trusted_certificates = options.trusted_certificates;
        const bool ranged = size_ > 0;
        if (ranged) {
            request.range_from = size_;
            request.if_range = validator_;
        }
        bool started = false;
        Outcome refused = Outcome::failed;
        auto head = http::get(
            request, [&](const http::ResponseHead& answer, std::span<const std::byte> piece) {
                if (!started) {
                    started = true;
                    refused = take_head(answer, ranged);
                    if (refused != Outcome::done) {
                        return false;
                    }
                }
                return write(piece);
            });
        if (!head) {
            if (head.error().kind == http::Error::Kind::aborted) {
                return refused;  // our own refusal, whose reason is set
            }
            error_ = head.error().text;
            const bool network = head.error().kind == http::Error::Kind::transport ||
                                 head.error().kind == http::Error::Kind::stalled;
            return network ? Outcome::interrupted : Outcome::failed;
        }
        if (ranged && head->status == 416) {
            return take_unsatisfiable(*head);
        }
        if (!http::is_success(head->status)) {
            error_ = "the server answered with status " + std::to_string(head->status);
            return Outcome::failed;
        }
        return started ? Outcome::done : take_head(*head, ranged);  // an empty body
    }

    const std::string& error() const { return error_; }

    DownloadedFile finish() { return {std::move(file_), digest_.finish()}; }

  private:
    // Decides from the answer's head where its body goes: done when it can
    // follow what the file holds.
    Outcome take_head(const http::ResponseHead& head, bool ranged) {
        const std::string validator = validator_of(head);
        if (head.status == 206) {
            const auto range =
                head.content_range ? parse_content_range(*head.content_range) : std::nullopt;
            // A part that starts elsewhere, or of another version, cannot
            // follow what is kept.
            if (!ranged || !range || range->first != size_ || validator != validator_) {
                error_ = "the server's file changed during the download";
                start_again();
                return Outcome::again;
            }
            total_ = range->size;
            if (auto length = http::declared_length(head); !total_ && length) {
                total_ = size_ + *length;
            }
        } else {
            if (size_ > 0) {
                start_again();  // the whole body came instead of the rest
            }
            validator_ = validator;
            total_ = http::declared_length(head);
            if (!open_new_file() || !keep_note()) {
                return Outcome::failed;
            }
        }
        report();
        return Outcome::done;
    }

    // 416 to a range from the end of the kept part, on the same validator:
    // the part is already the whole file when the server's size says so.
    Outcome take_unsatisfiable(const http::ResponseHead& head) {
        const auto range =
            head.content_range ? parse_content_range(*head.content_range) : std::nullopt;
        if (range && range->size == size_) {
            total_ = size_;
            report();
            return Outcome::done;
        }
        error_ = "the server refused the rest of the file";
        start_again();
        return Outcome::again;
    }

    bool open_new_file() {
        if (file_) {
            return true;
        }
        remove_quietly(kept_.file);
        auto file = files_.open_file(kept_.file, platform::FileOpening::create_new);
        if (!file) {
            error_ = "cannot create " + base::path_utf8(kept_.file) + ": " + file.error().text();
            return false;
        }
        file_ = std::move(*file);
        return true;
    }

    // Without a validator a later run could not tell the same file from
    // another, so nothing is noted and the part is not continued then.
    bool keep_note() {
        if (validator_.empty()) {
            remove_quietly(kept_.note);
            return true;
        }
        if (!write_note(files_, kept_.note, {url_, validator_})) {
            error_ = "cannot write " + base::path_utf8(kept_.note);
            return false;
        }
        return true;
    }

    bool write(std::span<const std::byte> piece) {
        if (auto written = file_->append(piece); !written) {
            error_ = "cannot write " + base::path_utf8(kept_.file) + ": " + written.error().text();
            return false;
        }
        digest_.update(piece);
        size_ += piece.size();
        report();
        return true;
    }

    void start_again() {
        if (file_ && !file_->clear()) {
            file_.reset();
        }
        if (!file_) {
            remove_quietly(kept_.file);
        }
        remove_quietly(kept_.note);
        digest_.reset();
        size_ = 0;
        total_.reset();
        validator_.clear();
    }

    void report() const {
        if (progress_) {
            progress_(size_, total_);
        }
    }

    const platform::Files& files_;
    const std::string& url_;
    const KeptDownload& kept_;
    const DownloadProgress& progress_;
    std::unique_ptr<platform::OpenFile> file_;
    Sha256 digest_;
    std::uint64_t size_ = 0;
    std::optional<std::uint64_t> total_;
    std::string validator_;
    std::string error_;
};

}  // namespace

KeptDownload kept_download(const std::filesystem::path& folder, std::string_view name) {
    const auto file = folder / base::utf8_path(name);
    auto note = file;
    note += ".resume";
    return {file, note};
}

std::expected<DownloadedFile, std::string> download_resumable(const platform::Files& files,
                                                              const std::string& url,
                                                              const KeptDownload& kept,
                                                              const DownloadOptions& options,
                                                              const DownloadProgress& progress) {
    base::ensure_sodium();
    Download download(files, url, kept, progress);
    download.continue_kept();
    for (std::size_t retries = 0;; ++retries) {
        const auto outcome = download.attempt(options);
        if (outcome == Download::Outcome::done) {
            return download.finish();
        }
        if (outcome == Download::Outcome::failed || retries == options.retry_pauses.size()) {
            return std::unexpected(download.error());
        }
        if (outcome == Download::Outcome::interrupted) {
            std::this_thread::sleep_for(options.retry_pauses[retries]);
        }
    }
}

void discard_download(const KeptDownload& kept) {
    remove_quietly(kept.file);
    remove_quietly(kept.note);
}

}  // namespace nimbo::launcher
