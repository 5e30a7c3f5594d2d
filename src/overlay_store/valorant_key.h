// The streamer's key for the Valorant statistics service: kept in the secret store, held in
// memory for the Valorant overlays, and taken over from the valorant-key.json that older versions
// wrote in the clear.
#pragma once

#include "base/locked.h"
#include "base/secret_text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::platform {
class SecretStore;
}

namespace trovalen::overlay_store {

inline constexpr std::string_view kValorantKeyFileName = "valorant-key.json";
// The secret store's entry of the key.
inline constexpr std::string_view kValorantSecretName = "com.trovalen.zeza/valorant";

// The key in memory: none when no usable key is stored.
using ValorantKey = Locked<std::optional<SecretText>>;

// The key as it may be used: trimmed of white space, then 20 to 100 visible ASCII characters
// (33 to 126); none otherwise.
[[nodiscard]] std::optional<SecretText> usable_valorant_key(std::string_view text);

struct ValorantKeyLoad {
  std::optional<SecretText> key;
  std::optional<std::string> notice;  // a damaged valorant-key.json, for the start-up warnings
};

// The key at start-up: the secret store's, else the one an older version left in
// valorant-key.json. Once the secret store holds the key (moved there from the file, or already
// there), the file and every copy of it are deleted, so that a key removed later never comes back
// from them. Without a secret store the file's key is used and the file left as it is. Never
// fails.
[[nodiscard]] ValorantKeyLoad load_valorant_key(const std::filesystem::path& data_folder,
                                                platform::SecretStore* secrets);

// Once the secret store holds a new key (or none): valorant-key.json and its backup are deleted
// and the key they held is taken out of the set-aside copies, so no copy stays in the clear.
void forget_valorant_key_file(const std::filesystem::path& data_folder);

}  // namespace trovalen::overlay_store
