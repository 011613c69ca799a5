#include "updater/signed_version.hpp"

#include <gtest/gtest.h>

namespace nimbo::updater {
namespace {

TEST(CheckSignedVersion, TheTrustedCommentMustNameTheOfferedVersion) {
    struct Case {
        const char* comment;
        const char* version;
        const char* refusal;  // nullptr: vouched for
    };
    const Case cases[] = {
        // As the release tool and the demo service write it.
        {"nimbo-launcher 1.0.12 nimbo-launcher-1.0.12-setup.exe", "1.0.12", nullptr},
        {"nimbo-launcher 1.0.12", "1.0.12", nullptr},
        {"nimbo-launcher v1.0.12", "1.0.12", nullptr},
        {"nimbo-launcher 1.0.12-rc.1+7", "1.0.12-rc.1+7", nullptr},
        {"nimbo-launcher 1.0.11 nimbo-launcher-1.0.11-setup.exe", "1.0.12",
         "the signature is for version 1.0.11, not 1.0.12"},
        {"nimbo-launcher 1.0.12-rc.1", "1.0.12",
         "the signature is for version 1.0.12-rc.1, not 1.0.12"},
        {"nimbo-launcher 1.0.12+7", "1.0.12", "the signature is for version 1.0.12+7, not 1.0.12"},
        {"nimbo-launcher 1.0.12", "1.0.12-rc.1",
         "the signature is for version 1.0.12, not 1.0.12-rc.1"},
        {"timestamp:1780000000\tfile:setup.exe", "1.0.12",
         "the signature names no launcher version"},
        {"nimbo-launcher  1.0.12", "1.0.12", "the signature names no launcher version"},
        {"nimbo-launcher1.0.12", "1.0.12", "the signature names no launcher version"},
        {"other-launcher 1.0.12", "1.0.12", "the signature names no launcher version"},
        {"nimbo-launcher", "1.0.12", "the signature names no launcher version"},
        {"", "1.0.12", "the signature names no launcher version"},
        {"nimbo-launcher 1.0.12", "latest",
         "the update's version \"latest\" is not a semantic version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        const auto checked = check_signed_version(c.comment, c.version);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.refusal);
        }
    }
}

}  // namespace
}  // namespace nimbo::updater
