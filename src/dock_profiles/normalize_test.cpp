#include "dock_profiles/normalize.h"

#include "base/json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace trovalen::dock_profiles {
namespace {

// The profile read from `text`, normalised, as a JSON value.
json::Json normalized(const std::string& text) {
  auto value = json::parse_strict(text);
  EXPECT_TRUE(value) << text;
  auto profile = json::from_json<DockProfile>(*value);
  EXPECT_TRUE(profile) << profile.error();
  return json::to_json(normalize_dock_profile(*profile));
}

TEST(ProfileNormalisation, BringsEveryFieldWithinItsBounds) {
  const struct {
    const char* profile;   // the profile as read
    const char* pointer;   // where to look in the normalised profile
    const char* expected;  // the JSON found there
  } cases[] = {
      // Colours: trimmed, in small letters, or the default profile's colour.
      {R"({"look":{"accent":" \u3000#ABCdef\n"}})", "/look/accent", R"("#abcdef")"},
      {R"({"look":{"accent":"#abc"}})", "/look/accent", R"("#e5b94d")"},
      {R"({"look":{"text":"abcdef1"}})", "/look/text", R"("#f1f1f1")"},
      {R"({"look":{"bg2":"#12345678"}})", "/look/bg2", R"("#191b1e")"},
      {R"({"look":{"counter":"#gggggg"}})", "/look/counter", R"("#ffffff")"},
      {R"({"look":{"nick":"   "}})", "/look/nick", R"("")"},
      {R"({"look":{"nick":"#FF0000"}})", "/look/nick", R"("#ff0000")"},
      {R"({"chat":{"msg":"bleu"}})", "/chat/msg", R"("")"},
      // Words: exactly one of their list, case counts.
      {R"({"design":"Focus"})", "/design", R"("modern")"},
      {R"({"design":"studio"})", "/design", R"("studio")"},
      {R"({"look":{"bg":"Degrade"}})", "/look/bg", R"("uni")"},
      {R"({"gifts":{"density":"aere"}})", "/gifts/density", R"("aere")"},
      {R"({"gifts":{"density":" serre"}})", "/gifts/density", R"("normal")"},
      {R"({"board":{"mode":"grand"}})", "/board/mode", R"("compact")"},
      {R"({"stats":{"view":"Ligne"}})", "/stats/view", R"("tuiles")"},
      {R"({"fx":{"position":"ailleurs","caption":"long"}})", "/fx/position", R"("chat")"},
      {R"({"fx":{"position":"ailleurs","caption":"long"}})", "/fx/caption", R"("complet")"},
      // Integers: clamped.
      {R"({"look":{"bgAngle":400,"radius":255}})", "/look/bgAngle", "360"},
      {R"({"look":{"bgAngle":400,"radius":255}})", "/look/radius", "20"},
      {R"({"look":{"bgAlpha":101,"borderW":9,"gap":17}})", "/look/gap", "16"},
      {R"({"layout":{"splitPx":0}})", "/layout/splitPx", "4"},
      {R"({"layout":{"splitPx":200}})", "/layout/splitPx", "16"},
      {R"({"chat":{"avatar":100}})", "/chat/avatar", "40"},
      {R"({"gifts":{"img":0,"combo":99}})", "/gifts/img", "20"},
      {R"({"gifts":{"bigAt":0}})", "/gifts/bigAt", "1"},
      {R"({"gifts":{"bigAt":4294967295}})", "/gifts/bigAt", "10000000"},
      {R"({"fx":{"min":0,"size":10,"reserve":61,"volume":255}})", "/fx/min", "1"},
      {R"({"fx":{"min":0,"size":10,"reserve":61,"volume":255}})", "/fx/reserve", "60"},
      {R"({"board":{"top":4}})", "/board/top", "3"},
      {R"({"board":{"top":0}})", "/board/top", "3"},
      {R"({"board":{"top":11}})", "/board/top", "3"},
      {R"({"board":{"top":10}})", "/board/top", "10"},
      {R"({"board":{"top":5,"avatar":2}})", "/board/avatar", "16"},
      // Floats: clamped, then to their step, halves away from zero.
      {R"({"layout":{"split":0.1}})", "/layout/split", "0.15"},
      {R"({"layout":{"split":0.456}})", "/layout/split", "0.46"},
      {R"({"layout":{"split":0.95}})", "/layout/split", "0.8"},
      {R"({"look":{"font":12.74}})", "/look/font", "12.5"},
      {R"({"look":{"font":12.75}})", "/look/font", "13.0"},
      {R"({"look":{"font":20}})", "/look/font", "18.0"},
      {R"({"look":{"font":1e400}})", "/look/font", "13.0"},
      {R"({"chat":{"text":12.74}})", "/chat/text", "12.5"},
      {R"({"gifts":{"nick":10}})", "/gifts/nick", "11.0"},
      {R"({"stats":{"earnRate":0}})", "/stats/earnRate", "0.001"},
      {R"({"stats":{"earnRate":0.0123456}})", "/stats/earnRate", "0.0123"},
      {R"({"stats":{"earnRate":1}})", "/stats/earnRate", "0.05"},
      // The layout: gifts stay when the chat goes too; the zones each once.
      {R"({"layout":{"gifts":false,"chat":false}})", "/layout/gifts", "true"},
      {R"({"layout":{"gifts":false,"chat":false}})", "/layout/chat", "false"},
      {R"({"layout":{"gifts":false}})", "/layout/gifts", "false"},
      {R"({"layout":{"order":["chat","chat","salon","gifts"]}})", "/layout/order",
       R"(["chat","gifts","stats","board"])"},
      {R"({"layout":{"order":[]}})", "/layout/order", R"(["stats","board","gifts","chat"])"},
      // The figures: each once, the missing ones off.
      {R"({"stats":{"items":[]}})", "/stats/items",
       R"([{"id":"diamonds","on":false},{"id":"earn","on":false},{"id":"viewers","on":false},{"id":"follows","on":false},{"id":"likes","on":false},{"id":"gifts","on":false},{"id":"shares","on":false},{"id":"messages","on":false}])"},
      {R"({"stats":{"items":[{"id":"earn","on":false},{"id":"earn","on":true},{"id":"vues","on":true},{"id":"messages","on":true}]}})",
       "/stats/items",
       R"([{"id":"earn","on":false},{"id":"messages","on":true},{"id":"diamonds","on":false},{"id":"viewers","on":false},{"id":"follows","on":false},{"id":"likes","on":false},{"id":"gifts","on":false},{"id":"shares","on":false}])"},
      // The name.
      {R"({"name":"  Mon   <b>beau</b>\t dock\u0085\u0007 "})", "/name", R"("Mon <b>beau</b> dock")"},
      {R"({"name":"<>"})", "/name", R"("<>")"},
      {R"({"name":"\u0001 \u009f \t"})", "/name", R"("Mon dock")"},
      {R"({"name":""})", "/name", R"("Mon dock")"},
      {R"({"name":"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx"})", "/name",
       R"("abcdefghijklmnopqrstuvwxyzabcdefghijklmn")"},
      {R"({"name":"éééééééééééééééééééééééééééééééééééééééééééé"})", "/name",
       R"("éééééééééééééééééééééééééééééééééééééééé")"},
      // The id.
      {R"({"id":"p-1f3a9c07"})", "/id", R"("p-1f3a9c07")"},
      {R"({"id":"p-1F3A9C07"})", "/id", R"("")"},
      {R"({"id":" p-1f3a9c07"})", "/id", R"("")"},
      {R"({"id":"p-1f3a9c0"})", "/id", R"("")"},
      {R"({"id":"p-1f3a9c070"})", "/id", R"("")"},
      {R"({"id":"q-1f3a9c07"})", "/id", R"("")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " at " + c.pointer);
    const json::Json profile = normalized(c.profile);
    boost::system::error_code ec;
    const json::Json* found = profile.find_pointer(c.pointer, ec);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(json::to_compact(*found), c.expected);
  }
}

TEST(ProfileNormalisation, IsIdempotentButForASpaceThatEndsTheCut) {
  auto twice = [](const std::string& text) {
    auto profile = json::from_json<DockProfile>(*json::parse_strict(text));
    DockProfile once = normalize_dock_profile(*profile);
    return std::pair{once, normalize_dock_profile(once)};
  };
  for (const char* text : {"{}", R"({"look":{"accent":" #ABCDEF","font":99},"layout":{"order":["chat"]}})",
                           R"({"stats":{"items":[["likes",true]]},"name":" a  b "})"}) {
    auto [once, again] = twice(text);
    EXPECT_EQ(once, again) << text;
  }
  // The 40th character after the joining is a space: kept once, trimmed by the next pass.
  const std::string name = std::string(39, 'a') + "  b";
  auto [once, again] = twice(R"({"name":")" + name + R"("})");
  EXPECT_EQ(once.name, std::string(39, 'a') + " ");
  EXPECT_EQ(again.name, std::string(39, 'a'));
}

TEST(ProfilesFileNormalisation, KeepsThirtyDistinctValidProfilesAndTheSelectionsThatNameThem) {
  ProfilesFile file;
  file.version = 7;
  file.rev = 12;
  auto profile = [](std::string id, std::string name) {
    DockProfile p;
    p.id = std::move(id);
    p.name = std::move(name);
    return p;
  };
  file.profiles.push_back(profile("p-00000001", "un"));
  file.profiles.push_back(profile("P-00000002", "majuscules"));
  file.profiles.push_back(profile("p-00000001", "copie"));
  file.profiles.push_back(profile("", "vide"));
  for (int i = 3; i < 40; ++i) file.profiles.push_back(profile(fmt::format("p-{:08x}", i), fmt::format("n{}", i)));
  file.obs = "p-00000001";
  file.floating = "p-00000030";  // the 31st profile kept, so dropped
  ProfilesFile out = normalize_profiles_file(file);
  ASSERT_EQ(out.profiles.size(), kMaxProfiles);
  EXPECT_EQ(out.profiles[0].name, "un");
  EXPECT_EQ(out.profiles[1].id, "p-00000003");
  EXPECT_EQ(out.profiles.back().id, fmt::format("p-{:08x}", 31));
  EXPECT_EQ(out.obs, "p-00000001");
  EXPECT_EQ(out.floating, std::nullopt);
  EXPECT_EQ(out.version, 1u);
  EXPECT_EQ(out.rev, 12u);

  ProfilesFile unknown;
  unknown.obs = "p-00000001";
  unknown.floating = "p-00000002";
  unknown.profiles.push_back(profile("p-00000002", "flottant"));
  ProfilesFile kept = normalize_profiles_file(unknown);
  EXPECT_EQ(kept.obs, std::nullopt);
  EXPECT_EQ(kept.floating, "p-00000002");
}

}  // namespace
}  // namespace trovalen::dock_profiles
