/*
 * Holds the script that gives the page window.__nimbo, reads the requests it sends and builds the
 * scripts that answer them. Each request carries an id under which the page keeps its promise;
 * settle_script sends the same id back, and the page then resolves or rejects that promise and
 * forgets it. Events have no id and go to the handlers registered under their name.
 */
#include "webhost/bridge.hpp"

namespace nimbo::webhost {
namespace {

using nlohmann::json;

// Events cross between the two worlds as JSON text only: objects made in one
// world are not visible in the other.
constexpr std::string_view page_script = R"js((() => {
  if (window.__nimbo) return;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 0;
  const request = (kind, name, args) => new Promise((resolve, reject) => {
    const id = ++nextId;
    pending.set(id, { resolve, reject });
    let text;
    try {
      text = JSON.stringify({ id, kind, name: String(name), args: args === undefined ? {} : args });
    } catch (error) {
      pending.delete(id);
      reject(String(error));
      return;
    }
    document.dispatchEvent(new CustomEvent('nimbo:request', { detail: text }));
  });
  document.addEventListener('nimbo:settle', (event) => {
    const message = JSON.parse(event.detail);
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (message.ok) call.resolve(message.value); else call.reject(message.error);
  });
  document.addEventListener('nimbo:event', (event) => {
    const message = JSON.parse(event.detail);
    for (const handler of [...(listeners.get(message.event) || [])]) {
      try { handler(message.payload); } catch (error) { console.error('[bridge]', error); }
    }
  });
  const on = (event, handler) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const set = listeners.get(event);
    const entry = (payload) => handler(payload);
    set.add(entry);
    return () => { set.delete(entry); };
  };
  Object.defineProperty(window, '__nimbo', {
    value: Object.freeze({
      invoke: (command, args) => request('invoke', command, args),
      host: (operation, args) => request('host', operation, args),
      on,
    }),
    enumerable: false, configurable: false, writable: false,
  });
})();)js";

// A JS string literal holding `text` (JSON string syntax, ASCII only).
std::string js_string(const json& value) {
    // The inner dump makes JSON text, the outer one quotes it as a string: {"id":7} becomes
    // "{\"id\":7}", which the page parses again. Escaping to ASCII keeps line separators and
    // quotes from ending the literal, and invalid UTF-8 is replaced where dump would otherwise
    // throw.
    return json(value.dump(-1, ' ', true, json::error_handler_t::replace))
        .dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace

std::string_view page_bridge_script() {
    return page_script;
}

std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the next test.
    const json message = json::parse(text, nullptr, false);
    if (!message.is_object()) {
        return std::unexpected("the bridge message is not a JSON object");
    }
    const auto id = message.find("id");
    const auto kind = message.find("kind");
    const auto name = message.find("name");
    // The presence tests must come before each dereference of an iterator. An id of -1, 1.5 or "1"
    // is refused, as the page counts up from 1.
    if (id == message.end() || !id->is_number_unsigned() || kind == message.end() ||
        !kind->is_string() || name == message.end() || !name->is_string()) {
        return std::unexpected("the bridge message lacks its id, kind or name");
    }
    BridgeRequest request;
    request.id = id->get<std::uint64_t>();
    if (*kind == "invoke") {
        request.kind = BridgeRequest::Kind::invoke;
    } else if (*kind == "host") {
        request.kind = BridgeRequest::Kind::host;
    } else {
        return std::unexpected("unknown bridge message kind");
    }
    request.name = name->get<std::string>();
    const auto args = message.find("args");
    // Absent arguments become an empty object; a value that is present is taken as it is, null or
    // an array included.
    request.args = args == message.end() ? json::object() : *args;
    return request;
}

std::string settle_script(std::uint64_t id, const std::expected<json, std::string>& result) {
    // The page reads "ok" to choose between the two: "value" resolves the promise, "error" rejects
    // it.
    json message = {{"id", id}, {"ok", result.has_value()}};
    if (result) {
        message["value"] = *result;
    } else {
        message["error"] = result.error();
    }
    return "window.__nimboSettle(" + js_string(message) + ");";
}

std::string event_script(std::string_view event, const json& payload) {
    // The page looks up handlers by the "event" text, so it must match the name given to on()
    // exactly.
    return "window.__nimboEvent(" + js_string(json{{"event", event}, {"payload", payload}}) + ");";
}

}  // namespace nimbo::webhost
