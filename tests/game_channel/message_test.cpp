#include "game_channel/message.hpp"

#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace nimbo::game_channel {
namespace {

using namespace std::string_literals;

using std::nullopt;

TEST(ParseGameMessage, ReadsObjectsAndFourElementArrays) {
    const std::vector<std::pair<std::string, GameMessage>> cases = {
        {R"({"type":"status"})", {"status", nullopt, nullopt, nullopt}},
        {R"({"type":"status","playerId":17,"text":" x ","startedAt":1700000000000})",
         {"status", 17, " x ", 1700000000000}},
        {R"({"startedAt":null,"text":null,"playerId":null,"type":""})",
         {"", nullopt, nullopt, nullopt}},
        {" \t\r\n{\"type\":\"status\",\"extra\":[1,{\"a\":1,\"a\":2}],\"x\":1.5e3}\n ",
         {"status", nullopt, nullopt, nullopt}},
        {R"({"type":"st\u0061tus","playerId":-9223372036854775808})",
         {"status", INT64_MIN, nullopt, nullopt}},
        {R"({"type":"a","playerId":9223372036854775807,"playerid":"ignored"})",
         {"a", INT64_MAX, nullopt, nullopt}},
        {R"({"type":"a","playerId":-0,"text":""})", {"a", 0, "", nullopt}},
        {R"(["status",17,"у грі",5])", {"status", 17, "у грі", 5}},
        {R"(["status",null,null,null])", {"status", nullopt, nullopt, nullopt}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_game_message(text), expected) << text;
    }
}

TEST(ParseGameMessage, RejectsWhatTheReadingRulesForbid) {
    const std::vector<std::string> cases = {
        "",
        "   ",
        "null",
        "\"status\"",
        "17",
        "{}",
        R"({"playerId":1})",
        R"({"type":null})",
        R"({"type":1})",
        R"({"type":["status"]})",
        R"({"type":"status","type":"status"})",
        R"({"type":"status","extra":1,"extra":2})",
        R"({"type":"status","playerId":1.0})",
        R"({"type":"status","playerId":1.5})",
        R"({"type":"status","playerId":1e3})",
        R"({"type":"status","playerId":"17"})",
        R"({"type":"status","playerId":true})",
        R"({"type":"status","playerId":9223372036854775808})",
        R"({"type":"status","playerId":-9223372036854775809})",
        R"({"type":"status","startedAt":18446744073709551616})",
        R"({"type":"status","startedAt":{}})",
        R"({"type":"status","text":5})",
        R"({"type":"status","text":false})",
        R"({"type":"status","text":["a"]})",
        R"({"type":"status"} {"type":"status"})",
        R"({"type":"status"}x)",
        R"({"type":"status",})",
        "\xEF\xBB\xBF{\"type\":\"status\"}",
        "\f{\"type\":\"status\"}",
        R"({"type":"status","x":1e999})",
        R"({"type":"\ud800"})",
        "{\"type\":\"\xC3\x28\"}",
        R"(["status",1,"a"])",
        R"(["status",1,"a",2,3])",
        R"(["status",1,"a",[2]])",
        R"(["status",{},"a",2])",
        R"([null,1,"a",2])",
        R"(["status",1.5,"a",2])",
        R"([])",
        R"([["status",1,"a",2]])",
        "{\"type\":\"status\" /* note */}",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(parse_game_message(text), nullopt) << text;
    }
}

// Seeded mutations of valid messages: the reader must never crash or read out
// of bounds (the suite runs under the sanitizers), and whatever it accepts
// must be a message that reads back the same from its canonical form.
TEST(ParseGameMessage, SurvivesMutatedInput) {
    const std::vector<std::string> seeds = {
        R"({"type":"status","playerId":17,"text":" на роботі ","startedAt":1700000000000})",
        R"(["status",-5,null,9223372036854775807])",
        R"({"type":"status","extra":{"nested":[1,2,{"a":null}]},"text":"\u00e9\n"})",
        R"({"type":"other","playerId":null})",
    };
    // A literal of std::string type, so that the NUL at its end is kept.
    const std::string alphabet =
        "{}[]\",:0123456789-+.eE \\ntrufalsu\xC3\xA9\xD0\xBF\xF0\x9F\x98\x80\x00"s;
    std::mt19937 random(20260530);
    int accepted = 0;
    for (int iteration = 0; iteration < 20000; ++iteration) {
        std::string text = seeds[random() % seeds.size()];
        const int mutations = 1 + static_cast<int>(random() % 4);
        for (int m = 0; m < mutations; ++m) {
            const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 4) {
                case 0:
                    if (at < text.size()) {
                        text.erase(at, 1 + random() % 3);
                    }
                    break;
                case 1:
                    text.insert(at, 1, alphabet[random() % alphabet.size()]);
                    break;
                case 2:
                    if (at < text.size()) {
                        text[at] = static_cast<char>(random() % 256);
                    }
                    break;
                default:
                    text.insert(at, text.substr(random() % text.size(), random() % 8));
            }
        }
        auto message = parse_game_message(text);
        if (!message) {
            continue;
        }
        ++accepted;
        nlohmann::json canonical = {{"type", message->type}};
        canonical["playerId"] = message->player_id ? nlohmann::json(*message->player_id) : nullptr;
        canonical["text"] = message->text ? nlohmann::json(*message->text) : nullptr;
        canonical["startedAt"] =
            message->started_at ? nlohmann::json(*message->started_at) : nullptr;
        EXPECT_EQ(parse_game_message(canonical.dump()), message) << text;
        (void)base::trim_white_space(message->text.value_or(""));
    }
    EXPECT_GT(accepted, 100);  // the mutations also reach the accepting paths
}

}  // namespace
}  // namespace nimbo::game_channel
