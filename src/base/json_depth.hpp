#pragma once
// How deep a JSON text nests, found before the text becomes a document:
// copying, comparing or writing out a document recurses once per level, so a
// text from outside that nests without end must be refused while it is read.
#include <cstddef>
#include <string_view>

namespace nimbo::base {

enum class JsonNesting {
    within_limit,
    too_deep,  // arrays and objects nest deeper than the limit
    not_json,
};

// Follows the parser's events only to count how deep arrays and objects
// nest (a text that is an array or object is the first level); the parser
// keeps its place in a list of its own, not on the stack.
JsonNesting json_nesting(std::string_view text, std::size_t max_depth);

}  // namespace nimbo::base
