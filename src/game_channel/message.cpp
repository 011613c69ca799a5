#include "game_channel/message.hpp"

#include <limits>
#include <set>

#include <nlohmann/json.hpp>

namespace nimbo::game_channel {
namespace {

enum class Field { type, player_id, text, started_at, other };

Field field_named(std::string_view name) {
    if (name == "type") {
        return Field::type;
    }
    if (name == "playerId") {
        return Field::player_id;
    }
    if (name == "text") {
        return Field::text;
    }
    if (name == "startedAt") {
        return Field::started_at;
    }
    return Field::other;
}

constexpr Field array_fields[] = {Field::type, Field::player_id, Field::text, Field::started_at};

// One scalar as the reader sees it.
struct Scalar {
    enum class Kind { null, integer, string, other } kind;
    std::int64_t integer = 0;
    std::string* string = nullptr;
};

// Streams the parser's events and keeps only what the message needs, so that
// duplicates and out-of-range integers are seen before any value is built.
class MessageReader : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool null() override { return scalar({Scalar::Kind::null}); }
    bool boolean(bool) override { return scalar({Scalar::Kind::other}); }
    bool number_integer(number_integer_t value) override {
        return scalar({Scalar::Kind::integer, value});
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return scalar({Scalar::Kind::other});
        }
        return scalar({Scalar::Kind::integer, static_cast<std::int64_t>(value)});
    }
    bool number_float(number_float_t, const string_t&) override {
        return scalar({Scalar::Kind::other});
    }
    bool string(string_t& value) override { return scalar({Scalar::Kind::string, 0, &value}); }
    bool binary(binary_t&) override { return scalar({Scalar::Kind::other}); }

    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            shape_ = Shape::object;
        } else if (depth_ == 1 && (shape_ == Shape::array || current_ != Field::other)) {
            return false;  // none of the message's values is an object
        }
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == 1) {
            if (!seen_.insert(name).second) {
                return false;
            }
            current_ = field_named(name);
        }
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            shape_ = Shape::array;
        } else if (depth_ == 1 && (shape_ == Shape::array || current_ != Field::other)) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return depth_ != 0 || index_ == std::size(array_fields);
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    std::optional<GameMessage> message() {
        if (!type_seen_) {
            return std::nullopt;
        }
        return std::move(message_);
    }

  private:
    enum class Shape { none, object, array };

    bool scalar(Scalar value) {
        if (depth_ == 0) {
            return false;  // a bare scalar is no message
        }
        if (depth_ > 1) {
            return true;  // inside a member that is ignored
        }
        if (shape_ == Shape::array) {
            if (index_ == std::size(array_fields)) {
                return false;
            }
            current_ = array_fields[index_++];
        }
        return assign(current_, value);
    }

    bool assign(Field field, const Scalar& value) {
        switch (field) {
            case Field::type:
                if (value.kind != Scalar::Kind::string) {
                    return false;
                }
                message_.type = std::move(*value.string);
                type_seen_ = true;
                return true;
            case Field::text:
                if (value.kind == Scalar::Kind::string) {
                    message_.text = std::move(*value.string);
                    return true;
                }
                return value.kind == Scalar::Kind::null;
            case Field::player_id:
                return assign_integer(message_.player_id, value);
            case Field::started_at:
                return assign_integer(message_.started_at, value);
            case Field::other:
                return true;
        }
        return false;
    }

    static bool assign_integer(std::optional<std::int64_t>& target, const Scalar& value) {
        if (value.kind == Scalar::Kind::integer) {
            target = value.integer;
            return true;
        }
        return value.kind == Scalar::Kind::null;
    }

    Shape shape_ = Shape::none;
    int depth_ = 0;
    Field current_ = Field::other;
    std::set<std::string, std::less<>> seen_;
    std::size_t index_ = 0;
    bool type_seen_ = false;
    GameMessage message_;
};

}  // namespace

std::optional<GameMessage> parse_game_message(std::string_view text) {
    // The parser would skip a byte order mark; only white space may surround the value.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    MessageReader reader;
    if (!nlohmann::json::sax_parse(text, &reader)) {
        return std::nullopt;
    }
    return reader.message();
}

}  // namespace nimbo::game_channel
