// The checks every custom game passes before it is stored: names, executable, identifiers,
// limits, and each action's key binding, console commands or web-hook templates. Each refuses
// with one French message shown as it is, or returns the normalised copy.
#pragma once

#include "custom_games/records.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::custom_games {

inline constexpr std::size_t kMaxCustomGames = 50;
inline constexpr std::size_t kMaxNameChars = 60;
inline constexpr std::size_t kMaxActions = 100;
inline constexpr std::uint64_t kMaxHoldMs = 2000;
inline constexpr std::uint64_t kMaxDelayMs = 10000;
inline constexpr std::size_t kMaxCommands = 20;
inline constexpr std::size_t kMaxUrlChars = 2048;
inline constexpr std::size_t kMaxBodyChars = 4096;
inline constexpr std::string_view kGameIdPrefix = "custom-";
// The refusal of a web-hook address that carries a user name or a password ("nom@serveur").
inline constexpr std::string_view kUserInfoRefused = "L'adresse ne doit pas contenir d'identifiants (nom@serveur)";

// An action already switched off is left as it is (the checks refused it at load).
[[nodiscard]] std::expected<CustomGame, std::string> validate_custom_game(const CustomGame& game);
// A game as the store file holds it, through the same checks, except that an action they refuse
// is kept as it was read and switched off (`switched_off` holds the refusal) instead of refusing
// the game.
[[nodiscard]] std::expected<CustomGame, std::string> validate_stored_custom_game(const CustomGame& game);
// `label` completes the messages: "du jeu", "de l'action".
[[nodiscard]] std::expected<std::string, std::string> check_name(std::string_view text, std::string_view label);
// No executable, the file name with ".exe", or the refusal.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> check_exe_name(
    const std::optional<std::string>& text);
[[nodiscard]] std::expected<CustomAction, std::string> check_action(const CustomAction& action);
[[nodiscard]] bool is_valid_action_id(std::string_view id);
[[nodiscard]] bool is_valid_game_id(std::string_view id);
// A slug of the text (lower case, accents folded, other runs as "-"), cut to `max_len` - 4
// characters, `fallback` when empty, with "-2", "-3"... appended while `taken` says so.
[[nodiscard]] std::string unique_slug(std::string_view text, std::size_t max_len, std::string_view fallback,
                                      const std::function<bool(std::string_view)>& taken);
// The trimmed address, placeholders kept, or the refusal.
[[nodiscard]] std::expected<std::string, std::string> check_webhook_url(std::string_view text);
[[nodiscard]] std::expected<std::optional<std::string>, std::string> check_webhook_body(
    const std::optional<std::string>& text);
// `label`: "l'adresse" or "le corps".
[[nodiscard]] std::expected<void, std::string> check_placeholders(std::string_view text, std::string_view label);
// The connection settings in their normalised form, or the refusal.
[[nodiscard]] std::expected<RconSettings, std::string> check_rcon_settings(const RconSettings& settings);

}  // namespace trovalen::custom_games
