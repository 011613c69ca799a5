// The box a player sees when the web view cannot start, chosen by the code.
#include <windows.h>

#include <gtest/gtest.h>

#include "webhost/webview2/runtime_loader.hpp"
#include "webhost/webview2/start_failure.hpp"

namespace nimbo::webhost::webview2 {
namespace {

// Only a folder still held by the last launcher's browser is tried again
// before the box.
TEST(StartFailure, TheTextFollowsTheCodeAndAnUnknownCodeIsNamed) {
    struct Case {
        HRESULT code;
        const char* says;
        bool tried_again;
    };
    const Case cases[] = {
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "WebView2 Runtime", false},
        {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "WebView2 Runtime", false},
        {E_ACCESSDENIED, "не має доступу", false},
        {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), "ще не завершився", true},
        {HRESULT_FROM_WIN32(ERROR_BUSY), "ще не завершився", true},
        {E_FAIL, "код 0x80004005", false},
        {E_OUTOFMEMORY, "код 0x8007000E", false},
    };
    for (const Case& c : cases) {
        const std::string text = start_failure_text(c.code);
        EXPECT_NE(text.find(c.says), std::string::npos) << hresult_text(c.code) << ": " << text;
        EXPECT_EQ(profile_still_held(c.code), c.tried_again) << hresult_text(c.code);
    }
    EXPECT_EQ(start_failure_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), missing_runtime_text);
}

}  // namespace
}  // namespace nimbo::webhost::webview2
