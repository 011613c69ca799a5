#pragma once
// WebKitGTK runs the relay between window.__nimbo and the host in an isolated
// script world of its own: the page's scripts cannot reach the message
// handler, which is registered in that world alone.
#include <string_view>

namespace nimbo::webhost::gtk {

inline constexpr std::string_view bridge_world = "nimbo-bridge";
inline constexpr std::string_view bridge_handler = "nimbo";

inline constexpr std::string_view relay_script = R"js((() => {
  const handler = window.webkit.messageHandlers.nimbo;
  document.addEventListener('nimbo:request', (event) => {
    if (typeof event.detail === 'string') handler.postMessage(event.detail);
  });
  const send = (type, text) => document.dispatchEvent(new CustomEvent(type, { detail: text }));
  window.__nimboSettle = (text) => send('nimbo:settle', text);
  window.__nimboEvent = (text) => send('nimbo:event', text);
})();)js";

}  // namespace nimbo::webhost::gtk
