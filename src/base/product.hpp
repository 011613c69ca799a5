#pragma once
// The program's identity: fixed names, the same in every build.
#include <string_view>

namespace nimbo::base {

inline constexpr std::string_view product_name = "Nimbo RP Launcher";
inline constexpr std::string_view identifier = "com.nimborp.launcher";
inline constexpr std::string_view package_name = "nimbo-launcher";

}  // namespace nimbo::base
