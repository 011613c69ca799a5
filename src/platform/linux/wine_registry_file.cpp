#include "platform/linux/wine_registry_file.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/case_fold.hpp"

namespace nimbo::platform::linux_edition {
namespace {

// Lines without their line feed and a carriage return before it.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    std::optional<std::string_view> next() {
        if (rest_.empty()) {
            return std::nullopt;
        }
        const auto end = rest_.find('\n');
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        return line;
    }

  private:
    std::string_view rest_;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view skip_spaces(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// The unit an escape stands for; `i` is just past the backslash (and before
// the end of the text) and moves past the escape.
char16_t escaped_unit(std::string_view text, std::size_t& i) {
    const char escape = text[i++];
    switch (escape) {
        case 'a':
            return u'\a';
        case 'b':
            return u'\b';
        case 'e':
            return u'\x1b';
        case 'f':
            return u'\f';
        case 'n':
            return u'\n';
        case 'r':
            return u'\r';
        case 't':
            return u'\t';
        case 'v':
            return u'\v';
        case 'x': {
            if (i == text.size() || hex_digit(text[i]) < 0) {
                return u'x';
            }
            char16_t unit = 0;
            for (int digits = 0; digits < 4 && i < text.size() && hex_digit(text[i]) >= 0;
                 ++digits) {
                unit = static_cast<char16_t>(unit * 16 + hex_digit(text[i++]));
            }
            return unit;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            char16_t unit = static_cast<char16_t>(escape - '0');
            for (int digits = 1; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7';
                 ++digits) {
                unit = static_cast<char16_t>(unit * 8 + (text[i++] - '0'));
            }
            return unit;
        }
        default:
            return static_cast<char16_t>(static_cast<unsigned char>(escape));
    }
}

// Wine's string escapes up to the unescaped `end` character, one code unit
// at a time. Bytes stand for the code units of the same value; Wine writes
// everything above 0x7E escaped.
class Unescaper {
  public:
    Unescaper(std::string_view text, char end) : text_(text), end_(end) {}

    // The next unit; nothing once the end character is reached or the text
    // ends without it.
    std::optional<char16_t> next() {
        if (i_ == text_.size()) {
            return std::nullopt;
        }
        const char c = text_[i_];
        if (c == end_) {
            ended_ = true;
            return std::nullopt;
        }
        ++i_;
        if (c != '\\') {
            return static_cast<char16_t>(static_cast<unsigned char>(c));
        }
        if (i_ == text_.size()) {
            return std::nullopt;
        }
        return escaped_unit(text_, i_);
    }

    // Whether the end character was reached, and the text after it.
    bool ended() const { return ended_; }
    std::string_view rest() const { return text_.substr(i_ + 1); }

  private:
    std::string_view text_;
    char end_;
    std::size_t i_ = 0;
    bool ended_ = false;
};

struct Unescaped {
    std::u16string units;
    std::string_view rest;  // after the closing character
};

std::optional<Unescaped> unescape(std::string_view text, char end) {
    Unescaper units(text, end);
    Unescaped result;
    while (auto unit = units.next()) {
        result.units += *unit;
    }
    if (!units.ended()) {
        return std::nullopt;
    }
    result.rest = units.rest();
    return result;
}

std::vector<std::uint8_t> utf16le_with_terminator(std::u16string_view units) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size() * 2 + 2);
    for (char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// "xx,xx,..." into `out`; the text after the last byte, or nothing when a
// byte is malformed.
std::optional<std::string_view> parse_hex_bytes(std::string_view text,
                                                std::vector<std::uint8_t>& out) {
    while (!text.empty() && hex_digit(text.front()) >= 0) {
        unsigned value = 0;
        while (!text.empty() && hex_digit(text.front()) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_digit(text.front()));
            if (value > 0xFF) {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
        out.push_back(static_cast<std::uint8_t>(value));
        text = skip_spaces(text);
        if (!text.empty() && text.front() == ',') {
            text.remove_prefix(1);
        }
        text = skip_spaces(text);
    }
    return text;
}

// Hex data that may continue over following lines, each earlier one ending in "\".
std::optional<std::vector<std::uint8_t>> parse_hex_data(std::string_view text, LineReader& lines) {
    std::vector<std::uint8_t> bytes;
    while (true) {
        auto rest = parse_hex_bytes(text, bytes);
        if (!rest) {
            return std::nullopt;
        }
        if (rest->empty()) {
            return bytes;
        }
        if (rest->front() != '\\') {
            return std::nullopt;
        }
        auto next = lines.next();
        if (!next) {
            return std::nullopt;
        }
        text = skip_spaces(*next);
    }
}

std::optional<std::uint32_t> parse_dword(std::string_view text) {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (!text.empty() && hex_digit(text.front()) >= 0) {
        if (++digits > 8) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(hex_digit(text.front()));
        text.remove_prefix(1);
    }
    if (digits == 0 || !skip_spaces(text).empty()) {
        return std::nullopt;
    }
    return value;
}

// The data after "name=": "string", str(2):"...", str(7):"...", dword:..., hex:..., hex(N):...
std::optional<RegistryValue> parse_data(std::string_view text, LineReader& lines) {
    struct StringForm {
        std::string_view prefix;
        std::uint32_t type;
    };
    static constexpr StringForm string_forms[] = {{"\"", registry_type::sz},
                                                  {"str:\"", registry_type::sz},
                                                  {"str(2):\"", registry_type::expand_sz},
                                                  {"str(7):\"", registry_type::multi_sz}};
    for (const auto& form : string_forms) {
        if (text.starts_with(form.prefix)) {
            auto string = unescape(text.substr(form.prefix.size()), '"');
            if (!string) {
                return std::nullopt;
            }
            return RegistryValue{form.type, utf16le_with_terminator(string->units)};
        }
    }
    if (text.starts_with("dword:")) {
        auto number = parse_dword(text.substr(6));
        if (!number) {
            return std::nullopt;
        }
        return RegistryValue{
            registry_type::dword,
            {static_cast<std::uint8_t>(*number), static_cast<std::uint8_t>(*number >> 8),
             static_cast<std::uint8_t>(*number >> 16), static_cast<std::uint8_t>(*number >> 24)}};
    }
    std::uint32_t type = registry_type::binary;
    if (text.starts_with("hex:")) {
        text.remove_prefix(4);
    } else if (text.starts_with("hex(")) {
        text.remove_prefix(4);
        std::uint64_t number = 0;
        std::size_t digits = 0;
        while (!text.empty() && hex_digit(text.front()) >= 0 && digits++ < 8) {
            number = number * 16 + static_cast<std::uint64_t>(hex_digit(text.front()));
            text.remove_prefix(1);
        }
        if (digits == 0 || !text.starts_with("):")) {
            return std::nullopt;
        }
        text.remove_prefix(2);
        type = static_cast<std::uint32_t>(number);
    } else {
        return std::nullopt;
    }
    auto bytes = parse_hex_data(skip_spaces(text), lines);
    if (!bytes) {
        return std::nullopt;
    }
    return RegistryValue{type, std::move(*bytes)};
}

struct NamedValue {
    std::u16string name;
    RegistryValue value;
};

std::optional<NamedValue> parse_value_line(std::string_view line, LineReader& lines) {
    std::u16string name;
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else {
        auto quoted = unescape(line.substr(1), '"');
        if (!quoted) {
            return std::nullopt;
        }
        name = std::move(quoted->units);
        line = quoted->rest;
    }
    line = skip_spaces(line);
    if (line.empty() || line.front() != '=') {
        return std::nullopt;
    }
    auto value = parse_data(skip_spaces(line.substr(1)), lines);
    if (!value) {
        return std::nullopt;
    }
    return NamedValue{std::move(name), std::move(*value)};
}

// The components of `path` (separated by "\", empty ones dropped) into `out`.
void split_path(std::u16string_view path, std::vector<std::u16string_view>& out) {
    out.clear();
    while (!path.empty()) {
        const auto end = path.find(u'\\');
        if (end != 0) {
            out.push_back(path.substr(0, end));
        }
        path.remove_prefix(end == std::u16string_view::npos ? path.size() : end + 1);
    }
}

// Collects the sections at or below one wanted path into one tree.
class SubtreeBuilder {
  public:
    explicit SubtreeBuilder(std::u16string_view path) {
        std::vector<std::u16string_view> components;
        split_path(path, components);
        wanted_.assign(components.begin(), components.end());
    }

    // Starts the section whose path has these components; later values go to
    // it if it lies in the subtree.
    void begin_section(std::span<const std::u16string_view> components) {
        current_ = nullptr;
        if (components.size() > max_registry_depth || components.size() < wanted_.size() ||
            !std::equal(wanted_.begin(), wanted_.end(), components.begin(),
                        [](const auto& a, const auto& b) { return equals_ignoring_case(a, b); })) {
            return;
        }
        if (!root_) {
            // The key keeps its name as the file spells it.
            root_.emplace(wanted_.empty() ? std::u16string_view() : components[wanted_.size() - 1]);
        }
        current_ = &*root_;
        for (std::size_t i = wanted_.size(); i < components.size(); ++i) {
            current_ = &current_->subkey(components[i]);
        }
    }

    // Whether a section whose component at `index` is `component` may lie in
    // the subtree, as far as that component tells.
    bool may_hold(std::size_t index, std::u16string_view component) const {
        return index >= wanted_.size() || equals_ignoring_case(component, wanted_[index]);
    }

    void leave_section() { current_ = nullptr; }
    bool in_subtree() const { return current_ != nullptr; }
    void add_value(std::u16string name, RegistryValue value) {
        current_->set_value(std::move(name), std::move(value));
    }

    std::optional<WineRegistryKey> finish() {
        if (root_) {
            root_->sort_subkeys();
        }
        return std::move(root_);
    }

  private:
    std::vector<std::u16string> wanted_;
    std::optional<WineRegistryKey> root_;
    WineRegistryKey* current_ = nullptr;
};

// The components of a section header, in buffers that one pass reuses for
// every header.
struct Header {
    std::u16string units;  // the components one after another, without separators
    std::vector<std::pair<std::size_t, std::size_t>> bounds;  // start and length of each
    std::vector<std::u16string_view> components;
    std::vector<bool> may_want;  // per builder
};

// Splits the header after "[" into its components (at "\", empty ones
// dropped). False when the header is broken, or as soon as a component shows
// that no builder wants the section: most of a big file is sections nobody
// asked for, and their paths part early from the wanted ones.
bool read_header(std::string_view text, std::span<const SubtreeBuilder> builders, Header& header) {
    header.units.clear();
    header.bounds.clear();
    header.may_want.assign(builders.size(), true);
    std::size_t start = 0;
    const auto end_component = [&] {
        const std::size_t length = header.units.size() - start;
        if (length == 0) {
            return true;
        }
        const std::u16string_view component(header.units.data() + start, length);
        bool wanted = false;
        for (std::size_t i = 0; i < builders.size(); ++i) {
            header.may_want[i] =
                header.may_want[i] && builders[i].may_hold(header.bounds.size(), component);
            wanted = wanted || header.may_want[i];
        }
        header.bounds.emplace_back(start, length);
        start = header.units.size();
        return wanted;
    };
    Unescaper units(text, ']');
    while (auto unit = units.next()) {
        if (*unit != u'\\') {
            header.units += *unit;
        } else if (!end_component()) {
            return false;
        }
    }
    if (!units.ended() || !end_component()) {
        return false;
    }
    header.components.clear();
    for (const auto& [at, length] : header.bounds) {
        header.components.emplace_back(header.units.data() + at, length);
    }
    return true;
}

}  // namespace

const WineRegistryKey* WineRegistryKey::find_subkey(std::u16string_view subkey_name) const {
    const auto found = subkey_index_.find(fold_case(subkey_name));
    return found == subkey_index_.end() ? nullptr : &subkeys[found->second];
}

const RegistryValue* WineRegistryKey::find_value(std::u16string_view value_name) const {
    const auto found = value_index_.find(fold_case(value_name));
    return found == value_index_.end() ? nullptr : &values[found->second].second;
}

WineRegistryKey& WineRegistryKey::subkey(std::u16string_view subkey_name) {
    const auto [at, added] = subkey_index_.try_emplace(fold_case(subkey_name), subkeys.size());
    if (added) {
        subkeys.emplace_back(subkey_name);
    }
    return subkeys[at->second];
}

void WineRegistryKey::set_value(std::u16string value_name, RegistryValue value) {
    const auto [at, added] = value_index_.try_emplace(fold_case(value_name), values.size());
    if (added) {
        values.emplace_back(std::move(value_name), std::move(value));
    } else {
        values[at->second].second = std::move(value);
    }
}

// Windows enumerates subkeys in the order of their upper-cased names. The
// keys are visited from a list rather than by recursion, so the depth of the
// tree never reaches the stack.
void WineRegistryKey::sort_subkeys() {
    std::vector<WineRegistryKey*> pending{this};
    while (!pending.empty()) {
        WineRegistryKey& key = *pending.back();
        pending.pop_back();
        // The index holds each upper-cased name once: sort those, not fresh
        // copies. They are unique, so this order is the one a stable sort gives.
        std::vector<NameIndex::iterator> order;
        order.reserve(key.subkeys.size());
        for (auto entry = key.subkey_index_.begin(); entry != key.subkey_index_.end(); ++entry) {
            order.push_back(entry);
        }
        std::ranges::sort(
            order, [](const auto& left, const auto& right) { return left->first < right->first; });
        std::vector<WineRegistryKey> sorted;
        sorted.reserve(order.size());
        for (auto& entry : order) {
            sorted.push_back(std::move(key.subkeys[entry->second]));
            entry->second = sorted.size() - 1;
        }
        key.subkeys = std::move(sorted);
        for (auto& subkey : key.subkeys) {
            pending.push_back(&subkey);
        }
    }
}

struct WineRegistryReader::State {
    explicit State(std::span<const std::u16string_view> paths)
        : builders(paths.begin(), paths.end()) {}

    std::vector<SubtreeBuilder> builders;
    Header header;
};

WineRegistryReader::WineRegistryReader(std::span<const std::u16string_view> paths)
    : state_(std::make_unique<State>(paths)) {}

WineRegistryReader::~WineRegistryReader() = default;

void WineRegistryReader::read(std::string_view piece) {
    auto& builders = state_->builders;
    LineReader lines(piece);
    while (auto line = lines.next()) {
        if (line->empty()) {
            continue;
        }
        if (line->front() == '[') {
            // The values of a section nobody wants, or of a broken header, are skipped unread.
            const bool wanted = read_header(line->substr(1), builders, state_->header);
            for (auto& builder : builders) {
                if (wanted) {
                    builder.begin_section(state_->header.components);
                } else {
                    builder.leave_section();
                }
            }
        } else if ((line->front() == '"' || line->front() == '@') &&
                   std::ranges::any_of(builders, &SubtreeBuilder::in_subtree)) {
            if (auto value = parse_value_line(*line, lines)) {
                for (auto& builder : builders) {
                    if (builder.in_subtree()) {
                        builder.add_value(value->name, value->value);
                    }
                }
            }
        }
    }
}

std::vector<std::optional<WineRegistryKey>> WineRegistryReader::finish() {
    std::vector<std::optional<WineRegistryKey>> keys;
    keys.reserve(state_->builders.size());
    for (auto& builder : state_->builders) {
        keys.push_back(builder.finish());
    }
    return keys;
}

// Only hex data continues over lines, and it never continues past an empty
// line: a header after one is read as a header, whatever came before.
std::size_t WineRegistryReader::piece_end(std::string_view text) {
    for (auto at = text.rfind("\n["); at != std::string_view::npos && at > 0;
         at = text.rfind("\n[", at - 1)) {
        if (text[at - 1] == '\n' || (text[at - 1] == '\r' && at > 1 && text[at - 2] == '\n')) {
            return at + 1;
        }
    }
    return 0;
}

std::optional<WineRegistryKey> read_wine_registry_key(std::string_view file_text,
                                                      std::u16string_view path) {
    return std::move(read_wine_registry_keys(file_text, std::span(&path, 1)).front());
}

std::vector<std::optional<WineRegistryKey>> read_wine_registry_keys(
    std::string_view file_text, std::span<const std::u16string_view> paths) {
    WineRegistryReader reader(paths);
    reader.read(file_text);
    return reader.finish();
}

}  // namespace nimbo::platform::linux_edition
