#pragma once
#include <map>
#include <string>
#include <vector>

#include "webhost/window.hpp"

namespace nimbo::testing {

// A window that records the operations it receives, in order.
class RecordingWindow final : public webhost::Window {
  public:
    std::vector<std::string> calls;
    bool visible = false;
    void show() override { calls.push_back("show"), visible = true; }
    void unminimize() override { calls.push_back("unminimize"); }
    void focus() override { calls.push_back("focus"); }
    void hide() override { calls.push_back("hide"), visible = false; }
    void minimize() override { calls.push_back("minimize"); }
    void close() override { calls.push_back("close"); }
    void center() override { calls.push_back("center"); }
    void start_dragging() override { calls.push_back("drag"); }
    void set_size(int, int) override { calls.push_back("size"); }
    void set_min_size(int, int) override { calls.push_back("min size"); }
    void set_resizable(bool) override { calls.push_back("resizable"); }
    std::optional<webhost::MonitorInfo> current_monitor() override { return std::nullopt; }
};

class FakeApplication final : public webhost::Application {
  public:
    std::map<std::string, RecordingWindow, std::less<>> windows;
    std::vector<int> exit_requests;
    bool accepts_exit = true;
    std::vector<int> hard_exits;

    webhost::Window* window(std::string_view label) override {
        auto it = windows.find(label);
        return it == windows.end() ? nullptr : &it->second;
    }
    bool request_exit(int code) override {
        exit_requests.push_back(code);
        return accepts_exit;
    }
    [[noreturn]] void exit_now(int code) override {
        hard_exits.push_back(code);
        throw HardExit{code};
    }
    struct HardExit {
        int code;
    };
};

}  // namespace nimbo::testing
