#include "keyboard/document.h"

#include "keyboard/key_names.h"

#include <boost/json/parse.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::keyboard {
namespace {

json::Json document_of(std::string_view text) { return boost::json::parse(text); }

std::string refusal(std::string_view text) {
  auto result = load_keyboard_profiles(document_of(text));
  return result ? "accepted" : result.error();
}

TEST(KeyNames, VocabularyAndReports) {
  EXPECT_EQ(key_names().size(), 112u);
  EXPECT_TRUE(is_known_key_name("KeyW"));
  EXPECT_FALSE(is_known_key_name("keyw"));
  EXPECT_FALSE(is_known_key_name(""));
  struct Case {
    KeyReport report;
    std::optional<std::string_view> name;
  };
  std::vector<Case> cases = {
      {{0x45, false, false, 0x13, false}, "Pause"},      {{0x1D, false, true, 0, false}, "Pause"},
      {{0x1E, false, true, 0, false}, std::nullopt},     {{0x45, false, false, 0x90, false}, "NumLock"},
      {{0x1E, false, false, 0xFF, false}, std::nullopt}, {{0x37, true, false, 0, false}, "PrintScreen"},
      {{0x54, false, false, 0, false}, "PrintScreen"},   {{0x1D, true, false, 0, false}, "ControlRight"},
      {{0x1D, false, false, 0, false}, "ControlLeft"},   {{0x1C, true, false, 0, false}, "NumpadEnter"},
      {{0x2A, true, false, 0, false}, std::nullopt},     {{0x55, false, false, 0, false}, std::nullopt},
      {{0x58, false, false, 0, false}, "F12"},           {{0x59, false, false, 0, false}, std::nullopt},
      {{0x11, false, false, 0x57, false}, "KeyW"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_name_of(c.report), c.name) << c.report.make_code;
  EXPECT_EQ(check_vkey_of("ShiftLeft", 0x10), 0xA0);
  EXPECT_EQ(check_vkey_of("MouseX2", 0), 0x06);
  EXPECT_EQ(check_vkey_of("KeyW", 0x57), 0x57);
}

TEST(KeyboardDocument, Refusals) {
  const std::string one = R"("profiles":[{"id":"fps"}])";
  std::string forty = R"({"profiles":[)";
  for (int i = 0; i < 40; ++i) forty += fmt::format(R"({}{{"id":"p{}"}})", i ? "," : "", i);
  struct Case {
    std::string text;
    std::string result;
  };
  std::vector<Case> cases = {
      {"[]", "not an object"},
      {"{}", "no profiles"},
      {R"({"profiles":{}})", "no profiles"},
      {R"({"profiles":[]})", "profile count"},
      {forty + "]}", "accepted"},
      {forty + R"(,{"id":"extra"}]})", "profile count"},
      {R"({"profiles":[{"id":3}]})", "profile without id"},
      {R"({"profiles":[7]})", "profile without id"},
      {R"({"profiles":[{"id":"Fps"}]})", "bad profile id"},
      {R"({"profiles":[{"id":"a"},{"id":"a"}]})", "bad profile id"},
      {fmt::format(R"({{"profiles":[{{"id":"{}"}}]}})", std::string(40, 'a')), "accepted"},
      {fmt::format(R"({{"profiles":[{{"id":"{}"}}]}})", std::string(41, 'a')), "bad profile id"},
      {"{" + one + R"(,"active":null})", "bad active"},
      {"{" + one + R"(,"active":"nobody"})", "accepted"},
      {"{" + one + R"(,"capture":null})", "bad capture"},
      {"{" + one + R"(,"capture":{"paused":"yes"}})", "bad capture flag"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.result) << c.text;
}

TEST(KeyboardDocument, SizeLimitIsOnTheCompactForm) {
  const std::string head = R"({"profiles":[{"id":"a"}],"pad":")";
  const std::string tail = R"("})";
  std::string exact = head + std::string(kMaxDocumentBytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(json::to_compact(document_of(exact)).size(), kMaxDocumentBytes);
  EXPECT_EQ(refusal(exact), "accepted");
  std::string over = head + std::string(kMaxDocumentBytes - head.size() - tail.size() + 1, 'x') + tail;
  EXPECT_EQ(refusal(over), "document too large");
}

TEST(KeyboardDocument, Normalisation) {
  auto out = load_keyboard_profiles(document_of(R"({"profiles":[{"id":"a","x":1}],"other":true})")).value();
  EXPECT_EQ(json::to_compact(out), R"({"profiles":[{"id":"a","x":1}],"other":true,"capture":{"apps":[]},"version":1})");
  out =
      load_keyboard_profiles(
          document_of(
              R"({"version":7,"profiles":[{"id":"a"}],"capture":{"apps":["C:\\Games\\Valorant.EXE",3,"bad!.exe","a.exe"]}})"))
          .value();
  EXPECT_EQ(json::to_compact(out.at("capture").at("apps")), R"(["Valorant.EXE","a.exe"])");
  EXPECT_EQ(out.at("version"), 7);
  for (std::string version : {"-1", "1.5", "\"2\"", "null"}) {
    auto v = load_keyboard_profiles(
                 document_of(R"({"profiles":[{"id":"a"}],"capture":{"apps":"x.exe"},"version":)" + version + "}"))
                 .value();
    EXPECT_EQ(v.at("version"), 1) << version;
    EXPECT_TRUE(v.at("capture").at("apps").as_array().empty());
  }
}

TEST(KeyboardDocument, CompiledSettingsAndTheProfileInForce) {
  auto settings = compile_keyboard_settings(document_of(R"({
    "active": "perso",
    "capture": {"enabled": true, "paused": "x", "autoProfile": true, "apps": ["Game.EXE", 4]},
    "profiles": [
      {"id": "perso", "allowed": ["KeyW", "keyw", "Nope"]},
      {"id": 5},
      {"id": "g1", "exe": "C:\\x\\game.exe", "allowed": ["KeyA"]},
      {"id": "g2", "exe": "GAME.exe", "allowed": ["KeyB"]}
    ]})"));
  EXPECT_EQ(settings.apps, std::vector<std::string>{"game.exe"});
  EXPECT_TRUE(settings.enabled);
  EXPECT_FALSE(settings.paused);
  EXPECT_TRUE(settings.auto_profile);
  ASSERT_EQ(settings.profiles.size(), 3u);
  EXPECT_EQ(settings.profiles[0].allowed, (std::set<std::string, std::less<>>{"KeyW"}));
  EXPECT_EQ(settings.profiles[1].exe, "game.exe");

  auto in_game = select_effective_profile(settings, std::string("Game.exe"));
  EXPECT_EQ(in_game.auto_profile, "g1");
  EXPECT_EQ(in_game.allowed, (std::set<std::string, std::less<>>{"KeyA"}));
  auto elsewhere = select_effective_profile(settings, std::string("other.exe"));
  EXPECT_EQ(elsewhere.auto_profile, std::nullopt);
  EXPECT_EQ(elsewhere.allowed, (std::set<std::string, std::less<>>{"KeyW"}));
  settings.active = "missing";
  EXPECT_TRUE(select_effective_profile(settings, std::nullopt).allowed.empty());

  auto none = compile_keyboard_settings(json::Json(nullptr));
  EXPECT_EQ(none, CaptureSettings{});
}

// Allowed programs that do not end in ".exe" (every Linux program: "xterm") were dropped from the
// document without a word, so the capture never followed them. They are kept as written, and the
// program in front matches them as the key presses of the games match programs.
TEST(KeyboardDocument, ProgramNameFaultProgramsWithoutExeAreKeptAndFollowed) {
  const json::Json document = load_keyboard_profiles(document_of(R"({"profiles": [{"id": "a"}, {"id": "term",
    "exe": "XTerm"}], "capture": {"autoProfile": true, "apps": ["/usr/bin/XTerm", "Game.exe"]}})"))
                                  .value();
  EXPECT_EQ(json::to_compact(document.at("capture").at("apps")), R"(["XTerm","Game.exe"])");
  const CaptureSettings settings = compile_keyboard_settings(document);
  for (const char* program : {"xterm", "XTERM.EXE", "game", "GAME.exe"}) {
    EXPECT_TRUE(is_allowed_program(settings, std::string(program))) << program;
  }
  EXPECT_FALSE(is_allowed_program(settings, std::string("xterm2")));
  EXPECT_FALSE(is_allowed_program(settings, std::nullopt));
  EXPECT_EQ(select_effective_profile(settings, std::string("xterm")).auto_profile, "term");
  EXPECT_EQ(select_effective_profile(settings, std::string("game")).auto_profile, std::nullopt);
}

TEST(KeyboardDocument, ExecutableNames) {
  EXPECT_EQ(clean_exe_name("  C:\\Program Files\\Game (x64).exe "), "Game (x64).exe");
  EXPECT_EQ(clean_exe_name("/opt/a.EXE"), "a.EXE");
  EXPECT_EQ(clean_exe_name(".exe"), std::nullopt);
  EXPECT_EQ(clean_exe_name("game.bat"), "game.bat");
  EXPECT_EQ(clean_exe_name(" /usr/bin/xterm "), "xterm");
  EXPECT_EQ(clean_exe_name("/usr/bin/"), std::nullopt);
  EXPECT_EQ(clean_exe_name("jeu!.exe"), std::nullopt);
  EXPECT_EQ(clean_exe_name(std::string(81, 'a') + ".exe"), std::nullopt);
  EXPECT_TRUE(clean_exe_name(std::string(80, 'a') + ".exe"));
}

}  // namespace
}  // namespace trovalen::keyboard
