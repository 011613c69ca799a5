/*
 * Keeps the calls the page may make in two tables, one for commands and one for host operations,
 * and runs them by name. dispatch finds the entry, reads the arguments by its rules into a new
 * object and hands the handler that object instead of the page's own. An unknown name or a bad
 * argument is answered through the reply, and the handler does not run.
 */
#include "webhost/page_calls.hpp"

#include <optional>
#include <type_traits>
#include <utility>

#include "base/arguments.hpp"

namespace nimbo::webhost {
namespace {

using nlohmann::json;

std::string_view kind_label(CallKind kind) {
    return kind == CallKind::command ? "command" : "host operation";
}

// Brings the reader's typed results to one result type. An empty optional string becomes JSON
// null, so its key is still present for the handler.
template <typename T>
CallResult as_json(std::expected<T, std::string> value) {
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return *value ? json(**value) : json(nullptr);
    } else {
        return json(std::move(*value));
    }
}

CallResult read_argument(const base::ArgumentReader& reader, const ArgumentRule& rule) {
    switch (rule.type) {
        case ArgumentType::boolean:
            return as_json(reader.boolean(rule.key));
        case ArgumentType::int32:
            return as_json(reader.int32(rule.key));
        case ArgumentType::optional_string:
            return as_json(reader.optional_string(rule.key));
        case ArgumentType::pixels:
            return as_json(reader.pixels(rule.key));
        case ArgumentType::string: {
            auto text = reader.string(rule.key, rule.expected);
            // The predicate sees only text that was read successfully, and a rule without one
            // takes any string the reader accepts.
            if (text && rule.accepts && !rule.accepts(*text)) {
                return std::unexpected(reader.error(rule.key, rule.expected));
            }
            return as_json(std::move(text));
        }
    }
    return std::unexpected(reader.error(rule.key, "a known kind of value"));
}

// The arguments as the rules read them, in the rules' order: the first
// argument that breaks its rule is the one the error names.
CallResult read_arguments(const PageCall& call, const json& args) {
    const base::ArgumentReader reader(kind_label(call.kind), call.name, args);
    // Arguments that no rule names are dropped: with rules for width and height, an extra "x" from
    // the page does not reach the handler.
    json checked = json::object();
    for (const ArgumentRule& rule : call.arguments) {
        auto value = read_argument(reader, rule);
        if (!value) {
            return value;
        }
        checked[rule.key] = std::move(*value);
    }
    return checked;
}

}  // namespace

std::string refusal_text(CallKind kind, std::string_view name) {
    if (kind == CallKind::command) {
        return "command " + std::string(name) + " not found";
    }
    return "host operation `" + std::string(name) + "` is not allowed";
}

std::expected<void, std::string> PageCalls::add(PageCall call) {
    // Names clash only within their own kind; a command and a host operation may share one.
    Table& calls = call.kind == CallKind::command ? commands_ : operations_;
    // Refused on entry, because calling an empty std::function in dispatch would throw.
    if (!call.handler) {
        return std::unexpected(std::string(kind_label(call.kind)) + " `" + call.name +
                               "` has no handler");
    }
    if (calls.contains(call.name)) {
        return std::unexpected(std::string(kind_label(call.kind)) + " `" + call.name +
                               "` is in the table already");
    }
    // The key is a copy, since the stored call keeps its own name for the argument errors.
    std::string name = call.name;
    calls.emplace(std::move(name), std::move(call));
    return {};
}

// Stops at the first refusal and keeps what went in before it: of a, b, a, the first two stay and
// the error names the second a.
std::expected<void, std::string> PageCalls::add_all(std::vector<PageCall> calls) {
    for (PageCall& call : calls) {
        if (auto added = add(std::move(call)); !added) {
            return added;
        }
    }
    return {};
}

const PageCalls::Table& PageCalls::table(CallKind kind) const {
    return kind == CallKind::command ? commands_ : operations_;
}

bool PageCalls::contains(CallKind kind, std::string_view name) const {
    return table(kind).contains(name);
}

std::vector<std::string> PageCalls::names(CallKind kind) const {
    std::vector<std::string> names;
    for (const auto& [name, call] : table(kind)) {
        names.push_back(name);
    }
    return names;
}

void PageCalls::dispatch(CallKind kind, std::string_view name, const json& args,
                         CallReply reply) const {
    const Table& calls = table(kind);
    const auto found = calls.find(name);
    if (found == calls.end()) {
        reply(std::unexpected(refusal_text(kind, name)));
        return;
    }
    auto checked = read_arguments(found->second, args);
    if (!checked) {
        reply(std::move(checked));
        return;
    }
    // Each refusal above has returned by now, so the reply is still unused when the handler takes
    // it over.
    found->second.handler(*checked, std::move(reply));
}

}  // namespace nimbo::webhost
