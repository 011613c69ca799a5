#pragma once
// The one table of what the page may call: the commands and the host
// operations, each with the rules its arguments must meet and its handler.
// The allow-list is the table's keys: a name outside it reaches nothing.
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nimbo::webhost {

// A JSON value on success, one error text on failure.
using CallResult = std::expected<nlohmann::json, std::string>;
// Receives the answer of one call, exactly once, from any thread.
using CallReply = std::function<void(CallResult)>;

// Sends an event to the page; callable from any thread.
using PageEvents = std::function<void(std::string_view event, nlohmann::json payload)>;

// How the page calls: `invoke` for a command, `host` for a host operation.
enum class CallKind { command, host_operation };

enum class ArgumentType {
    boolean,
    int32,
    optional_string,  // a string, or null when missing
    pixels,           // a whole number of logical pixels from 1 to 100000 (rounded)
    string,           // a string that `accepts` takes, described by `expected`
};

struct ArgumentRule {
    std::string key;
    ArgumentType type;
    // For `string`: what the page must send, as the error text words it, and
    // a further check of the value (none: any string).
    std::string expected = {};
    std::function<bool(std::string_view)> accepts = {};
};

// Gets the arguments as the rules read them (only the ruled keys, pixels
// rounded, a missing optional string as null) and answers once through `reply`.
using CallHandler = std::function<void(const nlohmann::json& args, CallReply reply)>;

struct PageCall {
    std::string name;
    CallKind kind = CallKind::command;
    std::vector<ArgumentRule> arguments;
    CallHandler handler;
};

class PageCalls {
  public:
    // Fails when a call of that kind and name is in the table already.
    std::expected<void, std::string> add(PageCall call);
    // Adds each of `calls`; stops at the first that is in the table already.
    std::expected<void, std::string> add_all(std::vector<PageCall> calls);
    bool contains(CallKind kind, std::string_view name) const;
    std::vector<std::string> names(CallKind kind) const;
    // Checks the arguments by the call's rules and runs its handler. An unknown
    // name or an argument that breaks a rule is answered with its error text,
    // and no handler runs.
    void dispatch(CallKind kind, std::string_view name, const nlohmann::json& args,
                  CallReply reply) const;

  private:
    using Table = std::map<std::string, PageCall, std::less<>>;
    const Table& table(CallKind kind) const;

    Table commands_;
    Table operations_;
};

// The answer to a name outside the table.
std::string refusal_text(CallKind kind, std::string_view name);

}  // namespace nimbo::webhost
