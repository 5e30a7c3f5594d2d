// The application's identity: its version (as the package prints it) and its product title.
#pragma once

#include <string_view>

namespace trovalen {

inline constexpr char kAppVersion[] = "1.0.94";
inline constexpr std::string_view kProductTitle = "Trovalen ZEZA";

}  // namespace trovalen
