#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include "support/minisign_tool.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::updater {
namespace {

using testing::base64;
using testing::MinisignTool;
using testing::SignatureKind;
using testing::unbase64;

std::span<const std::byte> bytes_of(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

std::expected<void, std::string> verify(const std::string& key_base64,
                                        const std::string& signature_base64,
                                        const std::string& payload) {
    auto key = parse_public_key(key_base64);
    auto signature = parse_signature(signature_base64);
    if (!key || !signature) {
        return std::unexpected(!key ? key.error() : signature.error());
    }
    return verify_minisign(*key, *signature, bytes_of(payload));
}

// Swaps `from` for `to` once in the decoded signature file.
std::string edited(const std::string& signature_base64, const std::string& from,
                   const std::string& to) {
    std::string file = unbase64(signature_base64);
    file.replace(file.find(from), from.size(), to);
    return base64(file);
}

class Minisign : public ::testing::Test {
  protected:
    testing::TempDir dir;
    MinisignTool signer{dir / "ours"};
    const std::string payload = "MZ" + std::string(5000, '\x90') + "payload";
};

TEST_F(Minisign, VerifiesPrehashedAndLegacySignatures) {
    for (auto kind : {SignatureKind::prehashed, SignatureKind::legacy}) {
        auto signature = signer.sign_base64(payload, "nimbo 1.0.12", kind);
        EXPECT_EQ(parse_signature(signature)->prehashed, kind == SignatureKind::prehashed);
        auto result = verify(signer.public_key_base64(), signature, payload);
        EXPECT_TRUE(result) << result.error();
    }
}

TEST_F(Minisign, RefusesAnotherKeyAModifiedPayloadAndAModifiedTrustedComment) {
    MinisignTool stranger(dir / "theirs");
    for (auto kind : {SignatureKind::prehashed, SignatureKind::legacy}) {
        const auto key = signer.public_key_base64();
        const auto signature = signer.sign_base64(payload, "nimbo 1.0.12", kind);
        EXPECT_FALSE(verify(key, stranger.sign_base64(payload, "nimbo 1.0.12", kind), payload));
        EXPECT_FALSE(verify(key, signature, payload + "x"));
        std::string one_byte_changed = payload;
        one_byte_changed[one_byte_changed.size() / 2] ^= 1;
        EXPECT_FALSE(verify(key, signature, one_byte_changed));
        EXPECT_FALSE(verify(key, edited(signature, "nimbo 1.0.12", "nimbo 1.0.13"), payload));
    }
}

TEST_F(Minisign, RefusesASignatureMadeByAnotherKeyWithTheSameId) {
    // A forged key id must not be enough: the Ed25519 check decides.
    MinisignTool stranger(dir / "theirs");
    auto ours = parse_public_key(signer.public_key_base64());
    auto theirs = parse_signature(stranger.sign_base64(payload));
    ASSERT_TRUE(ours && theirs);
    theirs->key_id = ours->key_id;
    EXPECT_FALSE(verify_minisign(*ours, *theirs, bytes_of(payload)));
}

TEST_F(Minisign, RefusesMalformedFiles) {
    const auto key = signer.public_key_base64();
    const auto signature_file = unbase64(signer.sign_base64(payload));
    EXPECT_FALSE(parse_public_key(""));
    EXPECT_FALSE(parse_public_key("not base64!"));
    EXPECT_FALSE(parse_public_key(base64("untrusted comment: x\n")));
    EXPECT_FALSE(parse_public_key(base64(signature_file)));
    EXPECT_FALSE(parse_signature(key));
    EXPECT_FALSE(parse_signature(
        base64(signature_file.substr(0, signature_file.rfind('\n', signature_file.size() - 2)))));
    EXPECT_FALSE(parse_signature(base64(signature_file.substr(signature_file.find('\n') + 1))));
    // Line ends written on Windows are fine.
    std::string crlf;
    for (char c : signature_file) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    auto result = verify(key, base64(crlf), payload);
    EXPECT_TRUE(result) << result.error();
}

}  // namespace
}  // namespace nimbo::updater
