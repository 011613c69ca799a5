#include "support/minisign_tool.hpp"

#include <sodium.h>

#include <stdexcept>
#include <vector>

#include "support/host_tools.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::testing {
namespace {

void run(const std::string& command) {
    run_shell(command + " </dev/null >/dev/null 2>&1");
}

}  // namespace

MinisignTool::MinisignTool(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    run("minisign -G -W -f -p " + shell_path(folder_ / "key.pub") + " -s " +
        shell_path(folder_ / "key.sec"));
}

std::string MinisignTool::public_key_base64() const {
    return base64(read_file(folder_ / "key.pub"));
}

std::string MinisignTool::sign_base64(const std::string& content,
                                      const std::string& trusted_comment,
                                      SignatureKind kind) const {
    write_file(folder_ / "payload", content);
    std::filesystem::remove(folder_ / "payload.minisig");
    run("minisign -S " + std::string(kind == SignatureKind::legacy ? "-l " : "") + "-s " +
        shell_path(folder_ / "key.sec") + " -m " + shell_path(folder_ / "payload") + " -x " +
        shell_path(folder_ / "payload.minisig") + " -t " + shell_quote(trusted_comment));
    return base64(read_file(folder_ / "payload.minisig"));
}

std::string base64(const std::string& bytes) {
    std::vector<char> text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    return text.data();
}

std::string unbase64(const std::string& text) {
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw std::runtime_error("not Base64");
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace nimbo::testing
