#include "support/temp_dir.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/hex.hpp"
#include "base/utf8_path.hpp"

namespace nimbo::testing {
namespace {

std::string random_name() {
    std::random_device source;
    unsigned char bytes[8];
    for (auto& byte : bytes) {
        byte = static_cast<unsigned char>(source() & 0xFF);
    }
    return "nimbo-test-" + base::lower_hex(bytes);
}

}  // namespace

TempDir::TempDir() {
    const auto parent = std::filesystem::temp_directory_path();
    // create_directory reports false for a folder that exists: a name taken
    // by another test process is never shared.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = parent / random_name();
        if (std::filesystem::create_directory(candidate)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no free name for a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them removable first.
    // An entry the iterator cannot step past (a link Wine cannot read) ends
    // the walk instead of repeating it for ever.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        ignored.clear();
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::operator/(const std::string& name) const {
    return path_ / base::utf8_path(name);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace nimbo::testing
