/*
 * Holds the script that gives a document its chrome.webview object, and the names of the two
 * globals that link it to native code. A page's postMessage goes out through the binding as JSON;
 * JSON passed to the deliver function comes back in as a `message` event on the listeners.
 */
#pragma once
// What the stand-in puts into every document ahead of the host's scripts:
// chrome.webview as the runtime provides it, over a DevTools binding.
#include <string_view>

namespace nimbo::standin {

// The script spells out both names itself, so a change to either constant must be repeated there.
inline constexpr std::string_view binding_name = "__nimboStandinPost";
inline constexpr std::string_view deliver_name = "__nimboStandinDeliver";

// Does nothing in a document without the binding. postMessage('hello') sends json "\"hello\"" with
// string true, and postMessage({a: 1}) sends "{\"a\":1}" with string false. A value JSON cannot
// express, such as undefined, throws in the page and nothing is sent.
inline constexpr std::string_view webview_script = R"js((() => {
  const post = globalThis.__nimboStandinPost;
  if (typeof post !== 'function') return;
  const listeners = new EventTarget();
  const webview = Object.freeze({
    postMessage(message) {
      const json = JSON.stringify(message);
      if (json === undefined) throw new TypeError('The message cannot be serialised as JSON');
      post(JSON.stringify({ json, string: typeof message === 'string' }));
    },
    addEventListener: (type, listener, options) => listeners.addEventListener(type, listener, options),
    removeEventListener: (type, listener, options) =>
      listeners.removeEventListener(type, listener, options),
  });
  const chrome = globalThis.chrome || {};
  Object.defineProperty(chrome, 'webview', { value: webview, enumerable: true });
  if (!globalThis.chrome) Object.defineProperty(globalThis, 'chrome', { value: chrome });
  Object.defineProperty(globalThis, '__nimboStandinDeliver', {
    value: (json) => {
      const event = new MessageEvent('message', { data: JSON.parse(json) });
      listeners.dispatchEvent(event);
    },
  });
})();)js";

}  // namespace nimbo::standin
