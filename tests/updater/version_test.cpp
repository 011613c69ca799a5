#include "updater/version.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nimbo::updater {
namespace {

Version parsed(std::string_view text) {
    auto version = parse_version(text);
    EXPECT_TRUE(version) << text;
    return version.value_or(Version{});
}

TEST(ParseVersion, AcceptsSemanticVersionsAndStripsLeadingVs) {
    EXPECT_EQ(parsed("v1.0.12").text(), "1.0.12");
    EXPECT_EQ(parsed("vv2.3.4-rc.1+build.7").text(), "2.3.4-rc.1+build.7");
    EXPECT_EQ(parsed("1.0.0+001").build, std::vector<std::string>{"001"});
}

TEST(ParseVersion, RefusesWhatIsNotASemanticVersion) {
    for (auto text : {"", "v", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0+", "1.0.0-01",
                      "1.0.0-a..b", "1.0.0-a_b", " 1.0.0", "1.0.0 ", "V1.0.0", "1.0.x",
                      "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse_version(text)) << text;
    }
}

TEST(CompareVersions, OrdersByFullPrecedence) {
    // Each is greater than the one before it.
    const std::vector<std::string_view> ascending{
        "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
        "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
        "1.0.0+1",      "1.0.0+2",       "1.0.0+10",         "1.0.0+10.a",
        "1.0.0+b",      "1.0.10",        "1.0.11",           "1.0.12",
        "1.1.0",        "2.0.0"};
    for (std::size_t i = 1; i < ascending.size(); ++i) {
        EXPECT_EQ(compare_versions(parsed(ascending[i - 1]), parsed(ascending[i])),
                  std::strong_ordering::less)
            << ascending[i - 1] << " < " << ascending[i];
        EXPECT_EQ(compare_versions(parsed(ascending[i]), parsed(ascending[i - 1])),
                  std::strong_ordering::greater);
    }
    EXPECT_EQ(compare_versions(parsed("v1.0.11"), parsed("1.0.11")), std::strong_ordering::equal);
}

}  // namespace
}  // namespace nimbo::updater
