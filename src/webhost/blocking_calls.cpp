/*
 * Hands the work of page calls to a runner and brings the outcome back as a reply. A call's
 * handler goes through run, which wraps the reply so that it passes on one answer and turns an
 * exception from the body into an error result.
 */
#include "webhost/blocking_calls.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace nimbo::webhost {
namespace {

// "join error: " is the prefix the page expects of a worker that did not return.
constexpr std::string_view stopped_text = "join error: the worker stopped on an exception: ";

CallResult guarded(const std::function<CallResult()>& body, const LogLine& log) {
    std::string what;
    try {
        return body();
    } catch (const std::exception& failure) {
        what = failure.what();
    } catch (...) {
        what = "an exception of unknown type";
    }
    // An empty std::function throws when called, so logging is skipped without one.
    if (log) {
        log("a page call's work stopped on an exception: " + what);
    }
    return std::unexpected(std::string(stopped_text) + what);
}

}  // namespace

CallReply answer_once(CallReply reply) {
    // Copies of the returned function share this flag through the pointer; exchange lets exactly
    // one caller see false, even when two threads answer together.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answered, reply = std::move(reply)](CallResult result) {
        if (!answered->exchange(true)) {
            reply(std::move(result));
        }
    };
}

BlockingCalls::BlockingCalls(BlockingRunner run, LogLine log)
    : run_(std::move(run)), log_(std::move(log)) {}

void BlockingCalls::run(std::function<CallResult()> body, CallReply reply) const {
    run_([body = std::move(body), reply = answer_once(std::move(reply)), log = log_] {
        reply(guarded(body, log));
    });
}

PageCall BlockingCalls::call(std::string name, CallKind kind, std::vector<ArgumentRule> arguments,
                             BlockingBody body) const {
    return {
        std::move(name), kind, std::move(arguments),
        [this_calls = *this, body = std::move(body)](const nlohmann::json& args, CallReply reply) {
            this_calls.run([body, args] { return body(args); }, std::move(reply));
        }};
}

}  // namespace nimbo::webhost
