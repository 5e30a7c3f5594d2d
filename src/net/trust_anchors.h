// The root certificates of the public web PKI that the program carries inside itself.
#pragma once

#include <span>
#include <string_view>

namespace trovalen::net {

// One PEM text per root certificate, built into the program.
std::span<const std::string_view> carried_root_pems();

}  // namespace trovalen::net
