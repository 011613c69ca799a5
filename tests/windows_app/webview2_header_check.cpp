// WebView2.h compiles with the project's warnings as errors through the
// include folder of WebView2::sdk, its EventToken.h included under the name
// the header asks for. (WebView2EnvironmentOptions.h is left out: it is built
// on WRL's implements.h, which mingw-w64 does not ship.)
#include <windows.h>

#include <WebView2.h>

static_assert(sizeof(EventRegistrationToken) == sizeof(INT64), "the event token is mingw-w64's");
