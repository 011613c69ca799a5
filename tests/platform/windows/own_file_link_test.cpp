#include <windows.h>

#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform {
namespace {

namespace fs = std::filesystem;

TEST(OwnFileLinks, NeitherANewNorAReopenedFileGoesThroughALink) {
    testing::TempDir dir;
    testing::write_file(dir / "victim", "another user's file");
    // Wine answers success without making anything, so the link is looked for.
    const auto link = [](const fs::path& target, const fs::path& name) {
        CreateSymbolicLinkW(name.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        const DWORD attributes = GetFileAttributesW(name.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    if (!link(dir / "victim", dir / "to-victim")) {
        GTEST_SKIP() << "this system makes no symbolic links";
    }
    ASSERT_TRUE(link(dir / "would-be-made", dir / "dangling"));
    for (const char* name : {"to-victim", "dangling"}) {
        EXPECT_FALSE(open_own_file(dir / name, FileOpening::create_new)) << name;
    }
    EXPECT_FALSE(open_own_file(dir / "to-victim", FileOpening::reopen_own));
    EXPECT_EQ(testing::read_file(dir / "victim"), "another user's file");
    EXPECT_FALSE(fs::exists(dir / "would-be-made"));
}

}  // namespace
}  // namespace nimbo::platform
