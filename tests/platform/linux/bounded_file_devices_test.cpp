#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/bounded_file.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform {
namespace {

// Neither waits for a writer nor reads without end: a FIFO and a device are
// no regular files, whatever their name.
TEST(BoundedFile, AFifoOrADeviceUnderAFileNameIsNotRead) {
    testing::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    EXPECT_EQ(read_bounded_file(dir / "fifo", 1024), std::nullopt);
    EXPECT_EQ(read_bounded_file(dir / "zero", 1024), std::nullopt);
    // A link to a regular file is followed.
    testing::write_file(dir / "real", "x");
    std::filesystem::create_symlink(dir / "real", dir / "link");
    EXPECT_EQ(read_bounded_file(dir / "link", 1024), "x");
}

}  // namespace
}  // namespace nimbo::platform
