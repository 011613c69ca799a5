// Reads a release's latest.json with the launcher's own updater code, as each
// edition would: nimbo_manifest_check <latest.json> <public key file> <folder>
// <current version> <target>-<arch>-<bundle type>...
// For every edition it finds the entry, takes the package named by the last
// component of its URL from <folder>, verifies it against the key and checks
// that its signature vouches for the manifest's version. Prints one line per
// edition and exits 1 if any is refused.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/signed_version.hpp"
#include "updater/version.hpp"

namespace {

using namespace nimbo;

std::string read_all(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string base64_of(const std::string& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            value |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += alphabet[(value >> 18) & 63];
        out += alphabet[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[value & 63] : '=';
    }
    return out;
}

std::expected<void, std::string> check_edition(const updater::Manifest& manifest,
                                               const updater::MinisignPublicKey& key,
                                               const std::string& folder,
                                               const platform::Edition& edition) {
    auto entry = updater::find_platform_entry(manifest, edition);
    if (!entry) {
        return std::unexpected("no entry for this edition");
    }
    auto signature = updater::parse_signature(entry->signature);
    if (!signature) {
        return std::unexpected("signature: " + signature.error());
    }
    const std::string name = entry->url.substr(entry->url.find_last_of('/') + 1);
    const std::string payload = read_all(folder + "/" + name);
    if (payload.empty()) {
        return std::unexpected("no package " + name + " in " + folder);
    }
    if (auto verified = updater::verify_minisign(
            key, *signature, std::as_bytes(std::span(payload.data(), payload.size())));
        !verified) {
        return verified;
    }
    return updater::check_signed_version(signature->trusted_comment, manifest.version.text());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: nimbo_manifest_check <latest.json> <public key file> <folder> "
                     "<current version> <target-arch-bundle>...\n";
        return 2;
    }
    auto document = updater::parse_manifest_document(read_all(argv[1]));
    if (!document) {
        std::cout << "manifest: " << document.error() << '\n';
        return 1;
    }
    auto manifest = updater::parse_manifest(*document);
    if (!manifest) {
        std::cout << "manifest: " << manifest.error() << '\n';
        return 1;
    }
    auto key = updater::parse_public_key(base64_of(read_all(argv[2])));
    if (!key) {
        std::cout << "key: " << key.error() << '\n';
        return 1;
    }
    auto current = updater::parse_version(argv[4]);
    bool all_good = current.has_value();
    if (current) {
        const bool newer = updater::compare_versions(manifest->version, *current) > 0;
        std::cout << "version " << manifest->version.text() << (newer ? " is" : " is not")
                  << " newer than " << current->text() << '\n';
        all_good = newer;
    }
    for (int i = 5; i < argc; ++i) {
        // "<target>-<arch>-<bundle type>", the arch being x86_64.
        const std::string name = argv[i];
        const auto first = name.find('-');
        const auto last = name.rfind('-');
        const std::string target = name.substr(0, first);
        const std::string arch = name.substr(first + 1, last - first - 1);
        const std::string bundle = name.substr(last + 1);
        auto verdict = check_edition(*manifest, *key, argv[3], {target, arch, bundle});
        std::cout << name << ": " << (verdict ? "accepted" : "refused: " + verdict.error()) << '\n';
        all_good = all_good && verdict.has_value();
    }
    return all_good ? 0 : 1;
}
