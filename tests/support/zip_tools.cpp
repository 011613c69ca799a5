/*
 * Makes test archives with a Python script, builds a sample tree with the same content on each
 * run, and compares two trees. Together they let a test pack a known tree, unpack it with the code
 * under test and print what came out differently.
 */
#include "support/zip_tools.hpp"

#include <random>
#include <set>

#include "base/utf8_path.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::testing {

// The entries reach the script as JSON on its standard input, from a file beside the archive that
// is removed afterwards.
void write_zip(const std::filesystem::path& archive, const nlohmann::json& entries) {
    auto manifest = archive;
    // Appends to the whole name: a.zip gives a.zip.json.
    manifest += ".json";
    write_file(manifest, entries.dump());
    // The test data folder is a path of the host, where the script runs.
    run_shell("python3 " + shell_quote(std::string(NIMBO_TESTDATA_DIR) + "/write_zip.py") + " " +
              shell_path(archive) + " < " + shell_path(manifest));
    std::filesystem::remove(manifest);
}

void make_sample_tree(const std::filesystem::path& root) {
    // A fixed seed, and a generator whose sequence the C++ standard lays down, give the same bytes
    // on each run.
    std::mt19937 random(7);
    auto random_bytes = [&](std::size_t count) {
        std::string bytes(count, '\0');
        for (auto& byte : bytes)
            byte = static_cast<char>(random() & 0xff);
        return bytes;
    };
    std::string text;
    // The running number keeps the lines from being identical.
    for (int line = 0; text.size() < 150'000; ++line) {
        text += "рядок " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\n";
    }
    write_file(root / "text.txt", text);
    write_file(root / "random.bin", random_bytes(70'000));
    const std::string block = random_bytes(40'000);
    // The first three copies start 40,000 bytes apart and the last 45,000 after the third, with
    // 5,000 bytes of text between. Both distances exceed 32,768.
    write_file(root / "repeats.bin", block + block + block + text.substr(0, 5000) + block);
    write_file(root / "zeros.bin", std::string(300'000, '\0'));
    write_file(root / "empty.txt", "");
    write_file(root / "sub" / "deeper" / "nested.txt", "nested\r\nfile\n");
    write_file(root / base::utf8_path("ünïcode назва.txt"), "не лише ASCII");
    // No file leads to this folder, so it has to be created by itself.
    std::filesystem::create_directories(root / "empty_dir");
}

std::string tree_differences(const std::filesystem::path& expected,
                             const std::filesystem::path& actual) {
    auto listing = [](const std::filesystem::path& root) {
        // A sorted set, as the directory iterator promises no order; the report then comes out in
        // the same order each time.
        std::set<std::filesystem::path> paths;
        for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
            paths.insert(std::filesystem::relative(item.path(), root));
        }
        return paths;
    };
    const auto wanted = listing(expected);
    const auto found = listing(actual);
    std::string differences;
    const auto text = [](const std::filesystem::path& path) { return base::path_utf8(path); };
    for (const auto& path : wanted) {
        if (!found.contains(path)) {
            differences += "missing " + text(path) + "\n";
        } else if (std::filesystem::is_directory(expected / path) !=
                   std::filesystem::is_directory(actual / path)) {
            differences += "kind differs " + text(path) + "\n";
        } else if (!std::filesystem::is_directory(expected / path) &&
                   read_file(expected / path) != read_file(actual / path)) {
            differences += "content differs " + text(path) + "\n";
        }
    }
    for (const auto& path : found) {
        if (!wanted.contains(path)) {
            differences += "extra " + text(path) + "\n";
        }
    }
    return differences;
}

}  // namespace nimbo::testing
