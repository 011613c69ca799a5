// The stand-in's own rules, driven from a small Windows host under Wine: what
// it promises a host (completions from the loop, scripts only after their
// completion, cancelled navigations, handled new windows, messages from the
// top document only) and what it refuses (other threads, a second browser on
// a live folder, interfaces it does not implement).
#include <windows.h>

#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <WebView2.h>
#include <nlohmann/json.hpp>

#include "devtools.hpp"
#include "support/temp_dir.hpp"
#include "webhost/webview2/com_handler.hpp"
#include "webhost/webview2/environment_options.hpp"

namespace nimbo::standin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nimbo::testing::read_file;
using nimbo::testing::TempDir;
using nimbo::webhost::webview2::ComPtr;
using nimbo::webhost::webview2::make_handler;
using nlohmann::json;

// Widens byte by byte, which is right for ASCII, such as the addresses and scripts used here.
std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Keeps the low byte of each UTF-16 unit, enough for ASCII. A null pointer gives an empty string.
std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != L'\0'; ++text) {
        out += char(*text);
    }
    return out;
}

// Takes over a string returned by a COM getter: copies it, then frees it with CoTaskMemFree, which
// accepts null. The caller must not use the pointer again.
std::string taken(LPWSTR text) {
    std::string out = narrow(text);
    CoTaskMemFree(text);
    return out;
}

// Runs the thread's loop until `done` or a minute has passed.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds patience = 60s) {
    // The condition is tested before the clock and before any message, so one that already holds
    // returns true without dispatching anything. With a condition that is always false this is a
    // timed wait that keeps the loop running, as several tests use it.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The build's Linux paths, as Wine's Z: drive shows them.
std::wstring windows_path(const std::string& path) {
    // "/tmp/x" becomes "Z:\tmp\x". A path without a leading slash keeps its start and only has its
    // slashes turned.
    std::wstring text = path.starts_with('/') ? L"Z:" + wide(path) : wide(path);
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text;
}

class Loader {
  public:
    Loader() : module_(LoadLibraryW(windows_path(NIMBO_STANDIN_DLL).c_str())) {
        // The step through void* avoids GCC's warning about casts between unrelated function
        // types. `create` stays null when the export is not found, which SetUp checks.
        create = reinterpret_cast<decltype(create)>(reinterpret_cast<void*>(
            GetProcAddress(module_, "CreateCoreWebView2EnvironmentWithOptions")));
    }
    decltype(&CreateCoreWebView2EnvironmentWithOptions) create = nullptr;

  private:
    HMODULE module_;
};

// One environment, controller and view on a hidden window, serving `pages`
// under nimbo://app and recording what the host hears.
class StandinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (GetFileAttributesW(windows_path("/usr/lib/chromium/chromium").c_str()) ==
            INVALID_FILE_ATTRIBUTES) {
            GTEST_SKIP() << "Debian's chromium is not installed";
        }
        SetEnvironmentVariableW(L"NIMBO_STANDIN_RECORD",
                                (temp_ / "record.jsonl").wstring().c_str());
        fs::create_directories(requests_);
        SetEnvironmentVariableW(L"NIMBO_STANDIN_REQUESTS", requests_.wstring().c_str());
        SetEnvironmentVariableW(L"NIMBO_STANDIN_OFFLINE_FILE", offline_.wstring().c_str());
        ASSERT_NE(loader_.create, nullptr) << "cannot load " << NIMBO_STANDIN_DLL;
        WNDCLASSW type{};
        type.lpfnWndProc = DefWindowProcW;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"StandinTestParent";
        // The result is not checked, because a later test in the same process finds the class
        // already registered and can still create its window by name.
        RegisterClassW(&type);
        // Created without WS_VISIBLE, so it stays hidden; its client area still gives the view a
        // size.
        parent_ = CreateWindowExW(0, type.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                  nullptr, nullptr, type.hInstance, nullptr);
        ASSERT_NE(parent_, nullptr);
        environment_ = create_environment(folder_);
        ASSERT_TRUE(environment_) << "no environment";
        ASSERT_TRUE(make_view());
    }

    // GoogleTest also runs this after a skipped or failed SetUp, so each object may be missing.
    // The view is closed before its references and its parent window go, and the profile is
    // removed last, once nothing here keeps the browser in use.
    void TearDown() override {
        if (controller_) {
            controller_->Close();
        }
        view_.Reset();
        controller_.Reset();
        environment_.Reset();
        if (parent_ != nullptr) {
            DestroyWindow(parent_);
        }
        remove_profile();
    }

    // Chromium leaves links in its profile (SingletonLock and the like, dangling
    // once it has gone) that Windows' file calls cannot remove under Wine: the
    // folder goes with a Linux rm, waited for by its disappearance.
    void remove_profile() {
        using ToUnix = char*(CDECL*)(LPCWSTR);
        // An export that Wine's kernel32 has and Windows' own does not. Without it there is no
        // Linux path to give to rm, and the folder is left alone.
        const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        char* unix_path = to_unix != nullptr ? to_unix(folder_.wstring().c_str()) : nullptr;
        if (unix_path == nullptr) {
            return;
        }
        std::wstring command = L"rm -rf \"" + wide(unix_path) + L"\"";
        // Wine allocates the name on the process heap, so it is freed there, after `command` has
        // taken its copy.
        HeapFree(GetProcessHeap(), 0, unix_path);
        // Again while the browser is still writing its last files on its way
        // out: gone means gone for half a second.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (!fs::exists(folder_)) {
                pump_until([] { return false; }, 500ms);
                if (!fs::exists(folder_)) {
                    break;
                }
            }
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION started{};
            // CreateProcessW may write into its command line, so it gets the string's own buffer
            // and not a constant.
            if (CreateProcessW(L"Z:\\bin\\rm", command.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
                // Closing the handles does not stop rm. Its success is judged by the folder's
                // disappearance, not by its exit code.
                CloseHandle(started.hProcess);
                CloseHandle(started.hThread);
            }
            // Gives this rm a second before the next attempt starts another, while messages are
            // still handled.
            pump_until([&] { return !fs::exists(folder_); }, 1s);
        }
    }

    ComPtr<ICoreWebView2Environment> create_environment(
        const fs::path& folder, HRESULT* outcome = nullptr,
        ICoreWebView2EnvironmentOptions* options = nullptr) {
        // The handler writes to these locals by reference, so the function has to stay here and
        // run the loop until the completion has come.
        ComPtr<ICoreWebView2Environment> made;
        std::optional<HRESULT> result;
        const HRESULT started =
            loader_.create(nullptr, folder.wstring().c_str(), options,
                           make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                               IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                               [&](HRESULT code, ICoreWebView2Environment* environment) {
                                   result = code;
                                   // The argument is lent for the length of the callback; storing
                                   // it in the ComPtr is what lets it be used afterwards.
                                   made = environment;
                                   return S_OK;
                               })
                               .Get());
        // The call is expected to succeed even where the environment is refused. The refusal
        // arrives later as the completion's code, which `outcome` passes on.
        EXPECT_EQ(started, S_OK);
        EXPECT_TRUE(pump_until([&] { return result.has_value(); }));
        if (outcome != nullptr) {
            *outcome = result.value_or(E_FAIL);
        }
        return made;
    }

    // A controller of `environment` on the parent window, or nothing.
    ComPtr<ICoreWebView2Controller> make_controller(ICoreWebView2Environment* environment) {
        // Unlike make_view, this registers no handlers and leaves the fixture's own controller
        // alone, so a test can hold a second one beside it. A failed completion leaves the result
        // null.
        ComPtr<ICoreWebView2Controller> made;
        bool done = false;
        environment->CreateCoreWebView2Controller(
            parent_, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                         IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                         [&](HRESULT, ICoreWebView2Controller* controller) {
                             made = controller;
                             done = true;
                             return S_OK;
                         })
                         .Get());
        pump_until([&] { return done; });
        return made;
    }

    // Waits for the environment's BrowserProcessExited; the flag it sets.
    std::shared_ptr<bool> watch_exit(ICoreWebView2Environment* environment) {
        // Shared with the handler, which stays registered after this function has returned. The
        // lambda holds its own copy, so the flag lives as long as either side needs it.
        auto exited = std::make_shared<bool>(false);
        ComPtr<ICoreWebView2Environment5> watched;
        // The exit event was added in version 5 of the interface, so the plain environment pointer
        // has to be asked for that version first.
        EXPECT_EQ(environment->QueryInterface(IID_ICoreWebView2Environment5,
                                              reinterpret_cast<void**>(watched.GetAddressOf())),
                  S_OK);
        EventRegistrationToken token{};
        watched->add_BrowserProcessExited(
            make_handler<ICoreWebView2BrowserProcessExitedEventHandler>(
                IID_ICoreWebView2BrowserProcessExitedEventHandler,
                [exited](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
                    *exited = true;
                    return S_OK;
                })
                .Get(),
            &token);
        return exited;
    }

    // Asks the stand-in, as a test does, through its requests folder.
    void request(const std::string& name, const std::string& content = "") {
        // Written under a .part name and renamed when complete, so that a reader looking for
        // `name` cannot find a half-written request. The temporary stream closes the file at the
        // end of this statement, before the rename.
        std::ofstream(requests_ / (name + ".part")) << content;
        fs::rename(requests_ / (name + ".part"), requests_ / name);
        // The file's disappearance shows that the request was taken, not that its effect has been
        // seen; callers wait for that separately.
        EXPECT_TRUE(pump_until([&] { return !fs::exists(requests_ / name); }, 20s)) << name;
    }

    // Makes the fixture's controller and view and installs the two handlers that the tests rely
    // on: one serves `pages_`, the other notes and sometimes cancels navigations. Returns false
    // when no controller came.
    bool make_view() {
        bool done = false;
        environment_->CreateCoreWebView2Controller(
            parent_, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                         IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                         [&](HRESULT, ICoreWebView2Controller* controller) {
                             controller_ = controller;
                             done = true;
                             return S_OK;
                         })
                         .Get());
        if (!pump_until([&] { return done; }) || !controller_) {
            return false;
        }
        controller_->get_CoreWebView2(view_.GetAddressOf());
        // WebResourceRequested is raised only for addresses that match a filter, so without this
        // line serve() would not be asked for any page.
        view_->AddWebResourceRequestedFilter(L"nimbo://app/*",
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        EventRegistrationToken token{};
        view_->add_WebResourceRequested(
            make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                IID_ICoreWebView2WebResourceRequestedEventHandler,
                [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    serve(args);
                    return S_OK;
                })
                .Get(),
            &token);
        // Stays registered for the whole test. A test that adds its own NavigationStarting handler
        // gets it beside this one, and cancelling by address still works.
        view_->add_NavigationStarting(
            make_handler<ICoreWebView2NavigationStartingEventHandler>(
                IID_ICoreWebView2NavigationStartingEventHandler,
                [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    LPWSTR uri = nullptr;
                    args->get_Uri(&uri);
                    const std::string address = taken(uri);
                    // Noted before the decision below, so cancelled navigations are in the list as
                    // well.
                    navigations_.push_back(address);
                    if (address.find("blocked") != std::string::npos) {
                        args->put_Cancel(TRUE);
                    }
                    return S_OK;
                })
                .Get(),
            &token);
        return true;
    }

    // Answers from `pages_` by full address. An address that is not in the map gets status 404 and
    // a short body, which is how a test produces an HTTP error.
    void serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        LPWSTR uri = nullptr;
        args->get_Request(request.GetAddressOf());
        request->get_Uri(&uri);
        const std::string address = taken(uri);
        served_.push_back(address);
        const auto page = pages_.find(address);
        const std::string body = page != pages_.end() ? page->second : "not here";
        ComPtr<IStream> stream;
        // SHCreateMemStream copies the bytes, so `body` may go out of scope. It returns a
        // reference that is already counted; Attach takes that one over, where an ordinary
        // assignment would add another and leak the stream.
        stream.Attach(
            SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), UINT(body.size())));
        ComPtr<ICoreWebView2WebResourceResponse> response;
        // Responses are made by the environment, so `environment_` must still be set whenever a
        // page is served.
        environment_->CreateWebResourceResponse(stream.Get(), page != pages_.end() ? 200 : 404,
                                                page != pages_.end() ? L"OK" : L"Not Found",
                                                L"Content-Type: text/html; charset=utf-8",
                                                response.GetAddressOf());
        args->put_Response(response.Get());
    }

    // The JSON result of `script` in the top document.
    std::string run(const std::string& script) {
        // The result is JSON, so a string keeps its quotes: run("window.marker") gives "\"added\""
        // and run("1 + 1") gives "2". The loop runs while this waits, so other events may reach
        // their handlers before it returns.
        std::optional<std::string> result;
        view_->ExecuteScript(wide(script).c_str(),
                             make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                 IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                 [&](HRESULT, LPCWSTR json_text) {
                                     result = narrow(json_text);
                                     return S_OK;
                                 })
                                 .Get());
        EXPECT_TRUE(pump_until([&] { return result.has_value(); })) << script;
        return result.value_or("");
    }

    // Navigates and waits until the document at `address` has loaded.
    void open(const std::string& address) {
        // A failed ASSERT leaves this function alone and not the test that called it, which goes
        // on with its next line.
        ASSERT_EQ(view_->Navigate(wide(address).c_str()), S_OK);
        wait_for_page(address);
    }

    void wait_for_page(const std::string& address) {
        EXPECT_TRUE(pump_until([&] {
            LPWSTR source = nullptr;
            view_->get_Source(&source);
            // The address by itself does not show that loading has finished, so the document's
            // state is asked for too. The script runs only once the address matches, and run()
            // then pumps the loop from within this pump.
            return taken(source) == address && run("document.readyState") == "\"complete\"";
        })) << "never at "
            << address;
    }

    // The browser's page targets now, through a DevTools connection of the test's own.
    int open_pages() const {
        // Chromium writes its DevTools port on the first line of this file and the WebSocket path
        // on the second; >> skips the line break between them. The function returns -1 when the
        // file or the connection fails, which no count of pages can equal.
        std::ifstream active(folder_ / "EBWebView" / "DevToolsActivePort");
        unsigned port = 0;
        std::string path;
        if (!(active >> port >> path)) {
            return -1;
        }
        // Events and the closing notice are of no interest here: a null std::function is empty,
        // and the connection checks for that before calling. The connection ends with `devtools`
        // when this function returns.
        auto devtools = DevTools::connect(std::uint16_t(port), path, nullptr, nullptr);
        if (!devtools) {
            return -1;
        }
        const auto targets = (*devtools)->call_and_wait("Target.getTargets", json::object());
        int pages = 0;
        // A failed call leaves an empty array to loop over, and so a count of 0. The conditional
        // yields a value of its own, which the loop keeps alive until it ends.
        for (const json& target : targets ? (*targets)["targetInfos"] : json::array()) {
            if (target.value("type", std::string()) == "page") {
                ++pages;
            }
        }
        return pages;
    }

    // Reads and parses the whole file again on each call, so a condition passed to pump_until sees
    // lines written since its last look.
    std::vector<json> records() const {
        std::vector<json> lines;
        const std::string text = read_file(temp_ / "record.jsonl");
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            // When no newline follows, `end` is npos and the length runs past the text, so substr
            // takes what is left. The next line then moves `start` to the end and the loop stops.
            lines.push_back(json::parse(text.substr(start, end - start)));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    // Keeps the order of the file, so tests may compare the first entry or the whole sequence. An
    // event that was not recorded gives an empty list.
    std::vector<json> records_of(const std::string& event) const {
        std::vector<json> found;
        for (const json& line : records()) {
            if (line["event"] == event) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Must stay the first member: the paths below are built from it, and as the last one destroyed
    // it outlives the COM pointers that follow.
    TempDir temp_;
    fs::path folder_ = temp_ / "profile";
    fs::path requests_ = temp_ / "requests";
    fs::path offline_ = temp_ / "offline";
    Loader loader_;
    HWND parent_ = nullptr;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    std::map<std::string, std::string> pages_{
        {"nimbo://app/a.html", "<!doctype html><title>a</title><p>a</p>"},
        {"nimbo://app/b.html", "<!doctype html><title>b</title><p>b</p>"},
        {"nimbo://app/frame.html", "<!doctype html><iframe src='inner.html'></iframe>"},
        {"nimbo://app/inner.html",
         "<!doctype html><script>chrome.webview.postMessage('from the frame')</script>"},
    };
    // Each top-level address the host was told of, in order, until a test clears the list.
    std::vector<std::string> navigations_;
    // Each address that serve() was asked for, including those answered with 404.
    std::vector<std::string> served_;
};

// Two documents tell the cases apart: a.html is asked for before the script's completion has run
// and must lack the marker, while b.html is opened afterwards and must have it.
TEST_F(StandinTest, AScriptAppliesOnlyToDocumentsCreatedAfterItsCompletion) {
    bool completed = false;
    ASSERT_EQ(view_->AddScriptToExecuteOnDocumentCreated(
                  L"window.marker = 'added'",
                  make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                      [&](HRESULT result, LPCWSTR id) {
                          EXPECT_EQ(result, S_OK);
                          EXPECT_FALSE(narrow(id).empty());
                          completed = true;
                          return S_OK;
                      })
                      .Get()),
              S_OK);
    // Asked for before the completion ran: the first document goes without it.
    ASSERT_EQ(view_->Navigate(L"nimbo://app/a.html"), S_OK);
    // No message has been dispatched since the script was added, so a completion by now could only
    // have run inside one of the two calls above.
    EXPECT_FALSE(completed) << "a completion ran inside the call that caused it";
    wait_for_page("nimbo://app/a.html");
    EXPECT_TRUE(completed);
    // typeof gives a string even for a missing variable, so the script has a result to compare in
    // either case.
    EXPECT_EQ(run("typeof window.marker"), "\"undefined\"");

    open("nimbo://app/b.html");
    EXPECT_EQ(run("window.marker"), "\"added\"");
}

TEST_F(StandinTest, CompletionsAndEventsComeFromTheCreatingThreadsLoop) {
    const DWORD creator = GetCurrentThreadId();
    // Zero means that the handler has not run yet; Windows gives no thread that id.
    DWORD ran_on = 0;
    bool returned = false;
    bool ran_before_return = false;
    view_->ExecuteScript(L"1 + 1", make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                       IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                       [&](HRESULT, LPCWSTR) {
                                           ran_on = GetCurrentThreadId();
                                           // `returned` is still false while ExecuteScript is on
                                           // the stack, so a completion called straight from it
                                           // would set this to true.
                                           ran_before_return = !returned;
                                           return S_OK;
                                       })
                                       .Get());
    returned = true;
    ASSERT_TRUE(pump_until([&] { return ran_on != 0; }));
    EXPECT_EQ(ran_on, creator);
    EXPECT_FALSE(ran_before_return);
}

// Refused, and each refusal recorded as the host's fault: the host believed
// the call had happened (a Close from a worker left the browser running).
TEST_F(StandinTest, CallsFromAnotherThreadAreRefusedAndRecorded) {
    // Everything the worker needs is fetched or made on the creating thread first, so that the
    // only calls from the wrong thread are the ones under test.
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(view_->get_Settings(settings.GetAddressOf()), S_OK);
    ComPtr<ICoreWebView2Environment5> watched;
    ASSERT_EQ(environment_->QueryInterface(IID_ICoreWebView2Environment5,
                                           reinterpret_cast<void**>(watched.GetAddressOf())),
              S_OK);
    const auto exit_handler = make_handler<ICoreWebView2BrowserProcessExitedEventHandler>(
        IID_ICoreWebView2BrowserProcessExitedEventHandler,
        [](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
            return S_OK;
        });
    std::map<std::string, HRESULT> answers;
    // The creating thread waits in join and handles no messages, so each refusal has to be
    // answered on the worker itself; an implementation that handed the call over to the UI thread
    // would hang here.
    std::thread([&] {
        EventRegistrationToken token{};
        answers["ICoreWebView2.Navigate"] = view_->Navigate(L"nimbo://app/a.html");
        answers["ICoreWebView2.ExecuteScript"] = view_->ExecuteScript(L"1", nullptr);
        answers["ICoreWebView2.remove_ProcessFailed"] = view_->remove_ProcessFailed(token);
        answers["ICoreWebView2Controller.put_IsVisible"] = controller_->put_IsVisible(FALSE);
        answers["ICoreWebView2Controller.Close"] = controller_->Close();
        answers["ICoreWebView2Settings.put_IsStatusBarEnabled"] =
            settings->put_IsStatusBarEnabled(FALSE);
        ComPtr<ICoreWebView2WebResourceResponse> response;
        answers["ICoreWebView2Environment.CreateWebResourceResponse"] =
            environment_->CreateWebResourceResponse(nullptr, 200, L"OK", L"",
                                                    response.GetAddressOf());
        answers["ICoreWebView2Environment.add_BrowserProcessExited"] =
            watched->add_BrowserProcessExited(exit_handler.Get(), &token);
        answers["ICoreWebView2Environment.remove_BrowserProcessExited"] =
            watched->remove_BrowserProcessExited(token);
    }).join();
    std::vector<std::string> recorded;
    for (const json& violation : records_of("violation")) {
        EXPECT_EQ(violation["rule"], "a call from another thread");
        recorded.push_back(violation.value("call", std::string()));
    }
    for (const auto& [call, answer] : answers) {
        // Both halves matter: the host gets an error code it can act on, and the test gets a
        // record even if the host ignores that code.
        EXPECT_EQ(answer, RPC_E_WRONG_THREAD) << call;
        EXPECT_NE(std::find(recorded.begin(), recorded.end(), call), recorded.end())
            << call << " was refused without a record";
    }
    // The refused Close closed nothing.
    open("nimbo://app/a.html");
}

// Top-level navigations the page starts, as the host hears them, and where
// the view ends up: the handler cancels every address containing "blocked".
TEST_F(StandinTest, NavigationStartingSeesTopLevelNavigationsAndCancelHolds) {
    // `heard` is the address the host must be told of, `stays_at` the page shown in the end. The
    // two differ where the navigation is cancelled.
    struct Case {
        std::string script;
        std::string heard;
        std::string stays_at;
    };
    // The first pair shows that a relative and an absolute address reach the host in the same
    // form. The others stay on a.html: two because their address contains "blocked", the last
    // because a mailto link loads no document.
    const std::vector<Case> cases{
        {"location.href = 'b.html'", "nimbo://app/b.html", "nimbo://app/b.html"},
        {"location.href = 'nimbo://app/b.html'", "nimbo://app/b.html", "nimbo://app/b.html"},
        {"location.href = 'https://blocked.invalid/page'", "https://blocked.invalid/page",
         "nimbo://app/a.html"},
        {"location.href = 'blocked.html'", "nimbo://app/blocked.html", "nimbo://app/a.html"},
        {"document.body.insertAdjacentHTML('beforeend', \"<a id=l "
         "href='mailto:x@nimborp.invalid'>m</a>\");"
         " document.getElementById('l').click()",
         "mailto:x@nimborp.invalid", "nimbo://app/a.html"},
    };
    for (const Case& c : cases) {
        open("nimbo://app/a.html");
        // open() itself raised a navigation to a.html; clearing it leaves what the script causes.
        navigations_.clear();
        run(c.script);
        // Looks for the address anywhere in the list, so another navigation heard beside it does
        // not fail the case.
        EXPECT_TRUE(pump_until(
            [&] {
                return std::find(navigations_.begin(), navigations_.end(), c.heard) !=
                       navigations_.end();
            },
            20s))
            << c.script;
        wait_for_page(c.stays_at);
        // The mapped origin never reaches the host.
        for (const std::string& heard : navigations_) {
            EXPECT_EQ(heard.find("standin"), std::string::npos) << heard;
        }
    }
    // Checked once after the loop, over all requests of the test. rfind with position 0 can match
    // only at the start, so a result of 0 means that the address begins with the prefix.
    for (const std::string& address : served_) {
        EXPECT_EQ(address.rfind("nimbo://app/", 0), 0u) << address;
    }
}

// The page's ways of opening a window, each handled by the host: it hears
// the address, and no window of the page survives.
TEST_F(StandinTest, AHandledNewWindowDoesNotSurvive) {
    // Collects the address of each request for a new window. The handler outlives one pass of the
    // loop below, so this is declared outside it and cleared for each case.
    std::vector<std::string> asked;
    EventRegistrationToken token{};
    view_->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                asked.push_back(taken(uri));
                // Tells the view that the host deals with the address itself, so no window of the
                // page should remain.
                args->put_Handled(TRUE);
                return S_OK;
            })
            .Get(),
        &token);
    struct Case {
        std::string script;
        std::string uri;
    };
    const std::vector<Case> cases{
        {"window.open('b.html')", "nimbo://app/b.html"},
        {"document.body.insertAdjacentHTML('beforeend',"
         " \"<a id=n target=_blank href='https://nimborp.invalid/shop'>s</a>\");"
         " document.getElementById('n').click()",
         "https://nimborp.invalid/shop"},
    };
    for (const Case& c : cases) {
        open("nimbo://app/a.html");
        // Counted after the page has loaded and before its script runs, so it is the number to
        // return to once the popup has gone.
        const int pages_before = open_pages();
        // A count of -1 or 0 means that the browser could not be asked, and two failed counts
        // would compare as equal further down.
        ASSERT_GT(pages_before, 0);
        // The record keeps the popups of earlier cases, so a rise in the number is awaited and not
        // merely a first entry.
        const std::size_t popups_before = records_of("popup_opened").size();
        asked.clear();
        run(c.script);
        ASSERT_TRUE(pump_until([&] { return !asked.empty(); }, 20s)) << c.script;
        // The whole list is compared, so a second request for the same click would fail the test
        // as well.
        EXPECT_EQ(asked, std::vector{c.uri});
        // The popup was opened by the page, then closed for the host.
        EXPECT_TRUE(
            pump_until([&] { return records_of("popup_opened").size() > popups_before; }, 20s))
            << c.script;
        // Waiting for popup_opened first matters: before the popup exists, the number of pages is
        // already the expected one and this check would prove nothing.
        EXPECT_TRUE(pump_until([&] { return open_pages() == pages_before; }, 20s)) << c.script;
    }
}

TEST_F(StandinTest, MessagesComeFromTheTopDocumentWithTheirSource) {
    struct Heard {
        std::string source;
        std::string json;
        // Stays empty when the message was not a string.
        std::optional<std::string> text;
    };
    std::vector<Heard> heard;
    EventRegistrationToken token{};
    view_->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                LPWSTR source = nullptr;
                LPWSTR json_text = nullptr;
                LPWSTR text = nullptr;
                args->get_Source(&source);
                args->get_WebMessageAsJson(&json_text);
                Heard one{taken(source), taken(json_text), std::nullopt};
                // Succeeds for 'hello' and fails for {a: 1}. The string is taken over only on
                // success, as a failed call has returned none to free.
                if (SUCCEEDED(args->TryGetWebMessageAsString(&text))) {
                    one.text = taken(text);
                }
                heard.push_back(one);
                return S_OK;
            })
            .Get(),
        &token);
    // Opened after the handler has been added, because the inner frame posts its message while
    // loading.
    open("nimbo://app/frame.html");
    // The frame's own message was sent, and went no further.
    ASSERT_TRUE(pump_until([&] { return !records_of("frame_message_dropped").empty(); }, 20s));
    // One string and one object, sent in this order; the checks below rely on messages arriving in
    // the order they were posted.
    run("chrome.webview.postMessage('hello'); chrome.webview.postMessage({a: 1})");
    ASSERT_TRUE(pump_until([&] { return heard.size() >= 2; }, 20s));
    // The frame's message was recorded as dropped before these two were sent. Had it also been
    // passed on, the list would hold three.
    ASSERT_EQ(heard.size(), 2u) << "a frame's message reached the view's event";
    EXPECT_EQ(heard[0].source, "nimbo://app/frame.html");
    EXPECT_EQ(heard[0].text, "hello");
    EXPECT_EQ(heard[1].json, "{\"a\":1}");
    EXPECT_EQ(heard[1].text, std::nullopt);
}

// The handler pumps messages for 100 ms, as a modal dialog would, and the record must name the
// event whose handler did so.
TEST_F(StandinTest, AHandlerThatRunsAMessageLoopIsRecorded) {
    EventRegistrationToken token{};
    view_->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) {
                // What a modal box does inside the handler.
                pump_until([] { return false; }, 100ms);
                return S_OK;
            })
            .Get(),
        &token);
    open("nimbo://app/a.html");
    run("chrome.webview.postMessage('x')");
    ASSERT_TRUE(pump_until([&] { return !records_of("violation").empty(); }, 20s));
    // The first violation is the one checked, so a call from a wrong thread or another fault
    // recorded earlier in the test would show up here.
    EXPECT_EQ(records_of("violation").front()["handler"], "WebMessageReceived");
}

// One browser per user data folder: a second environment with the same
// options shares it, one with other options cannot be made while it runs, and
// the browser ends once the last view of either is closed.
TEST_F(StandinTest, EnvironmentsShareTheFoldersBrowserOnlyWithTheSameOptions) {
    // The fixture's environment was created with no options object, so setting a language makes
    // the two sets of options differ.
    auto other_options = webhost::webview2::application_environment_options();
    other_options->put_Language(L"en-US");
    HRESULT refused = S_OK;
    // A refusal means both an error code and no environment, so the returned pointer is checked
    // along with the code.
    EXPECT_FALSE(create_environment(folder_, &refused, other_options.Get()));
    EXPECT_EQ(refused, HRESULT_FROM_WIN32(ERROR_INVALID_STATE));

    // Starts as a failure, so the assertion cannot pass on a value that was not written.
    HRESULT shared = E_FAIL;
    ComPtr<ICoreWebView2Environment> second = create_environment(folder_, &shared);
    ASSERT_EQ(shared, S_OK);
    ASSERT_TRUE(second);
    const auto browsers = records_of("browser");
    // One record for the fixture's environment and one for the second; the refused one in between
    // must not have connected to a browser. The equal ports show that both use the same process.
    ASSERT_EQ(browsers.size(), 2u);
    EXPECT_EQ(browsers[0]["port"], browsers[1]["port"]);
    EXPECT_EQ(browsers[1]["shared"], true);
    // The second environment needs a view of its own, or closing the fixture's would leave the
    // browser with none.
    ComPtr<ICoreWebView2Controller> second_controller = make_controller(second.Get());
    ASSERT_TRUE(second_controller);

    // Both watches are set before anything is closed, so an exit that comes too early is caught by
    // the checks in the middle of the test.
    const auto first_exited = watch_exit(environment_.Get());
    const auto second_exited = watch_exit(second.Get());
    // The first environment's view goes: the second's keeps the browser.
    controller_->Close();
    view_.Reset();
    controller_.Reset();
    ASSERT_TRUE(pump_until([&] { return !records_of("browser_kept").empty(); }, 20s));
    ComPtr<ICoreWebView2> second_view;
    second_controller->get_CoreWebView2(second_view.GetAddressOf());
    EXPECT_EQ(second_view->Navigate(L"nimbo://app/a.html"), S_OK);
    EXPECT_FALSE(*first_exited);
    EXPECT_FALSE(*second_exited);

    // Its last view gone, the browser ends for both, as asked.
    second_controller->Close();
    // The exit is one event of the browser, but each environment has its own link to it, so both
    // have to be told.
    ASSERT_TRUE(pump_until([&] { return *first_exited && *second_exited; }, 30s));
    EXPECT_TRUE(records_of("browser_exited").empty()) << "an exit taken for a crash";
    // Every reference to the old environments is dropped before a new one is asked for, so the
    // folder starts again without them.
    second_view.Reset();
    second_controller.Reset();
    second.Reset();
    environment_.Reset();
    // The folder is free again, for any options.
    HRESULT again = E_FAIL;
    // The options refused at the start are accepted now, which shows that the refusal came from
    // the running browser and not from the options. The result goes back into the fixture, so
    // TearDown releases it.
    environment_ = create_environment(folder_, &again, other_options.Get());
    EXPECT_EQ(again, S_OK);
    EXPECT_TRUE(environment_);
}

TEST_F(StandinTest, OnlyTheImplementedVersionsAnswer) {
    struct Case {
        // Plain pointers without a reference: the objects belong to the fixture and to `settings`,
        // which outlive the table.
        IUnknown* object;
        const IID* iid;
        const char* name;
        bool answers;
    };
    ComPtr<ICoreWebView2Settings> settings;
    view_->get_Settings(settings.GetAddressOf());
    // Where a pair of neighbours is listed, such as ICoreWebView2_19 and ICoreWebView2_20, it
    // marks the edge: the lower version answers and the next must give E_NOINTERFACE. A host tells
    // by this which features it may use.
    const std::vector<Case> cases{
        {controller_.Get(), &IID_ICoreWebView2Controller2, "Controller2", true},
        {controller_.Get(), &IID_ICoreWebView2Controller3, "Controller3", false},
        {view_.Get(), &IID_ICoreWebView2, "ICoreWebView2", true},
        {view_.Get(), &IID_ICoreWebView2_2, "ICoreWebView2_2", true},
        {view_.Get(), &IID_ICoreWebView2_19, "ICoreWebView2_19", true},
        {view_.Get(), &IID_ICoreWebView2_20, "ICoreWebView2_20", false},
        {settings.Get(), &IID_ICoreWebView2Settings3, "Settings3", true},
        {settings.Get(), &IID_ICoreWebView2Settings6, "Settings6", true},
        {settings.Get(), &IID_ICoreWebView2Settings7, "Settings7", false},
        {environment_.Get(), &IID_ICoreWebView2Environment2, "Environment2", true},
        {environment_.Get(), &IID_ICoreWebView2Environment5, "Environment5", true},
        {environment_.Get(), &IID_ICoreWebView2Environment6, "Environment6", false},
    };
    for (const Case& c : cases) {
        // New on each pass, so the reference gained by a successful query is released before the
        // next one.
        ComPtr<IUnknown> answer;
        const HRESULT asked =
            c.object->QueryInterface(*c.iid, reinterpret_cast<void**>(answer.GetAddressOf()));
        EXPECT_EQ(asked, c.answers ? S_OK : E_NOINTERFACE) << c.name;
    }
}

// A crash of the page's renderer or of the whole browser, caused through a
// DevTools connection of the test's own, reaches the host as ProcessFailed.
TEST_F(StandinTest, ProcessFailuresAreRaisedWithTheirKind) {
    // `whole_browser` picks how the crash is caused, `kind` what the host must hear.
    struct Case {
        const char* name;
        bool whole_browser;
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    };
    // The renderer comes first because the view can be used again after it. Once the browser has
    // been killed nothing is left to test, so that case has to stay last.
    for (const Case& c :
         {Case{"renderer", false, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
          Case{"browser", true, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED}}) {
        std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failures;
        EventRegistrationToken token{};
        view_->add_ProcessFailed(
            make_handler<ICoreWebView2ProcessFailedEventHandler>(
                IID_ICoreWebView2ProcessFailedEventHandler,
                [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                    args->get_ProcessFailedKind(&kind);
                    failures.push_back(kind);
                    return S_OK;
                })
                .Get(),
            &token);
        open("nimbo://app/a.html");

        // Read again for each case, and after the page has loaded, when the browser is certain to
        // be running.
        std::ifstream active(folder_ / "EBWebView" / "DevToolsActivePort");
        unsigned port = 0;
        std::string path;
        ASSERT_TRUE(active >> port >> path) << c.name;
        auto devtools = DevTools::connect(std::uint16_t(port), path, nullptr, nullptr);
        ASSERT_TRUE(devtools) << devtools.error();
        // The browser case kills a process from outside, while the renderer case asks the page to
        // crash over DevTools.
        if (c.whole_browser) {
            // Killed as a crash kills it: no answer, no goodbye.
            const auto processes =
                (*devtools)->call_and_wait("SystemInfo.getProcessInfo", json::object());
            ASSERT_TRUE(processes) << processes.error();
            long long pid = 0;
            // The answer lists the renderer and helper processes too. Only the one of type
            // "browser" takes the whole browser down.
            for (const json& process : (*processes)["processInfo"]) {
                if (process.value("type", std::string()) == "browser") {
                    pid = process.value("id", 0LL);
                }
            }
            // Zero means that no browser process was listed. It must not reach the command below,
            // where kill takes 0 as its own process group.
            ASSERT_NE(pid, 0);
            std::wstring command = L"kill -9 " + std::to_wstring(pid);
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION started{};
            // Runs Linux's kill, because the id that Chromium reports is a Linux process id and
            // means nothing to Windows' TerminateProcess.
            ASSERT_TRUE(CreateProcessW(L"Z:\\bin\\kill", command.data(), nullptr, nullptr, FALSE,
                                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started));
            CloseHandle(started.hProcess);
            CloseHandle(started.hThread);
        } else {
            const auto targets = (*devtools)->call_and_wait("Target.getTargets", json::object());
            ASSERT_TRUE(targets) << targets.error();
            std::string page;
            for (const json& target : (*targets)["targetInfos"]) {
                if (target.value("url", std::string()).find("/a.html") != std::string::npos) {
                    page = target.value("targetId", std::string());
                }
            }
            // With `flatten` set, commands for the page travel over this same connection and carry
            // the session id returned here.
            const auto attached = (*devtools)->call_and_wait(
                "Target.attachToTarget", {{"targetId", page}, {"flatten", true}});
            ASSERT_TRUE(attached) << attached.error();
            (*devtools)->call("Page.crash", json::object(), (*attached)["sessionId"]);
        }
        // Page.crash is sent without waiting, since a crashed renderer may give no answer. The
        // event raised at the host is the proof that it worked.
        EXPECT_TRUE(pump_until([&] { return !failures.empty(); }, 30s)) << c.name;
        // Compares the whole list, so a second report or one of another kind fails the case.
        EXPECT_EQ(failures, std::vector{c.kind}) << c.name;
        // The handler writes to `failures`, which ends with this pass of the loop, so it has to be
        // removed before the next pass or the break.
        view_->remove_ProcessFailed(token);
        if (c.whole_browser) {
            break;
        }
        // A crashed renderer leaves the view usable once it loads again.
        view_->Reload();
    }
}

// How each top-level navigation ends, as the host hears it: a loaded page, an
// error status served for it, one the host cancelled, one the network lost.
TEST_F(StandinTest, NavigationCompletedTellsHowEachNavigationEnded) {
    // What one NavigationCompleted event told the host. `id` links it to the NavigationStarting
    // event with the same number.
    struct Completed {
        UINT64 id;
        bool success;
        COREWEBVIEW2_WEB_ERROR_STATUS status;
        int http_status;
    };
    std::vector<Completed> heard;
    std::vector<UINT64> started;
    EventRegistrationToken token{};
    // Added beside the fixture's handler, which goes on cancelling addresses that contain
    // "blocked"; this one only notes the ids.
    view_->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                UINT64 id = 0;
                args->get_NavigationId(&id);
                started.push_back(id);
                return S_OK;
            })
            .Get(),
        &token);
    view_->add_NavigationCompleted(
        make_handler<ICoreWebView2NavigationCompletedEventHandler>(
            IID_ICoreWebView2NavigationCompletedEventHandler,
            [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                // Zeroed first, so http_status stays 0 when the newer arguments interface is
                // missing or has no status to give.
                Completed one{};
                BOOL success = FALSE;
                args->get_IsSuccess(&success);
                one.success = success != FALSE;
                args->get_WebErrorStatus(&one.status);
                args->get_NavigationId(&one.id);
                ComPtr<ICoreWebView2NavigationCompletedEventArgs2> second;
                // The HTTP status was added in a later version of the arguments, so it has to be
                // asked for through that interface.
                if (SUCCEEDED(
                        args->QueryInterface(IID_ICoreWebView2NavigationCompletedEventArgs2,
                                             reinterpret_cast<void**>(second.GetAddressOf())))) {
                    second->get_HttpStatusCode(&one.http_status);
                }
                heard.push_back(one);
                return S_OK;
            })
            .Get(),
        &token);
    struct Case {
        const char* address;
        bool offline;
        bool success;
        COREWEBVIEW2_WEB_ERROR_STATUS status;
        int http_status;
    };
    // A served 404 is not a success, yet its web error status is the same UNKNOWN as for a loaded
    // page, so only the HTTP status tells what happened. The cancelled and the offline navigation
    // got no response at all and have HTTP status 0.
    const std::vector<Case> cases{
        {"nimbo://app/a.html", false, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200},
        {"nimbo://app/missing.html", false, false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 404},
        {"nimbo://app/blocked.html", false, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED,
         0},
        {"nimbo://app/b.html", true, false, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0},
    };
    for (const Case& c : cases) {
        if (c.offline) {
            std::ofstream(offline_) << "";
        }
        // Both lists are emptied for each case, so the counts of one below refer to this
        // navigation alone.
        heard.clear();
        started.clear();
        ASSERT_EQ(view_->Navigate(wide(c.address).c_str()), S_OK);
        ASSERT_TRUE(pump_until([&] { return !heard.empty(); }, 30s)) << c.address;
        // Exactly one completion, for the navigation that started.
        pump_until([] { return false; }, 300ms);
        ASSERT_EQ(heard.size(), 1u) << c.address;
        ASSERT_EQ(started.size(), 1u) << c.address;
        // Matching ids show that the completion belongs to this navigation and is not a late one
        // from the case before.
        EXPECT_EQ(heard[0].id, started[0]) << c.address;
        EXPECT_EQ(heard[0].success, c.success) << c.address;
        EXPECT_EQ(heard[0].status, c.status) << c.address;
        EXPECT_EQ(heard[0].http_status, c.http_status) << c.address;
        // Brings the network back before the next case or the end of the test. Where no file was
        // made, remove does nothing and raises no error.
        fs::remove(offline_);
    }
}

// What the runtime does on its own schedule, raised when a test asks: a
// renderer that stops answering (reported again and again) and a new
// browser version.
TEST_F(StandinTest, UnresponsiveReportsAndNewVersionsComeWhenTheTestAsks) {
    open("nimbo://app/a.html");
    int unresponsive = 0;
    EventRegistrationToken token{};
    view_->add_ProcessFailed(
        make_handler<ICoreWebView2ProcessFailedEventHandler>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [&](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                args->get_ProcessFailedKind(&kind);
                // Counts this one kind only, so another failure reported during the test does not
                // pass for a slow renderer.
                if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
                    ++unresponsive;
                }
                return S_OK;
            })
            .Get(),
        &token);
    int new_versions = 0;
    ComPtr<ICoreWebView2Environment5> watched;
    ASSERT_EQ(environment_->QueryInterface(IID_ICoreWebView2Environment5,
                                           reinterpret_cast<void**>(watched.GetAddressOf())),
              S_OK);
    watched->add_NewBrowserVersionAvailable(
        make_handler<ICoreWebView2NewBrowserVersionAvailableEventHandler>(
            IID_ICoreWebView2NewBrowserVersionAvailableEventHandler,
            [&](ICoreWebView2Environment* sender, IUnknown*) {
                // Both sides are compared as the same base interface, so equal pointers mean the
                // same object.
                EXPECT_EQ(sender, static_cast<ICoreWebView2Environment*>(watched.Get()));
                ++new_versions;
                return S_OK;
            })
            .Get(),
        &token);

    // The content is the number of reports wanted; the three events below come from this one
    // request.
    request("unresponsive", "3");
    EXPECT_TRUE(pump_until([&] { return unresponsive == 3; }, 20s)) << unresponsive;
    request("new-browser-version");
    EXPECT_TRUE(pump_until([&] { return new_versions == 1; }, 20s));
    // Waits a little longer so that a surplus report or notice would still arrive, then checks
    // that the counts have not moved.
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(unresponsive, 3);
    EXPECT_EQ(new_versions, 1);
    // Nothing is crashed: the page answers.
    EXPECT_EQ(run("1 + 1"), "2");
}

// Checks the memory target twice over: the view returns the level last set, and the record lists
// each change.
TEST_F(StandinTest, TheMemoryTargetIsKeptAndRecorded) {
    ComPtr<ICoreWebView2_19> targeted;
    ASSERT_EQ(view_->QueryInterface(IID_ICoreWebView2_19,
                                    reinterpret_cast<void**>(targeted.GetAddressOf())),
              S_OK);
    // Starts with the low level and goes back to normal, so at least one of the two steps must
    // change the stored value whatever it was before.
    for (const auto level : {COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW,
                             COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL}) {
        ASSERT_EQ(targeted->put_MemoryUsageTargetLevel(level), S_OK);
        COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL now{};
        ASSERT_EQ(targeted->get_MemoryUsageTargetLevel(&now), S_OK);
        EXPECT_EQ(now, level);
    }
    std::vector<std::string> levels;
    for (const json& line : records_of("memory_target")) {
        levels.push_back(line["level"]);
    }
    // Compared as a sequence: one record for each call, in the order of the calls, with the levels
    // written as words. A record from setting up the view would fail this too.
    EXPECT_EQ(levels, (std::vector<std::string>{"low", "normal"}));
}

}  // namespace
}  // namespace nimbo::standin
