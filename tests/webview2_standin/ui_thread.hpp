#pragma once
// The thread that created the environment: every completion and event is
// posted to its message loop and runs there, never inside the call that
// caused it and never on the DevTools connection's thread. Calls from any
// other thread are refused, as the runtime refuses them.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace nimbo::standin {

class Record;

// Posts to the loop of one UiThread from any thread; a plain value, so the
// DevTools thread never holds (and never ends) the UiThread itself. Tasks
// posted after the UiThread is gone are dropped.
class Poster {
  public:
    explicit Poster(HWND window = nullptr) : window_(window) {}
    void post(std::function<void()> task) const;

  private:
    HWND window_;
};

class UiThread {
  public:
    // Made on the thread it stands for; nothing when no window can be made.
    static std::shared_ptr<UiThread> create(std::shared_ptr<Record> record);
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    bool is_current() const { return GetCurrentThreadId() == thread_; }
    // S_OK on this thread; from any other, RPC_E_WRONG_THREAD, as the runtime
    // answers, and the refused call is recorded as a fault of the host: it
    // means the host believed something happened that did not.
    HRESULT refuse_other_thread(const std::string& call) const;

    // Runs `task` from the loop later.
    void post(std::function<void()> task) const { poster().post(std::move(task)); }
    Poster poster() const { return Poster(window_); }

    // Calls `poll` from the loop every tenth of a second while this thread's
    // loop runs, until the UiThread is gone: how the test's requests are seen.
    void poll(std::function<void()> poll);

    // Runs one of the host's handlers, watching that it does not run a
    // message loop of its own (a modal box, a shell call with UI): the
    // runtime forbids that, and such a handler is recorded as a fault.
    void call_handler(const char* what, const std::function<void()>& handler);

  private:
    UiThread(std::shared_ptr<Record> record, HWND window, DWORD thread);
    static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK message_hook(int code, WPARAM wparam, LPARAM lparam);

    std::shared_ptr<Record> record_;
    HWND window_;
    DWORD thread_;
    HHOOK hook_ = nullptr;
    std::function<void()> poll_;
    int handler_depth_ = 0;
    std::string handler_name_;
    bool nested_seen_ = false;
};

}  // namespace nimbo::standin
