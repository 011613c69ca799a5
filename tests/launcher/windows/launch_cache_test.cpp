/*
 * Keeps a file of the resource cache open during a launch and checks that the failed removal is
 * logged while the updater still runs.
 */
#include <windows.h>

#include "launcher/launch_fixture.hpp"
#include "platform/windows/unique_handle.hpp"
#include "platform/windows/win32_error.hpp"

namespace nimbo::launcher {
namespace {

TEST_F(LaunchTest, CacheThatCannotBeRemovedIsLoggedAndTheLaunchGoesOn) {
    install(mp);
    testing::write_file(cache / "locked.js", "locked");
    // Open without FILE_SHARE_DELETE: nobody may delete it while it is open.
    const platform::windows_edition::UniqueHandle locked(
        CreateFileW((cache / "locked.js").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Without the open handle nothing would block the removal, and the log check below would fail
    // for an unrelated reason.
    ASSERT_TRUE(locked);

    ASSERT_TRUE(play());

    const auto log = log_messages();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "launch installed: stale resource cache removal failed: " +
                            platform::windows_edition::win32_error(ERROR_SHARING_VIOLATION).text()),
              log.end())
        << ::testing::PrintToString(log);
    // The usual closing message must still come last, after the logged failure.
    EXPECT_EQ(log.back(), "play_rage command finished");
    EXPECT_TRUE(updater_ran_in(mp));
}

}  // namespace
}  // namespace nimbo::launcher
