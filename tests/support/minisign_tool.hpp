#pragma once
// Key pairs and signatures made by the real minisign program, in a folder of
// the test's own.
#include <filesystem>
#include <string>

namespace nimbo::testing {

enum class SignatureKind { prehashed, legacy };

class MinisignTool {
  public:
    // Makes a fresh passwordless key pair in `folder`.
    explicit MinisignTool(std::filesystem::path folder);

    // Base64 of the public key file, as the build setting holds it.
    std::string public_key_base64() const;
    // Base64 of the signature file for `content`, as a manifest carries it.
    std::string sign_base64(const std::string& content,
                            const std::string& trusted_comment = "nimbo test",
                            SignatureKind kind = SignatureKind::prehashed) const;

  private:
    std::filesystem::path folder_;
};

std::string base64(const std::string& bytes);
std::string unbase64(const std::string& text);

}  // namespace nimbo::testing
