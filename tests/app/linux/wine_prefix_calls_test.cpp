#include "app/wine_prefix_calls.hpp"

#include <gtest/gtest.h>

#include <new>
#include <sstream>

#include "launcher/logging.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::WineStore;

// Two prefixes found by discovery and a third folder that is a prefix the
// player may pick in the folder dialog; the choice file lies in the
// launcher's folder. The calls run through the page's table.
struct Calls {
    testing::TempDir dir;
    testing::FakePlatform platform{dir.path()};
    platform::WineSelection selection;
    std::vector<launcher::PrefixCandidate> found = {
        {{dir / "steam", WineStore::steam, "Proton 9.0", {"/p/proton", {"run"}, {}}, true},
         true,
         true,
         false},
        {{dir / "wine", WineStore::home, "wine", {}, false}, false, false, false},
    };
    // What the folder dialog answers.
    std::optional<fs::path> dialog_answer;
    int ran_blocking = 0;
    WinePrefixContext context{platform.system,
                              selection,
                              {[this] {
                                   const auto file = dir.path() / launcher::chosen_prefix_file_name;
                                   return launcher::choose_prefix(
                                       found, launcher::read_chosen_prefix(file),
                                       [this](const fs::path& folder) { return examine(folder); });
                               },
                               [this](const fs::path& folder) { return examine(folder); },
                               dir.path() / launcher::chosen_prefix_file_name},
                              webhost::BlockingCalls(
                                  [this](std::function<void()> body) {
                                      ++ran_blocking;
                                      body();
                                  },
                                  {}),
                              [this](auto chosen) { chosen(dialog_answer); }};
    webhost::PageCalls table;

    Calls() {
        for (const char* name : {"steam", "wine", "picked"}) {
            fs::create_directories(dir / name);
        }
        EXPECT_TRUE(table.add_all(wine_prefix_calls(context)));
    }

    std::optional<launcher::PrefixCandidate> examine(const fs::path& folder) const {
        if (folder != dir / "picked") {
            return std::nullopt;
        }
        return launcher::PrefixCandidate{
            {folder, WineStore::folder, "wine", {}, false}, false, false, false};
    }

    webhost::CallResult call(std::string_view name, const json& args = json::object()) {
        webhost::CallResult answer = std::unexpected("no answer");
        table.dispatch(webhost::CallKind::host_operation, name, args,
                       [&](webhost::CallResult result) { answer = std::move(result); });
        return answer;
    }

    std::vector<std::string> chosen_in(const json& listing) const {
        std::vector<std::string> chosen;
        for (const auto& prefix : listing.at("prefixes")) {
            if (prefix.at("chosen").get<bool>()) {
                chosen.push_back(prefix.at("path").get<std::string>());
            }
        }
        return chosen;
    }
};

TEST(WinePrefixCalls, ListsThePrefixesWithTheChosenOne) {
    Calls calls;
    const auto listing = calls.call("wine.prefixes");
    ASSERT_TRUE(listing);
    EXPECT_EQ(*listing, json::parse(R"({"supported": true, "prefixes": [
        {"path": ")" + (calls.dir / "steam").string() +
                                    R"(", "store": "steam",
         "wine": "/p/proton", "wineName": "Proton 9.0", "game": true, "client": true,
         "chosen": true},
        {"path": ")" + (calls.dir / "wine").string() +
                                    R"(", "store": "wine", "wine": "wine",
         "wineName": "wine", "game": false, "client": false, "chosen": false}]})"));
}

TEST(WinePrefixCalls, ChoosingSavesSelectsAndLogs) {
    Calls calls;
    const auto listing = calls.call("wine.choose", {{"path", (calls.dir / "wine").string()}});
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(calls.chosen_in(*listing), std::vector{(calls.dir / "wine").string()});
    EXPECT_EQ(calls.selection.selected()->path, calls.dir / "wine");
    EXPECT_EQ(launcher::read_chosen_prefix(calls.dir.path() / launcher::chosen_prefix_file_name),
              calls.dir / "wine");
    // The next listing, as at the next start, keeps the choice.
    EXPECT_EQ(calls.chosen_in(*calls.call("wine.prefixes")),
              std::vector{(calls.dir / "wine").string()});
    EXPECT_NE(testing::read_file(calls.dir.path() / launcher::general_log_name)
                  .find("wine prefix: the player chose " + (calls.dir / "wine").string() +
                        " (wine, wine)"),
              std::string::npos);
}

// The page may name only a prefix of the listing: a folder elsewhere, even
// one that is a prefix, comes in only through the dialog the player answers.
TEST(WinePrefixCalls, RefusesWhatIsNotListedAndBadArguments) {
    Calls calls;
    const std::pair<json, std::string> cases[] = {
        {json::object(),
         "invalid args `path` for host operation `wine.choose`: expected a folder path"},
        {{{"path", 7}},
         "invalid args `path` for host operation `wine.choose`: expected a folder path"},
        {{{"path", "relative"}}, "not one of the Wine prefixes found: relative"},
        {{{"path", (calls.dir / "missing").string()}},
         "not one of the Wine prefixes found: " + (calls.dir / "missing").string()},
        {{{"path", (calls.dir / "picked").string()}},
         "not one of the Wine prefixes found: " + (calls.dir / "picked").string()},
    };
    for (const auto& [args, error] : cases) {
        const auto result = calls.call("wine.choose", args);
        ASSERT_FALSE(result) << args;
        EXPECT_EQ(result.error(), error);
    }
    EXPECT_FALSE(fs::exists(calls.dir.path() / launcher::chosen_prefix_file_name));
    EXPECT_EQ(calls.selection.selected(), std::nullopt);
}

TEST(WinePrefixCalls, AFolderFromTheDialogIsChosenAndACancelAnswersNull) {
    Calls calls;
    EXPECT_EQ(calls.call("wine.chooseFolder"), webhost::CallResult(json(nullptr)));
    calls.dialog_answer = calls.dir / "missing";
    EXPECT_EQ(calls.call("wine.chooseFolder"),
              webhost::CallResult(std::unexpect,
                                  "not a Wine prefix: " + (calls.dir / "missing").string()));
    calls.dialog_answer = calls.dir / "picked";
    const auto listing = calls.call("wine.chooseFolder");
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(calls.chosen_in(*listing), std::vector{(calls.dir / "picked").string()});
    EXPECT_EQ(listing->at("prefixes").size(), 3u);
    EXPECT_EQ(calls.ran_blocking, 2);
    EXPECT_EQ(calls.selection.selected()->store, WineStore::folder);
}

// A reader that throws (a huge or hostile file) must not end the process.
TEST(WinePrefixCalls, AListingThatThrowsIsAnsweredAsAFailure) {
    Calls calls;
    calls.context.chooser.find_choice = []() -> launcher::PrefixChoice { throw std::bad_alloc(); };
    for (const auto& [name, args] :
         {std::pair{"wine.prefixes", json::object()}, {"wine.choose", json{{"path", "/x"}}}}) {
        const auto answer = calls.call(name, args);
        ASSERT_FALSE(answer) << name;
        EXPECT_EQ(answer.error().rfind("join error: ", 0), 0u) << answer.error();
    }
}

TEST(WinePrefixCalls, TheSupportListingPrintsOneObjectALine) {
    Calls calls;
    std::ostringstream out;
    EXPECT_EQ(print_wine_prefixes(calls.context.chooser.find_choice(), out), 0);
    EXPECT_EQ(out.str(), R"({"path":")" + (calls.dir / "steam").string() +
                             R"(","store":"steam","wine":"/p/proton","wineName":"Proton 9.0",)"
                             R"("game":true,"client":true,)"
                             R"("chosen":true})"
                             "\n"
                             R"({"path":")" +
                             (calls.dir / "wine").string() +
                             R"(","store":"wine","wine":"wine","wineName":"wine","game":false,)"
                             R"("client":false,)"
                             R"("chosen":false})"
                             "\n");
    EXPECT_TRUE(asks_for_wine_prefixes({"--wine-prefixes"}));
    EXPECT_FALSE(asks_for_wine_prefixes({"--wine-prefix", "-wine-prefixes"}));
}

}  // namespace
}  // namespace nimbo::app
