// The JSON member names that hold a password, an API key or a secret in the application's
// stores. A store that keeps such a member (also one only read on its way to the secret store)
// adds its name here: copies that leave the data folder, such as the automatic backups, drop
// every member listed.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace trovalen {

inline constexpr std::array<std::string_view, 5> kSecretMemberNames{
    "sign_api_key",   // settings.json: the signing-service key, read once and moved to the secret store
    "password",       // game links that log in (web hooks, mod servers)
    "rcon_password",  // the RCON games' servers
    "api_key",        // outside services reached with a key
    "secret",         // shared secrets of web hooks
};

// Whether a member name is one of the secret names (exact, case-sensitive).
[[nodiscard]] constexpr bool is_secret_member_name(std::string_view key) {
  return std::find(kSecretMemberNames.begin(), kSecretMemberNames.end(), key) != kSecretMemberNames.end();
}

}  // namespace trovalen
