/*
 * Checks that a bounded read gives the whole content or nothing, not a shortened part.
 */
#include "platform/bounded_file.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace nimbo::platform {
namespace {

TEST(BoundedFile, ReadsARegularFileUpToTheBoundAndNothingElse) {
    testing::TempDir dir;
    testing::write_file(dir / "small.txt", "0123456789");
    testing::write_file(dir / "empty.txt", "");
    std::filesystem::create_directories(dir / "folder");
    // The bound is inclusive: ten bytes pass with 10 and are refused with 9.
    EXPECT_EQ(read_bounded_file(dir / "small.txt", 10), "0123456789");
    // An empty file gives an empty string, distinct from the nullopt of a refusal.
    EXPECT_EQ(read_bounded_file(dir / "empty.txt", 10), "");
    EXPECT_EQ(read_bounded_file(dir / "small.txt", 9), std::nullopt);
    EXPECT_EQ(read_bounded_file(dir / "missing.txt", 10), std::nullopt);
    EXPECT_EQ(read_bounded_file(dir / "folder", 10), std::nullopt);
}

}  // namespace
}  // namespace nimbo::platform
