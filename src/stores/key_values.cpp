#include "stores/key_values.hpp"

#include "base/text.hpp"
#include "platform/bounded_file.hpp"

namespace nimbo::stores {
namespace {

enum class TokenKind { text, open, close, condition, end };

struct Token {
    TokenKind kind = TokenKind::end;
    std::string text;
};

class Tokenizer {
  public:
    Tokenizer(std::string_view text, std::size_t max_token) : text_(text), max_token_(max_token) {
        if (text_.starts_with("\xEF\xBB\xBF")) {
            text_.remove_prefix(3);
        }
    }

    std::expected<Token, std::string> next() {
        skip_space_and_comments();
        if (text_.empty()) {
            return Token{};
        }
        const char first = text_.front();
        if (first == '{' || first == '}') {
            text_.remove_prefix(1);
            return Token{first == '{' ? TokenKind::open : TokenKind::close, {}};
        }
        if (first == '"') {
            return quoted();
        }
        const auto end = text_.find_first_of(" \t\r\n\v\f{}\"");
        const std::string_view bare = text_.substr(0, end);
        text_.remove_prefix(bare.size());
        if (bare.size() > max_token_) {
            return std::unexpected("a token is longer than " + std::to_string(max_token_) +
                                   " bytes");
        }
        return Token{bare.starts_with('[') ? TokenKind::condition : TokenKind::text,
                     std::string(bare)};
    }

  private:
    void skip_space_and_comments() {
        for (;;) {
            const auto start = text_.find_first_not_of(" \t\r\n\v\f");
            text_.remove_prefix(start == std::string_view::npos ? text_.size() : start);
            if (!text_.starts_with("//")) {
                return;
            }
            const auto line_end = text_.find('\n');
            text_.remove_prefix(line_end == std::string_view::npos ? text_.size() : line_end);
        }
    }

    std::expected<Token, std::string> quoted() {
        std::string out;
        std::size_t i = 1;
        for (; i < text_.size() && text_[i] != '"'; ++i) {
            char c = text_[i];
            if (c == '\\' && i + 1 < text_.size()) {
                const char escaped = text_[++i];
                switch (escaped) {
                    case 'n':
                        c = '\n';
                        break;
                    case 't':
                        c = '\t';
                        break;
                    case '\\':
                    case '"':
                        c = escaped;
                        break;
                    default:
                        out += '\\';
                        c = escaped;
                }
            }
            out += c;
            if (out.size() > max_token_) {
                return std::unexpected("a token is longer than " + std::to_string(max_token_) +
                                       " bytes");
            }
        }
        if (i >= text_.size()) {
            return std::unexpected(std::string("a quoted token has no closing quote"));
        }
        text_.remove_prefix(i + 1);
        return Token{TokenKind::text, std::move(out)};
    }

    std::string_view text_;
    std::size_t max_token_;
};

}  // namespace

const KeyValues* KeyValues::find(std::string_view name) const {
    for (const auto& child : children) {
        if (base::ascii_equals_ignoring_case(child.key, name)) {
            return &child;
        }
    }
    return nullptr;
}

const KeyValues* KeyValues::find_path(std::initializer_list<std::string_view> path) const {
    const KeyValues* node = this;
    for (auto name : path) {
        node = node->find(name);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

const std::string* KeyValues::value_of(std::string_view name) const {
    const KeyValues* child = find(name);
    return child != nullptr && !child->is_block ? &child->value : nullptr;
}

std::expected<KeyValues, std::string> parse_key_values(std::string_view text,
                                                       const KeyValuesLimits& limits) {
    Tokenizer tokens(text, limits.max_token);
    // The open blocks, outermost first; a closed block moves into its parent.
    std::vector<KeyValues> open(1);
    open.front().is_block = true;
    std::size_t nodes = 0;
    // A condition may only follow a key, a value or a block's end.
    bool condition_allowed = false;
    std::optional<std::string> key;
    for (;;) {
        auto token = tokens.next();
        if (!token) {
            return std::unexpected(token.error());
        }
        if (token->kind == TokenKind::condition && condition_allowed) {
            continue;
        }
        condition_allowed = false;
        if (token->kind == TokenKind::end) {
            if (key) {
                return std::unexpected(std::string("the text ends after a key"));
            }
            if (open.size() > 1) {
                return std::unexpected(std::string("the text ends inside a block"));
            }
            return std::move(open.front());
        }
        if (!key) {
            if (token->kind == TokenKind::close) {
                if (open.size() == 1) {
                    return std::unexpected(std::string("a block is closed that was never opened"));
                }
                KeyValues done = std::move(open.back());
                open.pop_back();
                open.back().children.push_back(std::move(done));
                condition_allowed = true;
                continue;
            }
            if (token->kind != TokenKind::text && token->kind != TokenKind::condition) {
                return std::unexpected(std::string("a block opens where a key belongs"));
            }
            key = std::move(token->text);
            condition_allowed = true;
            continue;
        }
        if (++nodes > limits.max_nodes) {
            return std::unexpected("the text holds more than " + std::to_string(limits.max_nodes) +
                                   " entries");
        }
        if (token->kind == TokenKind::open) {
            if (open.size() > limits.max_depth) {
                return std::unexpected("blocks nest deeper than " +
                                       std::to_string(limits.max_depth) + " levels");
            }
            KeyValues block;
            block.key = std::move(*key);
            block.is_block = true;
            open.push_back(std::move(block));
        } else if (token->kind == TokenKind::text || token->kind == TokenKind::condition) {
            KeyValues pair;
            pair.key = std::move(*key);
            pair.value = std::move(token->text);
            open.back().children.push_back(std::move(pair));
            condition_allowed = true;
        } else {
            return std::unexpected(std::string("a key has no value"));
        }
        key.reset();
    }
}

std::optional<KeyValues> read_key_values(const std::filesystem::path& file,
                                         std::uintmax_t max_bytes) {
    auto text = platform::read_bounded_file(file, max_bytes);
    if (!text) {
        return std::nullopt;
    }
    auto parsed = parse_key_values(*text);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

}  // namespace nimbo::stores
