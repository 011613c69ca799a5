#pragma once
// The web view's life inside the main window: its environment (tried again
// for a while when a launcher that just ended still holds the profile), its
// controller, the page's scripts, the page's requests and messages, the
// processes that fail, and its close, which waits for the browser to let the
// profile go.
#include <windows.h>

#include <expected>
#include <string>
#include <vector>

#include <WebView2.h>

#include "webhost/engine.hpp"
#include "webhost/webview2/com_handler.hpp"
#include "webhost/webview2/main_window.hpp"
#include "webhost/webview2/runtime_loader.hpp"

namespace nimbo::webhost::webview2 {

class WebView {
  public:
    // `timers` gets the retry timer `retry_timer`, whose WM_TIMER the owner
    // hands to retry(); `post` runs work on the main loop after the current
    // event.
    WebView(EngineEvents& events, HWND timers, UINT_PTR retry_timer,
            std::function<void(std::function<void()>)> post);

    // Loads the WebView2 loader beside the program, which finds the runtime.
    std::expected<void, EngineFailure> load_runtime(const WindowSpec& wanted);
    // Asks for the view in `window`; its page loads once the view is there.
    std::expected<void, EngineFailure> start(MainWindow& window);
    void retry();
    // Loads the page again; a view whose browser is gone is made again first.
    void reload_page();
    void evaluate(const std::string& script);
    // The window is gone, and the view with it.
    void window_gone();
    // Closes the view for good and waits, briefly, for its browser's end.
    void close_browser();

  private:
    HRESULT request_environment();
    bool try_again_later(HRESULT result);
    void fail(HRESULT result, std::string detail);
    void on_environment(ComPtr<ICoreWebView2Environment> environment);
    void on_controller(ComPtr<ICoreWebView2Controller> controller);
    void on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    void browser_gone();
    void configure(ICoreWebView2* view);
    void add_page_scripts(std::vector<std::wstring> scripts, std::size_t next);
    void serve(ICoreWebView2WebResourceRequestedEventArgs* request);
    void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* message);
    void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);

    EngineEvents& events_;
    HWND timers_;
    UINT_PTR retry_timer_;
    std::function<void(std::function<void()>)> post_;
    MainWindow* window_ = nullptr;
    std::optional<WebView2Loader> loader_;
    std::wstring data_folder_;
    int start_attempt_ = 0;
    // From the request of an environment until its view is there or failed.
    bool coming_ = false;
    bool closed_ = false;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2> view_;
};

}  // namespace nimbo::webhost::webview2
