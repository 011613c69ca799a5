#include "stores/key_values.hpp"

#include <gtest/gtest.h>

namespace nimbo::stores {
namespace {

TEST(KeyValues, ReadsSteamsText) {
    const auto parsed = parse_key_values(
        "\xEF\xBB\xBF\"AppState\"\n{\n\t\"appid\"\t\t\"271590\"\n"
        "\t\"name\"\t\t\"Grand \\\"Theft\\\" Auto V\\\\\" // a comment\n"
        "\tbare_key bare-value [$WIN32]\n"
        "\t\"UserConfig\" [$LINUX] { \"language\" \"ukrainian\" }\n"
        "\t\"path\" \"C:\\Games\\x\"\n}\n");
    ASSERT_TRUE(parsed) << parsed.error();
    const KeyValues* state = parsed->find("appstate");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->is_block);
    EXPECT_EQ(*state->value_of("APPID"), "271590");
    EXPECT_EQ(*state->value_of("name"), "Grand \"Theft\" Auto V\\");
    EXPECT_EQ(*state->value_of("bare_key"), "bare-value");
    EXPECT_EQ(*state->value_of("path"), "C:\\Games\\x");
    const KeyValues* language = parsed->find_path({"AppState", "UserConfig", "language"});
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->value, "ukrainian");
    EXPECT_EQ(state->value_of("UserConfig"), nullptr);
    EXPECT_EQ(state->value_of("missing"), nullptr);
}

TEST(KeyValues, RefusesWhatIsNotKeyValuesOrGoesTooDeep) {
    std::string deep;
    for (int i = 0; i < 10000; ++i) {
        deep += "\"k\" { ";
    }
    const std::pair<std::string, std::string> cases[] = {
        {"\"a\" { \"b\" \"c\"", "the text ends inside a block"},
        {"\"a\"", "the text ends after a key"},
        {"}", "a block is closed that was never opened"},
        {"{ }", "a block opens where a key belongs"},
        {"\"a\" }", "a key has no value"},
        {"\"a\" \"b", "a quoted token has no closing quote"},
        {deep, "blocks nest deeper than 64 levels"},
    };
    for (const auto& [text, error] : cases) {
        const auto parsed = parse_key_values(text);
        ASSERT_FALSE(parsed) << text.substr(0, 40);
        EXPECT_EQ(parsed.error(), error);
    }
    EXPECT_FALSE(parse_key_values("\"a\" \"b\" \"c\" \"d\"", {.max_nodes = 1}));
    EXPECT_FALSE(parse_key_values("\"" + std::string(100, 'x') + "\" \"v\"", {.max_token = 64}));
    EXPECT_TRUE(parse_key_values(""));
}

}  // namespace
}  // namespace nimbo::stores
