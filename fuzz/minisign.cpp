// The minisign public key and signature readers and the verifier, on what a
// manifest or the settings could carry. The input is the key file, the
// signature file and the payload, separated by NUL bytes: as raw files that
// the target writes out in Base64 (so the fuzzer reaches the files' lines),
// or, after a leading 'B', as the Base64 text itself. A payload that verifies
// must stop verifying when a byte is added to it.
#include <sodium.h>

#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "updater/minisign.hpp"

namespace {

std::string base64(std::string_view bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using nimbo::fuzz::require;
    namespace updater = nimbo::updater;
    auto text = nimbo::fuzz::as_text(data, size);
    const bool already_base64 = text.starts_with('B');
    if (already_base64) {
        text.remove_prefix(1);
    }
    auto parts = nimbo::fuzz::split_input(text, '\0', 3);
    parts.resize(3);
    const std::string key_file = already_base64 ? std::string(parts[0]) : base64(parts[0]);
    const std::string signature_file = already_base64 ? std::string(parts[1]) : base64(parts[1]);

    const auto key = updater::parse_public_key(key_file);
    const auto signature = updater::parse_signature(signature_file);
    if (!key || !signature) {
        require(key || !key.error().empty(), "a refused key has no reason");
        require(signature || !signature.error().empty(), "a refused signature has no reason");
        return 0;
    }
    // An absent payload is an empty view without storage: no memcpy from it.
    std::vector<std::byte> payload;
    payload.reserve(parts[2].size());
    for (const char c : parts[2]) {
        payload.push_back(static_cast<std::byte>(c));
    }
    if (!updater::verify_minisign(*key, *signature, payload)) {
        return 0;
    }
    require(key->key_id == signature->key_id, "a payload verified under another key's id");
    payload.push_back(std::byte{0});
    require(!updater::verify_minisign(*key, *signature, payload),
            "a payload with a byte added still verifies");
    return 0;
}
