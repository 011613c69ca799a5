#pragma once
// Page calls whose work blocks (files, registries, the network). The work
// runs on a worker, never on the main loop; whatever it does, throwing
// included, the page gets exactly one answer, and a body that throws is
// logged instead of ending the process.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "webhost/page_calls.hpp"

namespace nimbo::webhost {

// Runs a body on a worker thread (the runtime's pool in the program).
using BlockingRunner = std::function<void(std::function<void()>)>;
// Writes one line to the program's log; callable from any thread.
using LogLine = std::function<void(std::string_view line)>;
// The work of a call, given its checked arguments.
using BlockingBody = std::function<CallResult(const nlohmann::json& args)>;

class BlockingCalls {
  public:
    BlockingCalls(BlockingRunner run, LogLine log);

    // Runs `body` on a worker and answers `reply` once with what it returns.
    void run(std::function<CallResult()> body, CallReply reply) const;
    // A table entry whose handler hands its checked arguments to `body` on a worker.
    PageCall call(std::string name, CallKind kind, std::vector<ArgumentRule> arguments,
                  BlockingBody body) const;

  private:
    BlockingRunner run_;
    LogLine log_;
};

// `reply` that passes on its first answer only, from any thread.
CallReply answer_once(CallReply reply);

}  // namespace nimbo::webhost
