/*
 * Tests check_for_update against local HTTP servers that hand out update manifests. They cover
 * which versions count as newer than 1.0.11, what the request looks like, how the entry for a
 * platform is found, and which answers end the check or pass it to the next endpoint. The result
 * has two layers: an error if the check failed, otherwise an optional that is empty when there is
 * nothing newer. Tests have to look at the outer layer before the inner one.
 */
#include "updater/check.hpp"

#include <gtest/gtest.h>

#include "support/paced_http_server.hpp"

namespace nimbo::updater {
namespace {

using nlohmann::json;
using testing::PacedHttpServer;
using testing::PacedRequest;
using testing::PacedResponse;

const platform::Edition windows{"windows", "x86_64", "nsis"};
const platform::Edition linux_edition{"linux", "x86_64", "unknown"};

// The flat form, with url and signature at the top level, which suits either edition; tests erase
// fields to get other forms.
json manifest(std::string version) {
    return {{"version", std::move(version)},
            {"notes", "Виправлення"},
            {"pub_date", "2026-06-01T10:00:00Z"},
            {"url", "https://dl/setup.exe"},
            {"signature", "c2ln"}};
}

// Serves `body` with `status` at /latest.json.
PacedHttpServer serving(int status, std::string body) {
    // Captures by value, because the handler goes on answering after this function's arguments are
    // gone.
    return PacedHttpServer([=](const PacedRequest&) { return PacedResponse{status, body}; });
}

CheckSettings settings_for(const PacedHttpServer& server,
                           const platform::Edition& edition = linux_edition) {
    // The check fills in the placeholder: with version 1.0.11 the server sees
    // /latest.json?v=1.0.11.
    return {{server.url("/latest.json?v={{current_version}}")}, "1.0.11", edition};
}

TEST(CheckForUpdate, OffersOnlyANewerVersion) {
    // Each version is held against 1.0.11. A leading v is ignored. 1.0.12-beta.1 is still above
    // 1.0.11, while 1.0.11-rc.1 comes before it. 1.0.11+7 is offered because build metadata counts
    // here, although Semantic Versioning leaves it out of precedence.
    for (auto [version, offered] : {std::pair{"v1.0.12", true},
                                    {"1.0.11", false},
                                    {"1.0.10", false},
                                    {"1.0.12-beta.1", true},
                                    {"1.0.11-rc.1", false},
                                    {"1.0.11+7", true}}) {
        auto server = serving(200, manifest(version).dump());
        auto result = check_for_update(settings_for(server));
        // The message is built only on failure, so error() is not called on a good result.
        ASSERT_TRUE(result) << version << ": " << result.error();
        EXPECT_EQ(result->has_value(), offered) << version;
    }
}

TEST(CheckForUpdate, DescribesTheUpdateAndSendsTheExpectedRequest) {
    const json document = manifest("v1.0.12");
    auto server = serving(200, document.dump());
    auto result = check_for_update(settings_for(server));
    ASSERT_TRUE(result && *result);
    // The v is gone from "version", but rawJson keeps the manifest as served, with "v1.0.12".
    EXPECT_EQ(update_to_json(**result), json({{"currentVersion", "1.0.11"},
                                              {"version", "1.0.12"},
                                              {"date", "2026-06-01T10:00:00Z"},
                                              {"body", "Виправлення"},
                                              {"rawJson", document}}));
    EXPECT_EQ((*result)->download.url, "https://dl/setup.exe");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/latest.json?v=1.0.11");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("User-Agent"), user_agent("1.0.11"));
    // The header was compared with user_agent() itself, so this ties that function to a fixed
    // text.
    EXPECT_NE(user_agent("1.0.11").find("updater/1.0.11"), std::string::npos);
}

TEST(CheckForUpdate, NeedsAnEntryForThisPlatformWhateverTheVersion) {
    // 1.0.10 is older than the running version, yet Linux still gets an error and not "no update":
    // the missing entry counts before the comparison can end the check. Windows has an entry and
    // gets an empty optional for 1.0.10.
    for (auto version : {"1.0.12", "1.0.10"}) {
        json document = manifest(version);
        // Without the top-level pair, the platforms table is the one place left to find a
        // download.
        document.erase("url");
        document.erase("signature");
        document["platforms"] = {
            {"windows-x86_64", {{"url", "https://dl/w.exe"}, {"signature", "s"}}}};
        auto server = serving(200, document.dump());
        EXPECT_FALSE(check_for_update(settings_for(server, linux_edition))) << version;
        auto on_windows = check_for_update(settings_for(server, windows));
        ASSERT_TRUE(on_windows) << on_windows.error();
        EXPECT_EQ(on_windows->has_value(), std::string(version) == "1.0.12");
    }
}

TEST(CheckForUpdate, EndsAtOnceOn204AndOnANonJsonBody) {
    int second_calls = 0;
    PacedHttpServer second([&](const PacedRequest&) {
        ++second_calls;
        return PacedResponse{200, manifest("1.0.12").dump()};
    });
    // Nesting no manifest needs ends the check as a body that is not JSON does.
    const std::string deep = std::string(10'000, '[') + std::string(10'000, ']');
    // 204 is a good answer that means no update; the other three are errors. None of the four
    // passes the check on to the second endpoint, although that one would offer 1.0.12.
    for (auto [status, body, no_update] : {std::tuple{204, "", true},
                                           {200, "<html>oops</html>", false},
                                           {200, "", false},
                                           {200, deep.c_str(), false}}) {
        auto first = serving(status, body);
        auto result = check_for_update(
            {{first.url("/latest.json"), second.url("/latest.json")}, "1.0.11", linux_edition});
        // The outer layer: whether the check succeeded, not whether an update was found.
        EXPECT_EQ(result.has_value(), no_update) << status << " " << body;
        if (result) {
            EXPECT_FALSE(result->has_value());
        }
    }
    EXPECT_EQ(second_calls, 0);
}

TEST(CheckForUpdate, MovesOnPastFailingEndpointsAndFailsWhenNoneAnswers) {
    json no_signature = manifest("1.0.12");
    no_signature.erase("signature");
    auto not_found = serving(404, "missing");
    // The body is a good manifest, so the status alone makes this endpoint fail.
    auto broken = serving(500, manifest("1.0.12").dump());
    auto invalid = serving(200, no_signature.dump());
    auto good = serving(200, manifest("1.0.12").dump());
    const std::string unreachable = "http://127.0.0.1:1/latest.json";

    // Each bad endpoint is first shown to fail alone; otherwise the run over the whole list would
    // not prove that the check moved past it.
    for (const auto* lone : {&not_found, &broken, &invalid}) {
        EXPECT_FALSE(check_for_update({{lone->url("/latest.json")}, "1.0.11", linux_edition}));
    }
    EXPECT_FALSE(check_for_update({{unreachable}, "1.0.11", linux_edition}));
    // An empty list of endpoints is an error too, not "no update".
    EXPECT_FALSE(check_for_update({{}, "1.0.11", linux_edition}));

    // The good endpoint comes last, so the check must get past four failures of different kinds to
    // reach it.
    auto result = check_for_update(
        {{unreachable, not_found.url("/l"), broken.url("/l"), invalid.url("/l"), good.url("/l")},
         "1.0.11",
         linux_edition});
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->has_value());
}

}  // namespace
}  // namespace nimbo::updater
