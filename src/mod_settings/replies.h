// What a game's mod or server says back to the mod settings commands: the values of a read, the
// verdict on a write, and the short French texts the streamer sees. Mods answer with a JSON
// object (`ok`, `error` or `erreur`, `msg`, `message`, `action`) or with text beginning with a
// status word ("OK", "ERROR", "ERREUR", "ATTENTE"); server plug-ins answer with the server's reply
// text, where "§c" marks a refusal and "unknown" a missing plug-in. Every text from a mod or a
// server reaches the page shortened; the pages show it as text.
#pragma once

#include "catalog/records.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::mod_settings {

using catalog::Json;

// A write's confirmation text, or the error text that ends the command.
using WriteVerdict = std::expected<std::string, std::string>;

// The text without white space at its ends, cut to 200 characters followed by "…" when longer.
[[nodiscard]] std::string shorten_reply_text(std::string_view text);

// A mod's refusal text as the French message for the streamer.
[[nodiscard]] std::string explain_mod_refusal(std::string_view refusal);

// The refusal text of an answer object whose `ok` is false: `error` when a string, else `erreur`
// when a string, else "refusé". Nothing when the answer is no such object.
[[nodiscard]] std::optional<std::string> read_refusal(const Json& answer);

[[nodiscard]] WriteVerdict interpret_write_answer(std::uint16_t status, std::string_view body);
[[nodiscard]] WriteVerdict interpret_rcon_reply(std::string_view reply);

// The (key, value) pairs, in catalogue order, of the readable settings whose effective read
// path is `path`, found in the mod's answer to that path.
[[nodiscard]] std::vector<std::pair<std::string, Json>> extract_read_values(const catalog::SettingsDef& def,
                                                                            std::string_view path, const Json& answer);

}  // namespace trovalen::mod_settings
