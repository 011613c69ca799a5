/*
 * Turns a hidden message-only window into a task queue and timer for the thread that creates it.
 * Posting moves a function to the heap and sends its pointer as a window message; the window
 * procedure takes the pointer back, runs the function and frees it. A thread-local pointer leads
 * the message hook to the UiThread whose handler is running, so a message fetched during a handler
 * is recorded as a violation. Creation and destruction belong on the same thread, because Windows
 * lets only the creating thread destroy a window.
 */
#include "ui_thread.hpp"

#include "record.hpp"

namespace nimbo::standin {
namespace {

constexpr UINT task_message = WM_APP + 0x5A;
constexpr const wchar_t* class_name = L"NimboStandinUiThread";
constexpr UINT_PTR poll_timer = 1;
constexpr UINT poll_ms = 100;

// A message hook has no context argument: the one UiThread of this thread.
thread_local UiThread* hooked = nullptr;

}  // namespace

std::shared_ptr<UiThread> UiThread::create(std::shared_ptr<Record> record) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = procedure;
    type.hInstance = module;
    type.lpszClassName = class_name;
    // The class is not unregistered when a UiThread ends, so a later create finds it already there
    // and carries on.
    if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return nullptr;
    }
    HWND window =
        CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<UiThread> made(new UiThread(std::move(record), window, GetCurrentThreadId()));
    // The window holds a plain pointer that owns nothing; the destructor clears it before the
    // object goes away.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made.get()));
    // The first UiThread of a thread takes the hook; one made while it lives keeps a null hook_.
    if (hooked == nullptr) {
        hooked = made.get();
        made->hook_ = SetWindowsHookExW(WH_GETMESSAGE, message_hook, nullptr, made->thread_);
    }
    return made;
}

UiThread::UiThread(std::shared_ptr<Record> record, HWND window, DWORD thread)
    : record_(std::move(record)), window_(window), thread_(thread) {}

UiThread::~UiThread() {
    KillTimer(window_, poll_timer);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    if (hook_ != nullptr) {
        UnhookWindowsHookEx(hook_);
    }
    if (hooked == this) {
        hooked = nullptr;
    }
    // Tasks still queued are freed with the window's last messages.
    MSG message;
    while (PeekMessageW(&message, window_, task_message, task_message, PM_REMOVE)) {
        delete reinterpret_cast<std::function<void()>*>(message.lParam);
    }
    DestroyWindow(window_);
}

void Poster::post(std::function<void()> task) const {
    auto* parcel = new std::function<void()>(std::move(task));
    // Ownership passes to the queue only when the message was queued; otherwise the parcel is
    // still ours to free.
    if (!PostMessageW(window_, task_message, 0, reinterpret_cast<LPARAM>(parcel))) {
        delete parcel;
    }
}

LRESULT CALLBACK UiThread::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == task_message) {
        // Owned before it runs, so the parcel is freed even if the task throws.
        std::unique_ptr<std::function<void()>> task(
            reinterpret_cast<std::function<void()>*>(lparam));
        (*task)();
        return 0;
    }
    if (message == WM_TIMER && wparam == poll_timer) {
        auto* self = reinterpret_cast<UiThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && self->poll_) {
            // A copy: the poll may end this UiThread's last owner.
            const auto poll = self->poll_;
            poll();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Setting the same timer id again replaces the timer, so a second call swaps the function and
// restarts the interval.
void UiThread::poll(std::function<void()> poll) {
    poll_ = std::move(poll);
    SetTimer(window_, poll_timer, poll_ms, nullptr);
}

HRESULT UiThread::refuse_other_thread(const std::string& call) const {
    if (is_current()) {
        return S_OK;
    }
    record_->write("violation", {{"rule", "a call from another thread"}, {"call", call}});
    return RPC_E_WRONG_THREAD;
}

void UiThread::call_handler(const char* what, const std::function<void()>& handler) {
    // Only the outermost handler sets the name and rearms the report; handlers called inside it
    // count as part of it.
    if (handler_depth_ == 0) {
        handler_name_ = what;
        nested_seen_ = false;
    }
    ++handler_depth_;
    handler();
    --handler_depth_;
}

LRESULT CALLBACK UiThread::message_hook(int code, WPARAM wparam, LPARAM lparam) {
    UiThread* self = hooked;
    // Runs as a message is fetched from the queue. With depth above zero, the fetch comes from a
    // loop inside the handler; nested_seen_ limits this to one record per outermost handler.
    if (code >= 0 && self != nullptr && self->handler_depth_ > 0 && !self->nested_seen_) {
        self->nested_seen_ = true;
        self->record_->write("violation", {{"rule", "nested message loop in an event handler"},
                                           {"handler", self->handler_name_}});
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace nimbo::standin
