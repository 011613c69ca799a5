#include "launcher/elevation.hpp"

#include <gtest/gtest.h>

#include "support/child_process.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::launcher {
namespace {

struct ElevationTest : ::testing::Test {
    testing::TempDir dir;
    testing::FakePlatform platform{dir.path()};
};

TEST_F(ElevationTest, RelaunchStartsTheLauncherAgainElevated) {
    const auto launcher = *platform.files.executable;
    testing::write_recording_program(launcher);

    EXPECT_TRUE(relaunch_as_admin(platform.system));

    EXPECT_TRUE(testing::wait_for_recorded_start(launcher).has_value());
    const auto started = platform.shell.started();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, launcher);
    EXPECT_EQ(started[0].working_directory, std::nullopt);
    EXPECT_TRUE(started[0].elevated);
}

TEST_F(ElevationTest, FailedStartLeavesTheLauncherRunning) {
    EXPECT_EQ(relaunch_as_admin(platform.system).error(), "ShellExecuteW failed: code 2");

    platform.files.executable.reset();
    EXPECT_EQ(relaunch_as_admin(platform.system).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(platform.shell.started().size(), 1u);
}

}  // namespace
}  // namespace nimbo::launcher
