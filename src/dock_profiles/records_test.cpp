#include "dock_profiles/records.h"

#include "base/json.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::dock_profiles {
namespace {

// A value read from `text` (a repeated key keeps its last value, as in a command's arguments),
// written back compact, or the reader's error prefixed with "error: ".
template <class T>
std::string round_trip(const std::string& text) {
  auto value = json::parse_strict(text);
  if (!value) return "bad test text: " + value.error().to_string();
  auto record = json::from_json<T>(*value);
  if (!record) return "error: " + record.error();
  return json::to_compact(json::to_json(*record));
}

struct CodecCase {
  std::string text;
  std::string expected;  // the compact form read back, or a part of the error after "error: "
};

template <class T>
void expect_cases(const std::vector<CodecCase>& cases) {
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string got = round_trip<T>(c.text);
    if (c.expected.starts_with("error: ")) {
      ASSERT_TRUE(got.starts_with("error: ")) << got;
      EXPECT_NE(got.find(c.expected.substr(7)), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

const std::string kLook =
    R"({"accent":"#e5b94d","accent2":"#f1cc69","text":"#f1f1f1","border":"#34302a","nick":"","value":"#f1cc69",)"
    R"("counter":"#ffffff","bg":"uni","bg1":"#0b0c0e","bg2":"#191b1e","bgAngle":180,"bgAlpha":100,"panelAlpha":100,)"
    R"("radius":8,"borderW":1,"gap":6,"font":13.0})";

TEST(LookCodec, ReadsObjectsAndArraysFromTheDefaultsAndWritesEveryKey) {
  auto with = [](std::initializer_list<std::pair<std::string, std::string>> changes) {
    std::string text = kLook;
    for (const auto& [from, to] : changes) text.replace(text.find(from), from.size(), to);
    return text;
  };
  expect_cases<Look>({
      {"{}", kLook},
      {kLook, kLook},
      {R"({"accent":"#ABCDEF"})", with({{R"("accent":"#e5b94d")", R"("accent":"#ABCDEF")"}})},
      {R"({"accent":"rouge","bg":"photo","palette":"or"})",
       with({{R"("accent":"#e5b94d")", R"("accent":"rouge")"}, {R"("bg":"uni")", R"("bg":"photo")"}})},
      {R"({"font":13})", kLook},
      {R"({"font":12.5})", with({{R"("font":13.0)", R"("font":12.5)"}})},
      {R"({"bgAngle":400})", with({{R"("bgAngle":180)", R"("bgAngle":400)"}})},
      {R"(["#111111","#222222"])",
       with({{R"("accent":"#e5b94d","accent2":"#f1cc69")", R"("accent":"#111111","accent2":"#222222")"}})},
      {R"([1])", "error: il faut un texte"},
      {R"(["","","","","","","","","","",0,0,0,0,0,0,0,0])", "error: pour l'aspect d'un profil"},
      {R"({"radius":8.0})", "error: radius"},
      {R"({"radius":8.5})", "error: radius"},
      {R"({"radius":-1})", "error: radius"},
      {R"({"radius":256})", "error: radius"},
      {R"({"bgAngle":65536})", "error: bgAngle"},
      {R"({"bgAlpha":"100"})", "error: bgAlpha"},
      {R"({"accent":null})", "error: accent"},
      {R"({"accent":5})", "error: accent"},
      {R"("#e5b94d")",
       "error: il faut l'aspect d'un profil (un objet ou une liste), pas un texte (attendu : struct Look)"},
      {"null", "error: pas une valeur vide (attendu : struct Look)"},
      // A value given twice in arguments keeps its last one.
      {R"({"gap":2,"gap":9})", with({{R"("gap":6)", R"("gap":9)"}})},
  });
}

const std::string kLayout = R"({"stats":true,"board":false,"gifts":true,"chat":true,"events":true,"fx":true,)"
                            R"("order":["stats","board","gifts","chat"],"split":0.45,"splitPx":8})";

TEST(LayoutCodec, ReadsObjectsAndArraysFromTheDefaultsAndWritesEveryKey) {
  expect_cases<Layout>({
      {"{}", kLayout},
      {"[false]", R"({"stats":false)" + kLayout.substr(13)},
      {R"({"split":1})",
       R"({"stats":true,"board":false,"gifts":true,"chat":true,"events":true,"fx":true,"order":["stats","board","gifts","chat"],"split":1.0,"splitPx":8})"},
      {R"({"order":["chat","chat","salon"]})",
       R"({"stats":true,"board":false,"gifts":true,"chat":true,"events":true,"fx":true,"order":["chat","chat","salon"],"split":0.45,"splitPx":8})"},
      {R"({"order":[]})",
       R"({"stats":true,"board":false,"gifts":true,"chat":true,"events":true,"fx":true,"order":[],"split":0.45,"splitPx":8})"},
      {"[true,true,true,true,true,true,[],0.5,8,1]", "error: pour la disposition d'un profil"},
      {R"({"splitPx":8.0})", "error: splitPx"},
      {R"({"splitPx":-1})", "error: splitPx"},
      {R"({"splitPx":256})", "error: splitPx"},
      {R"({"stats":1})", "error: stats"},
      {R"({"stats":"oui"})", "error: stats"},
      {"true",
       "error: il faut la disposition d'un profil (un objet ou une liste), pas la valeur vrai (attendu : struct "
       "Layout)"},
  });
}

const std::string kChat =
    R"({"text":13.0,"avatar":24,"avatars":true,"nick":"","msg":"","gap":4,"time":false,"follow":true,"likes":true,)"
    R"("share":true,"joins":false,"newestTop":false,"autoscroll":true})";

TEST(ChatCodec, ReadsObjectsAndArraysFromTheDefaultsAndWritesEveryKey) {
  expect_cases<Chat>({
      {"{}", kChat},
      {R"([12,30,false,"#010203","#040506"])",
       R"({"text":12.0,"avatar":30,"avatars":false,"nick":"#010203","msg":"#040506","gap":4,"time":false,"follow":true,"likes":true,"share":true,"joins":false,"newestTop":false,"autoscroll":true})"},
      {R"({"autoscroll":true,"avatar":100,"text":12})",
       R"({"text":12.0,"avatar":100,"avatars":true,"nick":"","msg":"","gap":4,"time":false,"follow":true,"likes":true,"share":true,"joins":false,"newestTop":false,"autoscroll":true})"},
      {"[13,24,true,\"\",\"\",4,false,true,true,true,false,false,true,true]", "error: pour les réglages du chat"},
      {R"({"avatar":300})", "error: avatar"},
      {R"({"gap":-1})", "error: gap"},
      {R"({"nick":null})", "error: nick"},
      {"5",
       "error: il faut les réglages du chat (un objet ou une liste), pas un nombre entier (attendu : struct Chat)"},
  });
}

const std::string kGifts =
    R"({"img":34,"nick":13.0,"combo":18,"diamonds":true,"name":true,"rowGap":5,"big":true,"bigAt":1000,)"
    R"("newestTop":true,"density":"normal"})";
const std::string kBoard = R"({"top":3,"avatar":22,"values":true,"mode":"compact"})";

TEST(GiftsAndBoardCodec, ReadObjectsAndArraysFromTheDefaultsAndWriteEveryKey) {
  expect_cases<Gifts>({
      {"{}", kGifts},
      {R"({"nick":14})",
       R"({"img":34,"nick":14.0,"combo":18,"diamonds":true,"name":true,"rowGap":5,"big":true,"bigAt":1000,"newestTop":true,"density":"normal"})"},
      {"[40]",
       R"({"img":40,"nick":13.0,"combo":18,"diamonds":true,"name":true,"rowGap":5,"big":true,"bigAt":1000,"newestTop":true,"density":"normal"})"},
      {R"({"bigAt":4294967295,"density":"AERE"})",
       R"({"img":34,"nick":13.0,"combo":18,"diamonds":true,"name":true,"rowGap":5,"big":true,"bigAt":4294967295,"newestTop":true,"density":"AERE"})"},
      {R"({"bigAt":0,"density":""})",
       R"({"img":34,"nick":13.0,"combo":18,"diamonds":true,"name":true,"rowGap":5,"big":true,"bigAt":0,"newestTop":true,"density":""})"},
      {R"({"img":34.0})", "error: img"},
      {R"({"img":256})", "error: img"},
      {R"({"rowGap":-1})", "error: rowGap"},
      {R"({"bigAt":4294967296})", "error: bigAt"},
      {"[34,13,18,true,true,5,true,1000,true,\"normal\",1]", "error: pour les réglages des cadeaux"},
      {"false",
       "error: il faut les réglages des cadeaux (un objet ou une liste), pas la valeur faux (attendu : struct Gifts)"},
  });
  expect_cases<Board>({
      {"{}", kBoard},
      {R"([5,30,false,"detail"])", R"({"top":5,"avatar":30,"values":false,"mode":"detail"})"},
      {R"({"mode":"detail","values":false,"avatar":30,"top":7,"extra":[1,{}]})",
       R"({"top":7,"avatar":30,"values":false,"mode":"detail"})"},
      {R"({"mode":null})", "error: mode"},
      {"[3,22,true,\"compact\",0]", "error: pour les réglages du classement"},
      {R"("compact")",
       "error: il faut les réglages du classement (un objet ou une liste), pas un texte (attendu : struct Board)"},
  });
}

const std::string kStats =
    R"({"items":[{"id":"diamonds","on":true},{"id":"earn","on":true},{"id":"viewers","on":true},)"
    R"({"id":"follows","on":true},{"id":"likes","on":true},{"id":"gifts","on":true},{"id":"shares","on":false},)"
    R"({"id":"messages","on":false}],"view":"tuiles","earnRate":0.005})";
const std::string kFx =
    R"({"on":true,"min":99,"size":100,"position":"chat","reserve":0,"volume":60,"sound":false,"caption":"complet",)"
    R"("banner":true})";

TEST(StatsAndFxCodec, ReadObjectsAndArraysFromTheDefaultsAndWriteEveryKey) {
  expect_cases<Stats>({
      {"{}", kStats},
      {R"({"view":"ligne"})", kStats.substr(0, kStats.find("tuiles")) + "ligne" + R"(","earnRate":0.005})"},
      {R"({"items":[]})", R"({"items":[],"view":"tuiles","earnRate":0.005})"},
      {R"({"earnRate":1})", kStats.substr(0, kStats.find("0.005")) + "1.0}"},
      {R"({"items":[["likes",true]]})", R"({"items":[{"id":"likes","on":true}],"view":"tuiles","earnRate":0.005})"},
      {R"({"items":[["likes"]]})",
       "error: items[0] : liste trop courte pour une statistique : 2 valeurs au moins, pas 1 (attendu : struct "
       "StatItem with 2 elements)"},
      {R"({"items":[["likes",true,1]]})", "error: pour une statistique"},
      {R"({"items":[{"id":"likes"}]})", "error: items[0].on : clé manquante"},
      {R"({"items":[{}]})", "error: items[0].id : clé manquante"},
      {R"({"items":["likes"]})",
       "error: il faut une statistique (un objet ou une liste), pas un texte (attendu : struct StatItem)"},
      {R"({"earnRate":"0.005"})", "error: earnRate"},
      {"null",
       "error: il faut les réglages des statistiques (un objet ou une liste), pas une valeur vide (attendu : struct "
       "Stats)"},
  });
  expect_cases<Fx>({
      {"{}", kFx},
      {"[false,500]", R"({"on":false,"min":500)" + kFx.substr(kFx.find(",\"size\""))},
      {R"({"on":false,"couleur":"rouge"})", R"({"on":false)" + kFx.substr(kFx.find(",\"min\""))},
      {R"({"position":"ailleurs"})",
       kFx.substr(0, kFx.find("chat")) + "ailleurs" + kFx.substr(kFx.find("\",\"reserve\""))},
      {R"({"size":256})", "error: size"},
      {R"({"volume":60.5})", "error: volume"},
      {R"({"min":-1})", "error: min"},
      {"[true,99,100,\"chat\",0,60,false,\"complet\",true,1]", "error: pour les réglages des effets"},
      {"1",
       "error: il faut les réglages des effets (un objet ou une liste), pas un nombre entier (attendu : struct Fx)"},
  });
}

TEST(DockProfileCodec, ReadsFromTheOneDefaultWhateverTheDesign) {
  const std::string defaults = R"({"id":"","name":"Trovalen Modern","design":"modern","look":)" + kLook +
                               ",\"layout\":" + kLayout + ",\"gifts\":" + kGifts + ",\"chat\":" + kChat +
                               ",\"stats\":" + kStats + ",\"board\":" + kBoard + ",\"fx\":" + kFx + "}";
  auto with_head = [&](const std::string& head) { return head + defaults.substr(defaults.find(",\"look\"")); };
  expect_cases<DockProfile>({
      {"{}", defaults},
      {R"(["p-1f3a9c07"])", with_head(R"({"id":"p-1f3a9c07","name":"Trovalen Modern","design":"modern")")},
      // Another design reads the same defaults.
      {R"({"design":"focus","look":{},"layout":{}})",
       with_head(R"({"id":"","name":"Trovalen Modern","design":"focus")")},
      {R"({"design":"Autre","name":"","rev":4,"kind":"x"})", with_head(R"({"id":"","name":"","design":"Autre")")},
      {R"({"name":null})", "error: name"},
      {R"({"id":5})", "error: id"},
      {R"([1,2,3,4,5,6,7,8,9,10,11])", "error: pour un profil du dock"},
      {R"({"look":{"radius":8.0}})", "error: look.radius"},
      {"\"p\"",
       "error: il faut un profil du dock (un objet ou une liste), pas un texte (attendu : struct DockProfile)"},
  });
}

TEST(ProfilesFileReading, ReadsTheFileTextWholeOrNotAtAll) {
  const struct {
    const char* text;
    const char* expected;  // compact form, or a part of the error after "error: "
  } cases[] = {
      {"{}", R"({"version":0,"rev":0,"obs":null,"float":null,"profiles":[]})"},
      {"[]", R"({"version":0,"rev":0,"obs":null,"float":null,"profiles":[]})"},
      {" \t\r\n{\"obs\": null} \n", R"({"version":0,"rev":0,"obs":null,"float":null,"profiles":[]})"},
      {R"({"version":7,"rev":18446744073709551615,"obs":"p-00000000","float":"x"})",
       R"({"version":7,"rev":18446744073709551615,"obs":"p-00000000","float":"x","profiles":[]})"},
      {R"([1,2,"p-1",null,[]])", R"({"version":1,"rev":2,"obs":"p-1","float":null,"profiles":[]})"},
      {"", "error: "},
      {"  ", "error: "},
      {"{} x", "error: "},
      {"5",
       "error: il faut un fichier de profils (un objet ou une liste), pas un nombre entier (attendu : struct "
       "ProfilesFile)"},
      {"[1,2,null,null,[],6]", "error: pour un fichier de profils"},
      {R"({"profiles":null})", "error: profiles"},
      {R"({"profiles":{}})", "error: profiles"},
      {R"({"version":-1})", "error: version"},
      {R"({"version":1.5})", "error: version"},
      {R"({"version":1.0})", "error: version"},
      {R"({"version":"1"})", "error: version"},
      {R"({"rev":18446744073709551616})", "error: "},
      {R"({"obs":5})", "error: obs"},
      // Repeated keys in the file's text fail the whole file and name the key.
      {R"({"profiles":[{"id":"p-00000001","id":"p-00000002"}]})", "error: duplicate key \"id\""},
      {R"({"rev":1,"rev":2})", "error: duplicate key \"rev\""},
      {R"({"profiles":[{"look":{"gap":1,"gap":2}}]})", "error: duplicate key \"gap\""},
      {R"({"profiles":[{"look":{"radius":8.0}}]})", "error: profiles[0].look.radius"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto file = read_profiles_file(c.text);
    const std::string expected = c.expected;
    if (expected.starts_with("error: ")) {
      ASSERT_FALSE(file) << profiles_file_compact(*file);
      EXPECT_NE(file.error().find(expected.substr(7)), std::string::npos) << file.error();
    } else {
      ASSERT_TRUE(file) << file.error();
      EXPECT_EQ(profiles_file_compact(*file), expected);
    }
  }
}

TEST(ProfilesFileWriting, ThePrettyLayoutByteForByte) {
  ProfilesFile empty;
  empty.version = 1;
  EXPECT_EQ(profiles_file_pretty(empty),
            "{\n  \"version\": 1,\n  \"rev\": 0,\n  \"obs\": null,\n  \"float\": null,\n  \"profiles\": []\n}");

  ProfilesFile file;
  file.version = 1;
  file.rev = 4;
  file.obs = "p-1f3a9c07";
  file.profiles.push_back(DockProfile{.id = "p-1f3a9c07"});
  const std::string text = profiles_file_pretty(file);
  EXPECT_TRUE(
      text.starts_with("{\n  \"version\": 1,\n  \"rev\": 4,\n  \"obs\": \"p-1f3a9c07\",\n  \"float\": null,\n"
                       "  \"profiles\": [\n    {\n      \"id\": \"p-1f3a9c07\",\n"
                       "      \"name\": \"Trovalen Modern\",\n      \"design\": \"modern\",\n"
                       "      \"look\": {\n        \"accent\": \"#e5b94d\",\n"))
      << text;
  for (const char* line :
       {"\n        \"font\": 13.0\n      },\n", "\n        \"order\": [\n          \"stats\",\n",
        "\n        \"split\": 0.45,\n", "\n        \"earnRate\": 0.005\n",
        "\n          {\n            \"id\": \"diamonds\",\n            \"on\": true\n          },\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(text.ends_with("\n        \"banner\": true\n      }\n    }\n  ]\n}")) << text;
  EXPECT_TRUE(profiles_file_compact(file).starts_with(
      R"({"version":1,"rev":4,"obs":"p-1f3a9c07","float":null,"profiles":[{"id":"p-1f3a9c07","name":"Trovalen Modern","design":"modern","look":{)"));
  EXPECT_TRUE(profiles_file_compact(file).ends_with(R"("banner":true}}]})"));

  // What is written reads back the same.
  auto back = read_profiles_file(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, file);
}

TEST(ProfilesFileWriting, TextsAreEscapedOnlyWhereJsonNeedsIt) {
  DockProfile profile;
  profile.name = "Dé\"\\/\b\f\n\r\t\x01\x1f 🎁";
  const std::string compact = dock_profile_compact(profile);
  EXPECT_NE(compact.find(R"("name":"Dé\"\\/\b\f\n\r\t\u0001\u001f 🎁")"), std::string::npos) << compact;
}

}  // namespace
}  // namespace trovalen::dock_profiles
