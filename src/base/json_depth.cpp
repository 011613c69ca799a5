/*
 * Measures nesting by running the JSON parser with a handler that builds no document and keeps
 * only a depth counter. A handler that returns false stops the parse, so sax_parse fails for
 * malformed text and for excess depth alike, and the flag set on entering a level tells the two
 * apart.
 */
#include "base/json_depth.hpp"

#include <nlohmann/json.hpp>

namespace nimbo::base {
namespace {

using nlohmann::json;

class DepthCheck final : public nlohmann::json_sax<json> {
  public:
    explicit DepthCheck(std::size_t max_depth) : max_depth_(max_depth) {}

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    bool too_deep() const { return too_deep_; }

  private:
    // With a limit of 2, [[1]] reaches depth 2 and passes, while the third bracket of [[[ makes
    // depth 3 and stops the parse. Nothing after that bracket is read, so the result is too_deep
    // even if the rest is malformed.
    bool enter() {
        too_deep_ = ++depth_ > max_depth_;
        return !too_deep_;
    }
    bool leave() {
        --depth_;
        return true;
    }

    std::size_t max_depth_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

}  // namespace

JsonNesting json_nesting(std::string_view text, std::size_t max_depth) {
    DepthCheck check(max_depth);
    if (json::sax_parse(text, &check)) {
        return JsonNesting::within_limit;
    }
    return check.too_deep() ? JsonNesting::too_deep : JsonNesting::not_json;
}

}  // namespace nimbo::base
