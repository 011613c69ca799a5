#pragma once
// WebView2 has no isolated script world: the relay between window.__nimbo and
// chrome.webview lives in the page's own world, in the top frame only, and
// what the host receives is still checked for its source.
#include <string_view>

namespace nimbo::webhost::webview2 {

inline constexpr std::string_view webview_relay_script = R"js((() => {
  const webview = window.chrome && window.chrome.webview;
  if (!webview || window !== window.top || window.__nimboSettle) return;
  document.addEventListener('nimbo:request', (event) => {
    if (typeof event.detail === 'string') webview.postMessage(event.detail);
  });
  const send = (type, text) => document.dispatchEvent(new CustomEvent(type, { detail: text }));
  Object.defineProperty(window, '__nimboSettle', { value: (text) => send('nimbo:settle', text) });
  Object.defineProperty(window, '__nimboEvent', { value: (text) => send('nimbo:event', text) });
})();)js";

}  // namespace nimbo::webhost::webview2
