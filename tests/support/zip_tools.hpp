#pragma once
// Archives for tests, made at test time by the real tools.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/host_tools.hpp"

namespace nimbo::testing {

// Writes an archive from a list of entries through tests/testdata/write_zip.py,
// for what the common tools cannot make (XZ and Zstandard entries, hostile
// names, wrong CRC-32 values).
void write_zip(const std::filesystem::path& archive, const nlohmann::json& entries);

// A small tree that exercises every method: text, incompressible bytes, a
// block repeated at a distance beyond 32 KiB, zeros, an empty file, a
// non-ASCII name, nested and empty folders.
void make_sample_tree(const std::filesystem::path& root);

// Every difference between two trees (missing, extra or differing files and
// folders), one per line; empty when they match byte for byte.
std::string tree_differences(const std::filesystem::path& expected,
                             const std::filesystem::path& actual);

}  // namespace nimbo::testing
