/*
 * Checks that open_own_file refuses links, whether it creates a file or reopens one, and that a
 * refused call leaves the link's target as it was. Some cases need root and are left out for other
 * users.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

TEST(OwnFileLinks, ANewFileIsPrivateAndNeverMadeThroughALink) {
    testing::TempDir dir;
    testing::write_file(dir / "victim", "another user's file");
    fs::create_symlink(dir / "victim", dir / "to-victim");
    // Following this link would create its missing target, which the check after the loop rules
    // out.
    fs::create_symlink(dir / "would-be-made", dir / "dangling");
    for (const char* name : {"to-victim", "dangling"}) {
        auto file = open_own_file(dir / name, FileOpening::create_new);
        EXPECT_FALSE(file) << name;
    }
    EXPECT_EQ(testing::read_file(dir / "victim"), "another user's file");
    EXPECT_FALSE(fs::exists(dir / "would-be-made"));

    // With an empty mask the requested mode reaches the file unchanged, so 0600 must come from the
    // call itself.
    const mode_t mask = ::umask(0);  // the mode must not rest on the caller's mask
    auto made = open_own_file(dir / "made", FileOpening::create_new);
    ::umask(mask);
    ASSERT_TRUE(made) << made.error().text();
    struct stat status {};
    // lstat looks at the entry itself and would not follow a link.
    ASSERT_EQ(::lstat((dir / "made").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST(OwnFileLinks, AReopenTakesNoLinkNoSpecialFileAndNoFileOfAnotherUser) {
    testing::TempDir dir;
    testing::write_file(dir / "own", "ours");
    fs::create_symlink(dir / "own", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::vector<std::string> refused{"link", "fifo"};
    if (::geteuid() == 0) {  // only root can give a file away
        testing::write_file(dir / "foreign", "theirs");
        ASSERT_EQ(::chown((dir / "foreign").c_str(), nobody, nobody), 0);
        refused.emplace_back("foreign");
    }
    for (const auto& name : refused) {
        auto file = open_own_file(dir / name, FileOpening::reopen_own);
        EXPECT_FALSE(file) << name;
    }
    EXPECT_EQ(testing::read_file(dir / "own"), "ours");
    // The same file opens under its own name, so it was the link that got refused above.
    EXPECT_TRUE(open_own_file(dir / "own", FileOpening::reopen_own));
}

}  // namespace
}  // namespace nimbo::platform
