#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace nimbo::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the payload's BLAKE2b-512 is signed; "Ed": the payload itself
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// Both take the Base64 of the whole file, as the settings and the manifest carry them.
std::expected<MinisignPublicKey, std::string> parse_public_key(std::string_view base64_file);
std::expected<MinisignSignature, std::string> parse_signature(std::string_view base64_file);

// Checks the key id, the payload's signature and the global signature over
// the signature and the trusted comment.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 const MinisignSignature& signature,
                                                 std::span<const std::byte> payload);

}  // namespace nimbo::updater
