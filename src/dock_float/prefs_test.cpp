#include "dock_float/prefs.h"

#include "base/store_contract_test.h"
#include "dock_float/dock_float.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::dock_float {
namespace {

constexpr std::string_view kUnknown = "non reconnu";
constexpr std::string_view kNeedsModifier = "Le raccourci doit utiliser Ctrl, Alt ou Win (par exemple Ctrl+Shift+D).";

TEST(DockShortcut, GrammarGivesTheCanonicalTextOrTheMessage) {
  struct Case {
    std::string_view text;
    std::string_view canonical;  // empty: refused
    std::string_view service;
  };
  const std::vector<Case> cases = {
      {"ctrl+shift+d", "Ctrl+Shift+D", "Ctrl+Shift+D"},
      {" Alt + f4 ", "Alt+F4", "Alt+F4"},
      {"maj+control+x", "Ctrl+Shift+X", "Ctrl+Shift+X"},
      {"Cmd+Space", "Win+Space", "Super+Space"},
      {"Ctrl+Win+K", "Ctrl+Win+K", "Ctrl+Super+K"},
      {"Ctrl+KeyA", "Ctrl+A", "Ctrl+A"},
      {"Ctrl+Digit5", "Ctrl+5", "Ctrl+5"},
      {"Ctrl+Up", "Ctrl+ArrowUp", "Ctrl+ArrowUp"},
      {"Ctrl+arrowup", "Ctrl+ArrowUp", "Ctrl+ArrowUp"},
      {"Ctrl+Ctrl+D", "Ctrl+D", "Ctrl+D"},
      {"Alt+Shift+Win+Numpad7", "Alt+Shift+Win+Numpad7", "Alt+Shift+Super+Numpad7"},
      {"Shift+Alt+F24", "Alt+Shift+F24", "Alt+Shift+F24"},
      {"option+pagedown", "Alt+PageDown", "Alt+PageDown"},
      {"D+Ctrl", "", ""},
      {"Ctrl+", "", ""},
      {"Ctrl++D", "", ""},
      {"Ctrl+Shift", "", ""},
      {"Ctrl+F25", "", ""},
      {"Ctrl+F05", "", ""},
      {"Ctrl+F0", "", ""},
      {"Ctrl+F+5", "", ""},
      {"Ctrl+Esc", "", ""},
      {"Ctrl+é", "", ""},
      {"Ctrl+KeyAB", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto parsed = parse_dock_shortcut(c.text);
    if (c.canonical.empty()) {
      ASSERT_FALSE(parsed);
      EXPECT_NE(parsed.error().find(kUnknown), std::string::npos) << parsed.error();
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, c.canonical);
    EXPECT_EQ(shortcut_service_text(*parsed), c.service);
  }
}

TEST(DockShortcut, MessagesQuoteTheTrimmedInputAndAskForAModifier) {
  EXPECT_EQ(parse_dock_shortcut("  Ctrl+Esc ").error(),
            "Raccourci « Ctrl+Esc » non reconnu : utilise par exemple Ctrl+Shift+D.");
  EXPECT_EQ(parse_dock_shortcut("").error(), "Raccourci «  » non reconnu : utilise par exemple Ctrl+Shift+D.");
  EXPECT_EQ(parse_dock_shortcut("Shift+A").error(), kNeedsModifier);
  EXPECT_EQ(parse_dock_shortcut("a").error(), kNeedsModifier);
}

TEST(FloatPrefsFile, ReadsObjectsAndArraysAndRefusesWhatTheTypesRefuse) {
  struct Case {
    std::string_view text;
    bool readable;
  };
  const std::vector<Case> cases = {
      {"{}", true},
      {R"({"theme": {"deep": [1, 2]}, "opacity": 5})", true},
      {R"({"x": 1, "x": 2})", false},
      {R"({"opacity": 300})", false},
      {R"({"opacity": 100.0})", false},
      {R"({"opacity": 1e2})", false},
      {R"({"opacity": null})", false},
      {R"({"width": -1})", false},
      {R"({"width": 4294967295})", true},
      {R"({"width": 4294967296})", false},
      {R"({"x": 2147483648})", false},
      {R"({"x": -2147483648, "y": null})", true},
      {R"({"zoom": 65536})", false},
      {R"({"locked": 1})", false},
      {R"({"shortcut": 5})", false},
      {R"([1, 2, 300, 400])", true},
      {R"([null, null, null, null, 100, 100, false, true, true, "Ctrl+Shift+D", false, 1])", false},
      {"[1", false},
      {R"({} x)", false},
      {"  {}  \n", true},
      {"5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(load_float_prefs(c.text).has_value(), c.readable);
  }
  auto array = load_float_prefs(R"([1, 2, 300])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->x, 1);
  EXPECT_EQ(array->y, 2);
  EXPECT_EQ(array->width, 300u);
  EXPECT_FALSE(array->height);
  EXPECT_EQ(array->shortcut, kDefaultShortcut);
  auto place = load_float_prefs("{\n  \"zoom\": true\n}");
  ASSERT_FALSE(place);
  EXPECT_EQ(place.error().line, 2u);
}

TEST(FloatPrefsFile, NormalisationKeepsEveryValueInItsBounds) {
  auto normal = [](std::string_view text) { return normalize_float_prefs(*load_float_prefs(text)); };
  EXPECT_EQ(normal("{}"), FloatPrefs{});
  auto clamped = normal(R"({"opacity": 150, "zoom": 50, "width": 100, "height": 5000})");
  EXPECT_EQ(clamped.opacity, 100);
  EXPECT_EQ(clamped.zoom, 80);
  EXPECT_EQ(clamped.width, 220u);
  EXPECT_EQ(clamped.height, 3000u);
  EXPECT_EQ(normal(R"({"opacity": 0, "zoom": 999})").opacity, 0);
  EXPECT_EQ(normal(R"({"zoom": 999})").zoom, 150);
  auto lone_width = normal(R"({"width": 500})");
  EXPECT_EQ(lone_width.width, 500u);
  EXPECT_FALSE(lone_width.height);
  struct Position {
    std::string_view text;
    bool kept;
  };
  for (const Position& p : std::vector<Position>{{R"({"x": 100})", false},
                                                 {R"({"x": -30000, "y": 5})", false},
                                                 {R"({"x": 5, "y": 100000})", false},
                                                 {R"({"x": -29999, "y": 99999})", true}}) {
    SCOPED_TRACE(std::string(p.text));
    auto prefs = normal(p.text);
    EXPECT_EQ(prefs.x.has_value(), p.kept);
    EXPECT_EQ(prefs.y.has_value(), p.kept);
  }
  EXPECT_EQ(normal(R"({"shortcut": "Shift+A"})").shortcut, "Ctrl+Shift+D");
  EXPECT_EQ(normal(R"({"shortcut": "alt+f4"})").shortcut, "Alt+F4");
}

TEST(FloatPrefsFile, WrittenWithTheElevenKeysInOrder) {
  FloatPrefs prefs;
  prefs.x = -5;
  prefs.y = 7;
  prefs.width = 400;
  EXPECT_EQ(float_prefs_text(prefs),
            "{\n  \"x\": -5,\n  \"y\": 7,\n  \"width\": 400,\n  \"height\": null,\n  \"opacity\": 100,\n"
            "  \"zoom\": 100,\n  \"locked\": false,\n  \"always_on_top\": true,\n  \"hide_from_capture\": true,\n"
            "  \"shortcut\": \"Ctrl+Shift+D\",\n  \"open\": false\n}");
  EXPECT_EQ(*load_float_prefs(float_prefs_text(prefs)), prefs);
}

}  // namespace

namespace store_contract_test {

// The preferences under the store-file contract, loaded as the start-up loads them.
struct FloatPrefsFile {
  struct Store {
    std::filesystem::path folder;
    std::shared_ptr<DockFloat> dock;
  };
  static std::filesystem::path file_name() { return std::string(kPrefsFileName); }
  static std::string sample_text() { return R"({"opacity": 40, "shortcut": "alt+f4"})"; }
  static Store load(const std::filesystem::path& folder);
  static bool holds_defaults(const Store& store) { return store.dock->copy_prefs() == FloatPrefs{}; }
  static bool holds_sample(const Store& store) {
    const FloatPrefs prefs = store.dock->copy_prefs();
    return prefs.opacity == 40 && prefs.shortcut == "Alt+F4";
  }
  static void change_and_save(Store& store) {
    store.dock->update_prefs([](FloatPrefs& p) { p.zoom = p.zoom == 120 ? 130 : 120; });
  }
};

}  // namespace store_contract_test
}  // namespace trovalen::dock_float

namespace trovalen::dock_float::store_contract_test {

FloatPrefsFile::Store FloatPrefsFile::load(const std::filesystem::path& folder) {
  const auto path = folder / file_name();
  return {folder,
          std::make_shared<DockFloat>(DockFloatOptions{.path = path, .prefs = load_float_prefs_file(path).prefs})};
}

}  // namespace trovalen::dock_float::store_contract_test

TROVALEN_STORE_FILE_CONTRACT(FloatPrefs, trovalen::dock_float::store_contract_test::FloatPrefsFile);
