#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "base/sodium.hpp"

namespace nimbo::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \t\r\n", &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// The file's lines, without line ends; a final empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::expected<std::string, std::string> decode_file(std::string_view base64_file,
                                                    std::string_view what) {
    auto bytes = decode_base64(base64_file);
    if (!bytes) {
        return std::unexpected("the " + std::string(what) + " is not valid Base64");
    }
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_public_key(std::string_view base64_file) {
    auto file = decode_file(base64_file, "public key");
    if (!file) {
        return std::unexpected(file.error());
    }
    auto lines = lines_of(*file);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) {
        return std::unexpected("the public key is not a minisign public key file");
    }
    auto key = decode_base64(lines[1]);
    if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') {
        return std::unexpected("the public key is not an Ed25519 minisign key");
    }
    MinisignPublicKey result;
    std::copy_n(key->begin() + 2, 8, result.key_id.begin());
    std::copy_n(key->begin() + 10, 32, result.key.begin());
    return result;
}

std::expected<MinisignSignature, std::string> parse_signature(std::string_view base64_file) {
    auto file = decode_file(base64_file, "signature");
    if (!file) {
        return std::unexpected(file.error());
    }
    auto lines = lines_of(*file);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) ||
        !lines[2].starts_with(trusted_prefix)) {
        return std::unexpected("the signature is not a minisign signature file");
    }
    auto signature = decode_base64(lines[1]);
    auto global = decode_base64(lines[3]);
    if (!signature || signature->size() != 74 || !global || global->size() != 64) {
        return std::unexpected("the signature file's signatures have the wrong size");
    }
    MinisignSignature result;
    const std::string_view algorithm(reinterpret_cast<const char*>(signature->data()), 2);
    if (algorithm != "Ed" && algorithm != "ED") {
        return std::unexpected("the signature's algorithm is not Ed25519");
    }
    result.prehashed = algorithm == "ED";
    std::copy_n(signature->begin() + 2, 8, result.key_id.begin());
    std::copy_n(signature->begin() + 10, 64, result.signature.begin());
    result.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    std::ranges::copy(*global, result.global_signature.begin());
    return result;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 const MinisignSignature& signature,
                                                 std::span<const std::byte> payload) {
    base::ensure_sodium();
    if (signature.key_id != key.key_id) {
        return std::unexpected("the payload was signed with another key");
    }
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    auto* data = reinterpret_cast<const unsigned char*>(payload.data());
    std::size_t length = payload.size();
    if (signature.prehashed) {
        crypto_generichash(digest.data(), digest.size(), data, length, nullptr, 0);
        data = digest.data();
        length = digest.size();
    }
    if (crypto_sign_verify_detached(signature.signature.data(), data, length, key.key.data()) !=
        0) {
        return std::unexpected("the payload's signature does not verify");
    }
    std::vector<std::uint8_t> global_message(signature.signature.begin(),
                                             signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                    global_message.size(), key.key.data()) != 0) {
        return std::unexpected("the trusted comment's signature does not verify");
    }
    return {};
}

}  // namespace nimbo::updater
