#include "webhost/operations.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nimbo::webhost {
namespace {

using nlohmann::json;

class RecordingWindow final : public Window {
  public:
    std::vector<std::string> calls;
    void show() override { calls.push_back("show"); }
    void hide() override { calls.push_back("hide"); }
    void unminimize() override { calls.push_back("unminimize"); }
    void focus() override { calls.push_back("focus"); }
    void minimize() override { calls.push_back("minimize"); }
    void close() override { calls.push_back("close"); }
    void center() override { calls.push_back("center"); }
    void start_dragging() override { calls.push_back("drag"); }
    void set_size(int w, int h) override {
        calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void set_min_size(int w, int h) override {
        calls.push_back("min " + std::to_string(w) + "x" + std::to_string(h));
    }
    void set_resizable(bool r) override { calls.push_back(r ? "resizable" : "fixed"); }
    std::optional<MonitorInfo> current_monitor() override { return MonitorInfo{2560, 1440, 2.0}; }
};

struct Fixture {
    RecordingWindow window;
    Window* current = &window;
    std::vector<std::string> opened;
    int shown = 0;
    PageCalls calls;
    Fixture() {
        auto added = calls.add_all(host_operation_calls(
            {.window = [this] { return current; },
             .open_external = [this](const std::string& url) -> std::expected<void, std::string> {
                 opened.push_back(url);
                 return {};
             },
             .restart = [] { return std::string("cannot restart here"); },
             .version = "7.8.9",
             .window_shown = [this] { ++shown; }}));
        EXPECT_TRUE(added.has_value());
    }
    CallResult call(std::string_view name, const json& args = json::object()) {
        CallResult answer = std::unexpected("no answer");
        calls.dispatch(CallKind::host_operation, name, args,
                       [&](CallResult result) { answer = result; });
        return answer;
    }
};

TEST(HostOperations, NamesOutsideTheAllowListAreRefusedAndChangeNothing) {
    Fixture f;
    for (std::string_view name :
         {"window.maximize", "window.toggleMaximize", "window.setPosition", "window.setDecorations",
          "Window.show", "window.show ", "fs.readFile", ""}) {
        auto result = f.call(name);
        ASSERT_FALSE(result.has_value()) << name;
        // Built with +=: GCC 12 at -O3 misreads `"`" + std::string(name)` as an
        // overlapping copy (-Wrestrict).
        std::string quoted = "`";
        quoted += name;
        quoted += "`";
        EXPECT_NE(result.error().find(quoted), std::string::npos) << result.error();
    }
    EXPECT_TRUE(f.window.calls.empty());
    EXPECT_TRUE(f.opened.empty());
}

TEST(HostOperations, WindowActionsReachTheWindow) {
    Fixture f;
    for (std::string_view name : {"window.show", "window.hide", "window.minimize", "window.close",
                                  "window.center", "window.startDragging"}) {
        EXPECT_EQ(f.call(name), CallResult(json(nullptr))) << name;
    }
    EXPECT_EQ(f.call("window.setSize", {{"width", 1280}, {"height", 720.4}}),
              CallResult(json(nullptr)));
    EXPECT_EQ(f.call("window.setMinSize", {{"width", 900}, {"height", 506}}),
              CallResult(json(nullptr)));
    EXPECT_EQ(f.call("window.setResizable", {{"resizable", false}}), CallResult(json(nullptr)));
    EXPECT_EQ(f.window.calls,
              (std::vector<std::string>{"show", "hide", "minimize", "close", "center", "drag",
                                        "size 1280x720", "min 900x506", "fixed"}));
    EXPECT_EQ(f.shown, 1);  // told of the page's show, and of nothing else
    EXPECT_EQ(f.call("window.currentMonitor"),
              CallResult(json{{"width", 2560}, {"height", 1440}, {"scaleFactor", 2.0}}));
}

TEST(HostOperations, BadArgumentsAreRefusedBeforeTheWindowIsTouched) {
    Fixture f;
    const std::vector<std::pair<std::string_view, json>> table = {
        {"window.setSize", json::object()},
        {"window.setSize", {{"width", "800"}, {"height", 600}}},
        {"window.setSize", {{"width", 0}, {"height", 600}}},
        {"window.setMinSize", {{"width", 800}, {"height", -1}}},
        {"window.setResizable", {{"resizable", 1}}},
        {"opener.open", {{"url", "file:///etc/passwd"}}},
        {"opener.open", {{"url", 42}}},
    };
    for (const auto& [name, args] : table) {
        const auto result = f.call(name, args);
        ASSERT_FALSE(result.has_value()) << name << " " << args.dump();
        EXPECT_NE(result.error().find("for host operation `" + std::string(name) + "`"),
                  std::string::npos)
            << result.error();
    }
    EXPECT_TRUE(f.window.calls.empty());
    EXPECT_TRUE(f.opened.empty());
    EXPECT_EQ(f.call("opener.open", {{"url", "https://nimborp.com"}}), CallResult(json(nullptr)));
    EXPECT_EQ(f.opened, std::vector<std::string>{"https://nimborp.com"});
}

TEST(HostOperations, OtherOperationsAnswerTheirOwnWay) {
    Fixture f;
    EXPECT_EQ(f.call("app.version"), CallResult(json("7.8.9")));
    EXPECT_EQ(f.call("process.restart"), CallResult(std::unexpected("cannot restart here")));
    f.current = nullptr;  // no main window: window actions are quietly nothing
    EXPECT_EQ(f.call("window.show"), CallResult(json(nullptr)));
    EXPECT_EQ(f.call("window.currentMonitor"), CallResult(json(nullptr)));
}

}  // namespace
}  // namespace nimbo::webhost
