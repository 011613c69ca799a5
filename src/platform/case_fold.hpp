#pragma once
// Letter case as Windows ignores it in registry key names and file names,
// after Wine's table: the upper case of Latin, Greek and Cyrillic letters.
#include <string>
#include <string_view>

namespace nimbo::platform {

char16_t fold_case(char16_t unit);
std::u16string fold_case(std::u16string_view text);

bool equals_ignoring_case(std::u16string_view left, std::u16string_view right);
// UTF-8 names; bytes that are not UTF-8 compare as themselves.
bool equals_ignoring_case(std::string_view left, std::string_view right);

}  // namespace nimbo::platform
