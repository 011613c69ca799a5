// Steam's KeyValues reader on any text a damaged or planted configuration
// could hold. Every tree it builds is walked without recursion and must stay
// within the limits it was given.
#include <utility>
#include <vector>

#include "fuzz_check.hpp"
#include "stores/key_values.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using nimbo::stores::KeyValues;
    const nimbo::stores::KeyValuesLimits limits{
        .max_depth = 16, .max_nodes = 4096, .max_token = 256};
    auto parsed = nimbo::stores::parse_key_values(nimbo::fuzz::as_text(data, size), limits);
    if (!parsed) {
        nimbo::fuzz::require(!parsed.error().empty(), "a refusal without a reason");
        return 0;
    }
    std::size_t nodes = 0;
    std::vector<std::pair<const KeyValues*, std::size_t>> pending{{&*parsed, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        nimbo::fuzz::require(depth <= limits.max_depth + 1, "a block lies deeper than allowed");
        nimbo::fuzz::require(
            node->key.size() <= limits.max_token && node->value.size() <= limits.max_token,
            "a token is longer than allowed");
        nimbo::fuzz::require(node->is_block || node->children.empty(), "a pair has children");
        for (const auto& child : node->children) {
            nimbo::fuzz::require(node->find(child.key) != nullptr,
                                 "a child is not found by its key");
            pending.emplace_back(&child, depth + 1);
            ++nodes;
        }
    }
    nimbo::fuzz::require(nodes <= limits.max_nodes, "more entries than allowed");
    return 0;
}
