#include "platform/edition.hpp"

#include <gtest/gtest.h>

namespace nimbo::platform {
namespace {

// The package kind comes from the build's NIMBO_BUNDLE_TYPE (a Linux build is
// "unknown" unless the package build says "deb"; the Windows edition "nsis"),
// and the update server's platform keys are made of these three names.
TEST(Edition, NamesThisBuildsPackageKind) {
    const Edition edition = platform::edition();
    EXPECT_TRUE(edition.target == "linux" || edition.target == "windows") << edition.target;
    EXPECT_EQ(edition.arch, "x86_64");
    EXPECT_EQ(edition.bundle_type, NIMBO_TEST_BUNDLE_TYPE);
}

}  // namespace
}  // namespace nimbo::platform
