#include "mod_settings/setting_values.h"

#include "base/json.h"

#include <gtest/gtest.h>

namespace trovalen::mod_settings {
namespace {

using catalog::Choice;
using catalog::SettingDef;
using catalog::SettingKind;

constexpr std::string_view kLargest =
    "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514"
    "382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222"
    "948165808559332123348274797826204144723168738177180919299881250404026184124858368";

SettingDef setting(SettingKind kind) { return SettingDef{.key = "k", .label = "Volume", .kind = kind}; }

TEST(SettingValues, ChecksAndTextsOfEveryKind) {
  SettingDef ranged = setting(SettingKind::int_);
  ranged.min = 0;
  ranged.max = 100;
  SettingDef open_top = setting(SettingKind::int_);
  open_top.min = 0;
  SettingDef real = setting(SettingKind::float_);
  real.min = 0.5;
  real.max = 2.5;
  SettingDef choice = setting(SettingKind::choice);
  choice.choices = {Choice{.value = "easy"}, Choice{.value = "1"}};
  SettingDef flags = setting(SettingKind::flags);
  flags.choices = {Choice{.value = "1"},  Choice{.value = "+02"}, Choice{.value = "4"},
                   Choice{.value = "31"}, Choice{.value = "-3"},  Choice{.value = "x"}};
  SettingDef words_only = setting(SettingKind::flags);
  words_only.choices = {Choice{.value = "low"}};
  const std::string long_text(201, 'a');
  std::string emoji_text;
  for (int i = 0; i < 200; ++i) emoji_text += "\xF0\x9F\x98\x80";

  struct Case {
    SettingDef setting;
    std::string value;   // JSON
    std::string result;  // "!" before an error text
  };
  const Case cases[] = {
      {setting(SettingKind::bool_), "true", "1"},
      {setting(SettingKind::bool_), "false", "0"},
      {setting(SettingKind::bool_), "1", "!« Volume » : oui ou non attendu"},
      {ranged, "5.0", "5"},
      {ranged, "5.5", "!« Volume » : nombre entier attendu"},
      {ranged, "100", "100"},
      {ranged, "101", "!« Volume » : entre 0 et 100"},
      {ranged, "\"5\"", "!« Volume » : nombre attendu"},
      {open_top, "-1", "!« Volume » : entre 0 et " + std::string(kLargest)},
      {real, "2", "2"},
      {real, "2.5", "2.5"},
      {real, "3", "!« Volume » : entre 0.5 et 2.5"},
      {setting(SettingKind::float_), "1e20", "1e20"},
      {choice, "\"1\"", "1"},
      {choice, "1", "!« Volume » : choix attendu"},
      {choice, "\"Easy\"", "!« Volume » : choix inconnu"},
      {setting(SettingKind::text), "\"\"", ""},
      {setting(SettingKind::text), '"' + long_text + '"', "!« Volume » : 200 caractères au plus"},
      {setting(SettingKind::text), '"' + emoji_text + '"', emoji_text},
      {setting(SettingKind::text), "3", "!« Volume » : texte attendu"},
      {setting(SettingKind::button), "null", "1"},
      {flags, "6", "6"},
      {flags, "22", "22"},
      {flags, "8", "!« Volume » : case inconnue"},
      {flags, "1", "!« Volume » : case inconnue"},
      {flags, "-1", "!« Volume » : cases attendues"},
      {flags, "1.5", "!« Volume » : cases attendues"},
      {flags, "-0.0", "0"},
      {words_only, "0", "0"},
      {words_only, "1", "!« Volume » : case inconnue"},
  };
  for (const Case& c : cases) {
    auto got = check_setting_value(c.setting, json::parse_strict(c.value).value());
    std::string shown = got ? *got : "!" + got.error();
    EXPECT_EQ(shown, c.result) << c.value;
  }
}

TEST(SettingValues, TemplateValuesAndJsonValues) {
  SettingDef text = setting(SettingKind::text);
  const std::string forty(40, 'a');
  const std::string forty_one(41, 'a');
  for (std::string_view ok : {std::string_view("a"), std::string_view("Hard-mode_2.0"), std::string_view(forty)}) {
    EXPECT_TRUE(check_template_value(text, ok)) << ok;
  }
  for (std::string_view refused : {std::string_view(""), std::string_view("a b"), std::string_view("a/b"),
                                   std::string_view("caf\xC3\xA9"), std::string_view(forty_one)}) {
    auto checked = check_template_value(text, refused);
    EXPECT_EQ(checked ? std::string() : checked.error(), "« Volume » : valeur refusée") << refused;
  }
  EXPECT_EQ(setting_json_value(setting(SettingKind::int_), Json(5.0), "5"), Json(5));
  EXPECT_EQ(setting_json_value(setting(SettingKind::flags), Json(1e300), "x"), Json(INT64_MAX));
  EXPECT_EQ(setting_json_value(setting(SettingKind::float_), Json(2), "2"), Json(2.0));
  EXPECT_EQ(setting_json_value(setting(SettingKind::bool_), Json(true), "1"), Json(true));
  EXPECT_EQ(setting_json_value(setting(SettingKind::choice), Json("easy"), "easy"), Json("easy"));
  EXPECT_EQ(setting_json_value(setting(SettingKind::button), Json(nullptr), "1"), Json(true));
}

TEST(SettingValues, RoutesReadPathsAndWhichGamesHaveSettings) {
  catalog::SettingsDef def{.format = catalog::SettingsFormat::path,
                           .read_path = "/all",
                           .write_path = "/w",
                           .write_template = "/set/{key}/{value}"};
  SettingDef own{.key = "a", .label = "A", .field = "wireA", .read = "x", .read_path = "/mine", .write = "/own"};
  SettingDef plain{.key = "b", .label = "B"};
  EXPECT_EQ(wire_name(own), "wireA");
  EXPECT_EQ(wire_name(plain), "b");
  EXPECT_EQ(effective_read_path(def, own), "/mine");
  EXPECT_EQ(effective_read_path(def, plain), "/all");
  EXPECT_FALSE(is_readable(def, plain)) << "no read";
  EXPECT_EQ(write_route(def, own), "/own");
  EXPECT_EQ(write_route(def, plain), "/set/{key}/{value}");
  def.format = catalog::SettingsFormat::json;
  EXPECT_EQ(write_route(def, plain), "/w");

  using catalog::GameTransport;
  using catalog::SettingsFormat;
  struct Case {
    GameTransport transport;
    SettingsFormat format;
    bool has;
  };
  for (auto [transport, format, has] :
       {Case{GameTransport::webhook, SettingsFormat::query, true},
        Case{GameTransport::webhook, SettingsFormat::json, true},
        Case{GameTransport::webhook, SettingsFormat::rcon, false},
        Case{GameTransport::rcon, SettingsFormat::rcon, true}, Case{GameTransport::rcon, SettingsFormat::query, false},
        Case{GameTransport::keyinput, SettingsFormat::query, false}}) {
    catalog::GameCatalog entry{.game = "g", .label = "G", .transport = transport};
    entry.settings = catalog::SettingsDef{.format = format};
    EXPECT_EQ(has_settings(entry), has) << catalog::name_of(transport) << " " << catalog::name_of(format);
  }
  EXPECT_FALSE(has_settings(catalog::GameCatalog{.game = "g", .label = "G", .transport = GameTransport::webhook}));
}

}  // namespace
}  // namespace trovalen::mod_settings
