// The record of one game's catalogue entry and its nested records: how actions reach the game,
// the actions rules can send, their parameters and request templates, the mod's per-game
// settings, and the install, launch and companion data of the game or its mod.
#pragma once

#include "base/json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::catalog {

using json::Json;

// How a game's actions reach it. The order is the one in which errors list the names.
enum class GameTransport { keyinput, webhook, rcon, none };

// The kind of installer a mod's setup program was built with (absent counts as inno).
enum class InstallerType { inno, nsis };

// What values an action parameter takes.
enum class ParamKind { int_, float_, string, choice };

// How the mod's per-game settings are written.
enum class SettingsFormat { query, path, json, rcon };

// HTTP method of a json-format settings write.
enum class SettingsMethod { post, put };

// The control and value type of one mod setting.
enum class SettingKind { bool_, int_, float_, choice, text, button, flags };

// The names as catalogues write them ("webhook", "int", "POST", ...).
std::string_view name_of(GameTransport value);
std::string_view name_of(InstallerType value);
std::string_view name_of(ParamKind value);
std::string_view name_of(SettingsFormat value);
std::string_view name_of(SettingsMethod value);
std::string_view name_of(SettingKind value);

// Where the game is reached: the web hook's base address, or the RCON host, port and password
// file (relative to the game's install folder). The transport decides which fields matter.
struct Endpoint {
  std::optional<std::string> base_url;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::optional<std::string> password_file;

  bool operator==(const Endpoint&) const = default;
};

// One option of a choice parameter, a choice setting or a box of a flags setting.
struct Choice {
  std::string value;
  std::optional<std::string> label;
  std::optional<std::string> group;

  bool operator==(const Choice&) const = default;
};

// A value that a rule sets for an action, filled into the action's request.
struct ParamDef {
  std::string name;
  std::string label;
  ParamKind kind = ParamKind::int_;
  std::optional<Json> default_value;  // key "default"; numbers keep their integer or fraction form
  std::optional<double> min;
  std::optional<double> max;
  std::vector<Choice> choices;
  bool optional = false;

  bool operator==(const ParamDef&) const = default;
};

// One query parameter of a web hook request; `value` is a template, `name` is not.
struct QueryParam {
  std::string name;
  std::string value;

  bool operator==(const QueryParam&) const = default;
};

// How an action reaches the game: a web hook path with query parameters, or RCON command lines.
struct RequestTemplate {
  std::optional<std::string> path;
  std::vector<QueryParam> query;
  std::vector<std::string> commands;

  bool operator==(const RequestTemplate&) const = default;
};

// The action that takes over from a retired one, with values for its parameters.
struct Replacement {
  std::string action;
  std::map<std::string, Json, std::less<>> params;  // ordered by the bytes of the key

  bool operator==(const Replacement&) const = default;
};

// One action that rules can send to the game.
struct ActionDef {
  std::string id;
  std::string label;
  std::string category;
  std::vector<ParamDef> params;
  std::optional<std::string> binding;
  std::optional<std::string> description;
  std::optional<std::string> icon;
  bool dangerous = false;
  std::optional<RequestTemplate> request;
  bool hidden = false;
  std::optional<Replacement> replaced_by;

  bool operator==(const ActionDef&) const = default;
};

// One setting of the game's mod.
struct SettingDef {
  std::string key;
  std::string label;
  SettingKind kind = SettingKind::bool_;
  std::optional<std::string> field;
  std::optional<std::string> group;
  std::optional<std::string> read;
  std::optional<std::string> read_path;
  std::optional<std::string> write;
  std::optional<SettingsMethod> method;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> step;
  std::vector<Choice> choices;
  std::optional<std::string> description;

  bool operator==(const SettingDef&) const = default;
};

// How the mod's per-game settings are read and written.
struct SettingsDef {
  SettingsFormat format = SettingsFormat::query;
  std::optional<std::string> read_path;
  std::optional<std::string> write_path;
  std::optional<std::string> write_template;
  std::optional<SettingsMethod> method;
  std::optional<Json> body;
  std::vector<SettingDef> items;

  bool operator==(const SettingsDef&) const = default;
};

// Everything the application knows about one game.
struct GameCatalog {
  std::string game;
  std::string label;
  GameTransport transport = GameTransport::none;
  std::optional<Endpoint> endpoint;
  std::optional<std::uint32_t> steam_app_id;
  std::optional<std::uint32_t> game_steam_app_id;
  std::optional<std::string> installer_app_id;
  std::optional<InstallerType> installer_type;
  std::optional<std::string> install_check_path;
  std::optional<std::string> companion_exe;
  bool companion_required = false;
  std::vector<std::string> companion_args;
  bool own_game = false;
  std::vector<std::string> own_data;
  std::optional<std::string> launch_relative_path;
  std::vector<std::string> game_process_names;
  std::optional<std::string> uninstall_registry_key;
  // Where a sandboxed game keeps its session, relative to the game folder.
  std::optional<std::string> sandbox_session_path;
  std::optional<std::string> connect_address;
  std::optional<std::string> art;
  std::optional<std::string> tag;
  std::optional<std::string> description;
  std::optional<std::string> mod_version;
  std::optional<std::string> author;
  bool pack = false;
  std::vector<ActionDef> actions;
  std::optional<SettingsDef> settings;

  bool operator==(const GameCatalog&) const = default;
};

}  // namespace trovalen::catalog
