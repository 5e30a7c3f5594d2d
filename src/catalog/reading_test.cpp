#include "catalog/reading.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace trovalen::catalog {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A catalogue of the key-input transport (nothing checked beyond the game id) with `extra`
// members placed before `actions`.
std::string entry(std::string_view extra, std::string_view actions = "[]") {
  return fmt::format(R"({{"game": "demo", "label": "Démo", "transport": "keyinput", {} "actions": {}}})", extra,
                     actions);
}

// Reads without the validation, for records that only the reader has to accept.
std::expected<GameCatalog, std::string> read_unchecked(const std::string& text) {
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(value.error().to_string());
  return parse_game_catalog_value(*value);
}

struct ReadCase {
  std::string name;
  std::string text;
  std::string error;  // empty: the text reads
};

TEST(CatalogReading, AcceptsAndRefusesDocuments) {
  const std::vector<ReadCase> cases = {
      {"smallest", R"({"game":"a","label":"b","transport":"none","actions":[]})", ""},
      {"missing actions", R"({"game":"a","label":"b","transport":"none"})", "missing field `actions`"},
      {"missing game and label names game", R"({"transport":"none","actions":[]})", "missing field `game`"},
      {"capital Game is unknown", R"({"Game":"a","label":"b","transport":"none","actions":[]})",
       "missing field `game`"},
      {"unknown keys skipped and repeated", entry(R"("x": {"y": [1, {"z": null}]}, "x": 3,)"), ""},
      {"known key twice", entry(R"("art": "a", "art": "a",)"), "duplicate key \"art\""},
      {"repeated key inside an unknown member", entry(R"("status": {"path": 1, "path": 2},)"), ""},
      {"repeated parameter value of a replacement", entry("", R"([{"id":"a","label":"A","category":"c",
           "hidden":true,"replaced_by":{"action":"b","params":{"kind":1,"kind":2}}},
           {"id":"b","label":"B","category":"c","params":[{"name":"kind","label":"K","kind":"int"}]}])"),
       ""},
      {"repeated key of a positional record", entry("", R"([["a","A","c",[{"name":"n","label":"N","name":"m"}]]])"),
       "duplicate key \"name\""},
      {"repeated key of a setting", entry(R"("settings": {"items": [{"key":"k","key":"k"}]},)"),
       "duplicate key \"key\""},
      {"known key twice after null", entry(R"("art": null, "art": "a",)"), "duplicate key \"art\""},
      {"nested known key twice", entry("", R"([{"id":"a","id":"a","label":"l","category":"c"}])"),
       "duplicate key \"id\""},
      {"null optional fields", entry(R"("endpoint": null, "settings": null, "installer_type": null, "art": null,
           "steam_app_id": null,)"),
       ""},
      {"null companion_required", entry(R"("companion_required": null,)"), "companion_required: invalid type: null"},
      {"null own_data", entry(R"("own_data": null,)"), "own_data: invalid type: null"},
      {"null label", R"({"game":"a","label":null,"transport":"none","actions":[]})", "label: invalid type: null"},
      {"largest steam id", entry(R"("steam_app_id": 4294967295,)"), ""},
      {"steam id too large", entry(R"("steam_app_id": 4294967296,)"), "invalid value: integer `4294967296`"},
      {"negative steam id", entry(R"("steam_app_id": -1,)"), "invalid value: integer `-1`"},
      {"steam id with fraction", entry(R"("steam_app_id": 480.0,)"), "invalid type: floating point"},
      {"steam id as text", entry(R"("steam_app_id": "480",)"), "invalid type: string \"480\""},
      {"port 65536", entry(R"("endpoint": {"port": 65536},)"), "endpoint.port: invalid value"},
      {"white space around", " \t\r\n" + entry("") + " \r\n\t", ""},
      {"second object", entry("") + "{}", "at line 1"},
      {"empty text", "", "at line 1 column 1"},
      {"white space only", " \n ", "at line 2"},
      {"document is a string", R"("demo")", "expected struct GameCatalog"},
      {"byte-order mark", "\xEF\xBB\xBF" + entry(""), "at line 1 column 1"},
      {"unknown transport", R"({"game":"a","label":"b","transport":"socket","actions":[]})",
       "unknown variant `socket`, expected one of `keyinput`, `webhook`, `rcon`, `none`"},
      {"transport with capital", R"({"game":"a","label":"b","transport":"Webhook","actions":[]})",
       "unknown variant `Webhook`"},
      {"transport as single-member object", R"({"game":"a","label":"b","transport":{"none":null},"actions":[]})", ""},
      {"installer type object with value", entry(R"("installer_type": {"nsis": 1},)"), "installer_type: invalid type"},
      {"empty game refused by validation", R"({"game":"","label":"b","transport":"none","actions":[]})",
       "catalog has an empty game id"},
      {"syntax error wins over validation", R"({"game":"","label":"b" "transport":"none","actions":[]})", "at line 1"},
      // Actions in both forms.
      {"positional action", entry("", R"([["a", "A", "c"]])"), ""},
      {"positional action too short", entry("", R"([["a", "A"]])"),
       "actions[0]: invalid length 2, expected struct ActionDef with 11 elements"},
      {"positional action too long", entry("", R"([["a","A","c",[],null,null,null,false,null,false,null,1]])"),
       "invalid length 12"},
      {"action that is null", entry("", "[null]"), "actions[0]: invalid type: null, expected struct ActionDef"},
      {"null params", entry("", R"([{"id":"a","label":"A","category":"c","params":null}])"),
       "actions[0].params: invalid type: null"},
      {"null dangerous", entry("", R"([{"id":"a","label":"A","category":"c","dangerous":null}])"),
       "actions[0].dangerous: invalid type: null"},
      {"param kind with capital", entry("", R"([{"id":"a","label":"A","category":"c",
           "params":[{"name":"n","label":"N","kind":"Int"}]}])"),
       "unknown variant `Int`, expected one of `int`, `float`, `string`, `choice`"},
      {"param kind object", entry("", R"([{"id":"a","label":"A","category":"c",
           "params":[{"name":"n","label":"N","kind":{"int":null}}]}])"),
       ""},
      {"param min as text", entry("", R"([{"id":"a","label":"A","category":"c",
           "params":[{"name":"n","label":"N","kind":"int","min":"1"}]}])"),
       "params[0].min: invalid type"},
      {"param choices null", entry("", R"([{"id":"a","label":"A","category":"c",
           "params":[{"name":"n","label":"N","kind":"choice","choices":null}]}])"),
       "choices: invalid type: null"},
      {"param positional two elements", entry("", R"([{"id":"a","label":"A","category":"c","params":[["n","N"]]}])"),
       "invalid length 2, expected struct ParamDef with 8 elements"},
      {"choice value a number", entry("", R"([{"id":"a","label":"A","category":"c",
           "params":[{"name":"n","label":"N","kind":"choice","choices":[{"value":1}]}]}])"),
       "choices[0].value: invalid type: integer `1`"},
      {"query as object", entry("", R"([{"id":"a","label":"A","category":"c","request":{"query":{}}}])"),
       "request.query: invalid type: map"},
      {"query param positional one element", entry("", R"([{"id":"a","label":"A","category":"c",
           "request":{"query":[["n"]]}}])"),
       "invalid length 1, expected struct QueryParam with 2 elements"},
      {"replacement empty array", entry("", R"([{"id":"a","label":"A","category":"c","replaced_by":[]}])"),
       "invalid length 0, expected struct Replacement with 2 elements"},
      {"replacement params null", entry("", R"([{"id":"a","label":"A","category":"c",
           "replaced_by":{"action":"b","params":null}}])"),
       "replaced_by.params: invalid type: null"},
      // Settings.
      {"setting kind with space", entry(R"("settings": {"items": [{"key":"k","label":"L","kind":" bool"}]},)"),
       "unknown variant ` bool`"},
      {"setting kind object with two members",
       entry(R"("settings": {"items": [{"key":"k","label":"L","kind":{"bool":null,"int":null}}]},)"),
       "kind: invalid type"},
      {"setting positional fifteen elements",
       entry(R"("settings": {"items": [["k","L","bool",null,null,null,null,null,null,null,null,null,[],null,1]]},)"),
       "invalid length 15, expected struct SettingDef with 14 elements"},
      {"setting choices null as thirteenth element",
       entry(R"("settings": {"items": [["k","L","bool",null,null,null,null,null,null,null,null,null,null]]},)"),
       "items[0][12]: invalid type: null"},
      {"settings without items", entry(R"("settings": {"format": "json"},)"), "missing field `items`"},
      {"settings format null", entry(R"("settings": {"format": null, "items": []},)"), "format: invalid type: null"},
  };
  for (const auto& c : cases) {
    auto read = parse_game_catalog_text(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.has_value()) << c.name << ": " << read.error();
    } else {
      EXPECT_THAT(read ? std::string("(accepted)") : read.error(), HasSubstr(c.error)) << c.name;
    }
  }
}

TEST(CatalogReading, FieldErrorsOfTextCarryTheirPosition) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"game\": \"a\",\n \"label\": 5, \"transport\": \"none\", \"actions\": []}",
       "label: invalid type: integer `5`, expected a string at line 2 column 12"},
      {"{\"game\": \"a\", \"label\": \"b\", \"transport\": \"none\",\n\"actions\": [[\"x\", \"X\", \"c\"],\n  {\"id\": "
       "1}]}",
       "actions[1].id: invalid type: integer `1`, expected a string at line 3 column 11"},
      {"{\"game\": \"a\", \"label\": \"b\", \"actions\": []}", "missing field `transport` at line 1 column 1"},
  };
  for (const auto& [text, error] : cases) {
    auto read = parse_game_catalog_text(text);
    EXPECT_EQ(read ? std::string("(accepted)") : read.error(), error) << text;
  }
}

TEST(CatalogReading, ReadsFieldValuesAndDefaults) {
  auto read = read_unchecked(
      entry(R"("endpoint": {}, "companion_args": [], "installer_type": {"nsis": null}, "sandbox_session_path": "s",)",
            R"([{"id":"a","label":"A","category":"c","params":[
            {"name":"n","label":"N","kind":"float","default":5,"min":5,"max":1e3},
            {"name":"m","label":"M","kind":"int","default":5.0},
            ["o","O","choice",null,null,null,[["x",null,"g"]]]],
          "request":{"path":"/p","query":[["q","{n}"]]},
          "replaced_by":["b",{"z":1,"y":2,"z":3}]}])"));
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_TRUE(read->endpoint.has_value());
  EXPECT_EQ(*read->endpoint, Endpoint{});
  EXPECT_EQ(read->installer_type, InstallerType::nsis);
  EXPECT_EQ(read->sandbox_session_path, "s");
  const auto& action = read->actions.at(0);
  EXPECT_EQ(action.params[0].min, 5.0);
  EXPECT_EQ(action.params[0].max, 1000.0);
  // The validation tells 5 from 5.0 for an int parameter: the form of the number is kept.
  EXPECT_TRUE(action.params[0].default_value->is_int64() || action.params[0].default_value->is_uint64());
  EXPECT_TRUE(action.params[1].default_value->is_double());
  EXPECT_EQ(action.params[2].choices, (std::vector<Choice>{{"x", std::nullopt, "g"}}));
  EXPECT_EQ(action.request->query, (std::vector<QueryParam>{{"q", "{n}"}}));
  // A repeated parameter name in a replacement keeps its last value; keys are ordered.
  ASSERT_TRUE(action.replaced_by.has_value());
  EXPECT_EQ(action.replaced_by->params.size(), 2U);
  EXPECT_EQ(action.replaced_by->params.at("z"), Json(3));
  EXPECT_EQ(action.replaced_by->params.begin()->first, "y");
  EXPECT_FALSE(action.dangerous);
  EXPECT_FALSE(action.hidden);
}

TEST(CatalogReading, WritesKeysInRecordOrderAndReadsBack) {
  auto smallest = parse_game_catalog_text(R"({"actions":[],"transport":"none","label":"b","game":"a"})");
  ASSERT_TRUE(smallest.has_value());
  EXPECT_EQ(json::to_compact(to_json(*smallest)), R"({"game":"a","label":"b","transport":"none","actions":[]})");

  auto full = read_unchecked(entry(
      R"("endpoint": {"port": 0}, "steam_app_id": 7, "own_data": [], "companion_required": false, "pack": true,
         "settings": {"format": "json", "method": "PUT", "body": {"{key}": "{value}"},
                      "items": [{"key": "k", "label": "L", "kind": "flags", "choices": [{"value": "0"}], "min": 1}]},)",
      R"([{"id":"a","label":"A","category":"c","params":[{"name":"n","label":"N","kind":"int","optional":true}],
          "dangerous":true,"request":{},"hidden":true,"replaced_by":{"action":"b"}}])"));
  ASSERT_TRUE(full.has_value()) << full.error();
  Json written = to_json(*full);
  EXPECT_EQ(json::to_compact(written.at("actions").at(0)),
            R"({"id":"a","label":"A","category":"c","params":[{"name":"n","label":"N","kind":"int","optional":true}],)"
            R"("binding":null,"dangerous":true,"request":{},"hidden":true,"replaced_by":{"action":"b"}})");
  EXPECT_EQ(json::to_compact(written.at("endpoint")), R"({"port":0})");
  EXPECT_FALSE(written.as_object().contains("own_data"));
  EXPECT_FALSE(written.as_object().contains("companion_required"));
  auto again = parse_game_catalog_value(written);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(*again, *full);
  auto again_text = read_unchecked(json::to_pretty(written));
  ASSERT_TRUE(again_text.has_value()) << again_text.error();
  EXPECT_EQ(*again_text, *full);
}

TEST(CatalogReading, ValueReaderDoesNotValidate) {
  auto value = json::parse_strict(R"({"game":"","label":"b","transport":"none","actions":[]})");
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE(parse_game_catalog_value(*value).has_value());
  EXPECT_THAT(parse_game_catalog_value(Json(nullptr)).error(), StartsWith("invalid type: null"));
}

}  // namespace
}  // namespace trovalen::catalog
