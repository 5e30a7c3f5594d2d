// The records of a custom game: the games the streamer defines (a name, an executable, key,
// web-hook and RCON actions, a console connection), their JSON form shared by the store file and
// the pages, and the summary the pages receive, which never carries the password.
#pragma once

#include "base/json_mapping.h"
#include "server_link/server_link.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trovalen::custom_games {

using json::Json;

enum class WebhookMethod : std::uint8_t { get, post };

// "GET" / "POST".
[[nodiscard]] std::string_view name_of(WebhookMethod method) noexcept;

struct KeyAction {
  std::string binding;
  std::uint64_t hold_ms = 0;
  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};
BOOST_DESCRIBE_STRUCT(KeyAction, (), (binding, hold_ms))

struct WebhookAction {
  WebhookMethod method = WebhookMethod::get;
  std::string url;
  std::optional<std::string> body;
  friend bool operator==(const WebhookAction&, const WebhookAction&) = default;
};
BOOST_DESCRIBE_STRUCT(WebhookAction, (), (method, url, body))

struct RconAction {
  std::vector<std::string> commands;
  std::uint64_t delay_ms = 0;
  friend bool operator==(const RconAction&, const RconAction&) = default;
};
BOOST_DESCRIBE_STRUCT(RconAction, (), (commands, delay_ms))

// What an action does; its JSON object names the variant in "type".
using ActionKind = std::variant<KeyAction, WebhookAction, RconAction>;

struct CustomAction {
  std::string id;
  std::string name;
  ActionKind kind;
  // Set when a check refuses the action as the store file holds it (a check added after the file
  // was written): why. The action is kept as it was read, never run, and left out of shared
  // scenes until the streamer changes it. In memory only.
  std::optional<std::string> switched_off;
  friend bool operator==(const CustomAction&, const CustomAction&) = default;
};
BOOST_DESCRIBE_STRUCT(CustomAction, (), (id, name, kind))

struct RconSettings {
  ConnectionMethod method = ConnectionMethod::rcon;
  std::string host;
  std::uint16_t port = 0;
  // In memory only: the store file never holds it, the credential store does.
  std::optional<std::string> password;
  friend bool operator==(const RconSettings&, const RconSettings&) = default;
};

struct CustomGame {
  std::string id;
  std::string name;
  std::optional<std::string> exe;
  std::vector<CustomAction> actions;
  std::optional<RconSettings> rcon;
  // Brought by a scene someone shared: where its web hooks may connect is checked at each send
  // (stored as "imported": true, after the actions).
  bool imported = false;
  friend bool operator==(const CustomGame&, const CustomGame&) = default;
};
// Read in this order; written by custom_game_store_json (the store's own order, never the
// password).
BOOST_DESCRIBE_STRUCT(CustomGame, (), (id, name, exe, actions, rcon, imported))

// ---- JSON forms ------------------------------------------------------------------------------

json::RecordForm json_record_form(json::MapTag, const KeyAction*);
json::RecordForm json_record_form(json::MapTag, const WebhookAction*);
json::RecordForm json_record_form(json::MapTag, const RconAction*);
json::RecordForm json_record_form(json::MapTag, const CustomAction*);
json::RecordForm json_record_form(json::MapTag, const CustomGame*);

// "GET" or "POST", exactly.
Json to_json_value(json::MapTag, WebhookMethod method);
[[nodiscard]] json::Status from_json_value(json::MapTag, const Json& value, WebhookMethod& out);

// The action's record tagged by "type" ("key", "webhook", "rcon"), the type first.
Json to_json_value(json::MapTag, const ActionKind& kind);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& value, ActionKind& out);

// Read only: the connection's method reads as "rcon" or "servertap" exactly (with this module's
// wording of a refusal); the store never writes the password.
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& value, RconSettings& out);

// Reads a game from its JSON object: unknown members ignored, a missing required member, a value
// of the wrong kind or an unexpected enumeration value refuse the whole game with a French
// message that names the member and its place ("actions[2].kind.method : ...").
[[nodiscard]] std::expected<CustomGame, std::string> read_custom_game(const Json& value);

// The action as the pages and the store write it: id, name, kind (type first).
[[nodiscard]] Json custom_action_json(const CustomAction& action);
// The game as the store file holds it: members in order, exe null when absent, rcon left out
// when none, and never a password.
[[nodiscard]] Json custom_game_store_json(const CustomGame& game);

// What the pages receive for one game's connection.
struct RconSummary {
  ConnectionMethod method = ConnectionMethod::rcon;
  std::string host;
  std::uint16_t port = 0;
  bool password_set = false;
  bool configured = false;
  std::optional<std::string> problem;
};

// What the pages receive for one game.
struct CustomGameSummary {
  std::string id;
  std::string name;
  std::optional<std::string> exe;
  std::optional<RconSummary> rcon;
  std::vector<CustomAction> actions;
};

// "RCON non configuré pour ce jeu (reason)" for the first rule that the settings break, or none.
[[nodiscard]] std::optional<std::string> rcon_problem(const RconSettings& settings);
[[nodiscard]] CustomGameSummary custom_game_summary(const CustomGame& game);
[[nodiscard]] std::vector<CustomGameSummary> custom_game_summaries(const std::vector<CustomGame>& games);
// {id, name, exe, rcon, actions}; the connection as {method, host, port, password_set,
// configured, problem}.
[[nodiscard]] Json summary_json(const CustomGameSummary& summary);
[[nodiscard]] Json summaries_json(const std::vector<CustomGameSummary>& summaries);

// The game with no console connection (what scenes carry and compare).
[[nodiscard]] CustomGame without_rcon(CustomGame game);

// The mark of an imported game after the streamer's edit: kept while every web-hook address of
// the edited game is one the imported game already had (an address the streamer typed makes the
// game their own).
[[nodiscard]] bool keeps_import_mark(const CustomGame& previous, const CustomGame& edited);

}  // namespace trovalen::custom_games
