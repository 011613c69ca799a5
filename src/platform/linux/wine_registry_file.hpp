#pragma once
// Reader of the text files in which Wine keeps a prefix's registry
// ("WINE REGISTRY Version 2": system.reg, user.reg).
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry.hpp"

namespace nimbo::platform::linux_edition {

// The deepest key the reader keeps: Windows' own registry stops at 512
// levels, so a section below that comes from a damaged file, not from Wine.
inline constexpr std::size_t max_registry_depth = 512;

// One key of a registry file with everything below it. Names are looked up
// through an index by their upper-cased form, so a key with tens of thousands
// of subkeys or values still answers at once.
class WineRegistryKey {
  public:
    explicit WineRegistryKey(std::u16string_view key_name = {}) : name(key_name) {}

    std::u16string name;
    std::vector<std::pair<std::u16string, RegistryValue>> values;
    std::vector<WineRegistryKey> subkeys;  // in the order the registry enumerates them

    const WineRegistryKey* find_subkey(std::u16string_view subkey_name) const;
    const RegistryValue* find_value(std::u16string_view value_name) const;

    // For the reader: the subkey of that name, added at the end if it is new.
    WineRegistryKey& subkey(std::u16string_view subkey_name);
    // For the reader: sets the value, replacing one whose name differs only in case.
    void set_value(std::u16string value_name, RegistryValue value);
    // For the reader: puts the subkeys (of this key and of every one below)
    // in the order Windows enumerates them.
    void sort_subkeys();

  private:
    // Upper-cased name -> position in `subkeys` or `values`.
    using NameIndex = std::unordered_map<std::u16string, std::size_t>;
    NameIndex subkey_index_;
    NameIndex value_index_;
};

// The key at `path` (components separated by "\", relative to the file's root)
// with its whole subtree, or nothing when the file holds no such key. Lines
// that cannot be read are skipped, and so are sections deeper than
// max_registry_depth; no input makes it fail otherwise.
std::optional<WineRegistryKey> read_wine_registry_key(std::string_view file_text,
                                                      std::u16string_view path);

// read_wine_registry_key for each of `paths`, in one pass over the file.
std::vector<std::optional<WineRegistryKey>> read_wine_registry_keys(
    std::string_view file_text, std::span<const std::u16string_view> paths);

// read_wine_registry_keys over a file handed over in pieces, so that a big
// file need not be held whole.
class WineRegistryReader {
  public:
    explicit WineRegistryReader(std::span<const std::u16string_view> paths);
    ~WineRegistryReader();
    WineRegistryReader(const WineRegistryReader&) = delete;
    WineRegistryReader& operator=(const WineRegistryReader&) = delete;

    // The next piece of the file. The pieces read as the whole file would
    // when each but the last ends where piece_end says one may.
    void read(std::string_view piece);
    // The key at each path, after the last piece.
    std::vector<std::optional<WineRegistryKey>> finish();

    // How much of `text`, the part of a file not read yet, may be read as a
    // piece: up to the empty line before its last section header (Wine writes
    // one before each), or 0 when there is none.
    static std::size_t piece_end(std::string_view text);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace nimbo::platform::linux_edition
