#pragma once
// What the player is told when the web view cannot start, by the code the
// runtime answered with: a missing runtime, a profile folder the player may
// not write, a profile still held by a launcher that is closing, or anything
// else (with its code, for support).
#include <windows.h>

#include <string>

namespace nimbo::webhost::webview2 {

std::string start_failure_text(HRESULT result);

// Whether the code says the profile folder is still held by a browser that is
// on its way out (a launcher that has just ended): worth another try shortly.
bool profile_still_held(HRESULT result);

}  // namespace nimbo::webhost::webview2
