#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "launcher/launch_fixture.hpp"

namespace nimbo::launcher {
namespace {

// Makes a file undeletable, even for root, for the life of the object.
class UndeletableFile {
  public:
    explicit UndeletableFile(const fs::path& file) : file_(file) {
        testing::write_file(file, "locked");
        fd_ = open(file.c_str(), O_RDONLY);
        int flags = 0;
        locked_ = fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags |= FS_IMMUTABLE_FL, ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
    }
    ~UndeletableFile() {
        int flags = 0;
        if (locked_ && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool locked() const { return locked_; }

  private:
    fs::path file_;
    int fd_ = -1;
    bool locked_ = false;
};

TEST_F(LaunchTest, CacheThatCannotBeRemovedIsLoggedAndTheLaunchGoesOn) {
    install(mp);
    UndeletableFile locked(cache / "locked.js");
    if (!locked.locked()) {
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    }

    ASSERT_TRUE(play());

    const auto log = log_messages();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "launch installed: stale resource cache removal failed: "
                        "Operation not permitted (os error 1)"),
              log.end());
    EXPECT_EQ(log.back(), "play_rage command finished");
    EXPECT_TRUE(updater_ran_in(mp));
}

}  // namespace
}  // namespace nimbo::launcher
