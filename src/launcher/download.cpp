#include "launcher/download.hpp"

#include <sodium.h>

#include <fstream>
#include <optional>

#include "base/hex.hpp"
#include "base/sodium.hpp"
#include "base/utf8_path.hpp"

namespace nimbo::launcher {
namespace {

// Hashes what it writes; the file is opened with the first piece.
class HashingFile {
  public:
    explicit HashingFile(const std::filesystem::path& path) : path_(path) {
        crypto_hash_sha256_init(&digest_);
    }

    bool write(std::span<const std::byte> piece) {
        if (!open()) {
            return false;
        }
        output_->write(reinterpret_cast<const char*>(piece.data()),
                       static_cast<std::streamsize>(piece.size()));
        crypto_hash_sha256_update(&digest_, reinterpret_cast<const unsigned char*>(piece.data()),
                                  piece.size());
        return static_cast<bool>(*output_);
    }

    // Closes the file (made now for an empty body); the digest, or nothing
    // when the file could not be written.
    std::optional<Sha256Hex> finish() {
        if (!open()) {
            return std::nullopt;
        }
        output_->close();
        if (!*output_) {
            return std::nullopt;
        }
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&digest_, digest);
        return base::lower_hex(digest);
    }

  private:
    bool open() {
        if (!output_) {
            output_.emplace(path_, std::ios::binary | std::ios::trunc);
        }
        return static_cast<bool>(*output_);
    }

    const std::filesystem::path& path_;
    std::optional<std::ofstream> output_;
    crypto_hash_sha256_state digest_{};
};

}  // namespace

std::expected<Sha256Hex, std::string> download_to_file(const std::string& url,
                                                       const std::filesystem::path& file,
                                                       const http::Limits& limits) {
    base::ensure_sodium();
    HashingFile output(file);
    bool write_failed = false;
    http::Request request;
    request.url = url;
    request.limits = limits;
    auto head =
        http::get(request, [&](const http::ResponseHead&, std::span<const std::byte> piece) {
            write_failed = !output.write(piece);
            return !write_failed;
        });
    if (write_failed) {
        return std::unexpected("cannot write " + base::path_utf8(file));
    }
    if (!head) {
        return std::unexpected(head.error().text);
    }
    if (!http::is_success(head->status)) {
        return std::unexpected("the server answered with status " + std::to_string(head->status));
    }
    auto digest = output.finish();
    if (!digest) {
        return std::unexpected("cannot write " + base::path_utf8(file));
    }
    return *digest;
}

}  // namespace nimbo::launcher
