#pragma once
#include <cstddef>
#include <span>
#include <string>

namespace nimbo::base {

// Lower-case hexadecimal digits of `bytes`, two per byte.
std::string lower_hex(std::span<const unsigned char> bytes);

}  // namespace nimbo::base
