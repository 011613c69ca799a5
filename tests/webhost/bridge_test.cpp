#include "webhost/bridge.hpp"

#include <gtest/gtest.h>

namespace nimbo::webhost {
namespace {

using nlohmann::json;

TEST(BridgeRequest, ParsesCallsAndRejectsMalformedMessages) {
    auto call = parse_bridge_request(
        R"({"id":7,"kind":"invoke","name":"play_rage","args":{"address":null}})");
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->id, 7u);
    EXPECT_EQ(call->kind, BridgeRequest::Kind::invoke);
    EXPECT_EQ(call->name, "play_rage");
    EXPECT_EQ(call->args, (json{{"address", nullptr}}));

    auto bare = parse_bridge_request(R"({"id":1,"kind":"host","name":"window.show"})");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->args, json::object());

    for (std::string_view bad : {"", "[]", "{\"id\":1}", R"({"id":-1,"kind":"host","name":"x"})",
                                 R"({"id":1,"kind":"eval","name":"x"})",
                                 R"({"id":1,"kind":"host","name":5})", "{\"id\":1,"}) {
        EXPECT_FALSE(parse_bridge_request(bad).has_value()) << bad;
    }
}

// The scripts carry the answer as one JS string literal of JSON text, so
// nothing in an answer can break out into code.
TEST(BridgeScripts, AnswersTravelAsOneEscapedStringLiteral) {
    const std::string hostile = "\"); alert(1); (\"\u2028</script>";
    const std::string script = settle_script(3, std::unexpected(hostile));
    const std::string prefix = "window.__nimboSettle(";
    ASSERT_TRUE(script.starts_with(prefix));
    ASSERT_TRUE(script.ends_with(");"));
    const json literal =
        json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
    ASSERT_TRUE(literal.is_string());
    EXPECT_EQ(json::parse(literal.get<std::string>()),
              (json{{"id", 3}, {"ok", false}, {"error", hostile}}));
    for (char c : script) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);  // ASCII only
    }

    const std::string event =
        event_script("updater-download", {{"event", "Progress"}, {"chunkLength", 42}});
    EXPECT_TRUE(event.starts_with("window.__nimboEvent(\""));
}

}  // namespace
}  // namespace nimbo::webhost
