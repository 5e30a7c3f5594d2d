#include "screens/records.h"

#include "base/json.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace trovalen::screens::records_test {
namespace {

namespace bj = boost::json;

template <class T>
std::expected<T, std::string> read_text(std::string_view text) {
  auto read = json::read_document<T>(text);
  if (!read) return std::unexpected(read.error().to_string());
  return std::move(*read);
}

constexpr std::string_view kMinimal =
    R"({"id":"i1","name":"Rose","file":"f-0123456789abcdef.png","kind":"image","bytes":10})";

TEST(ScreenItems, AMinimalItemReadsWithItsDefaultsAndWritesThemBack) {
  auto item = read_text<Item>(kMinimal);
  ASSERT_TRUE(item) << item.error();
  EXPECT_FALSE(item->duration_ms);
  EXPECT_FALSE(item->effect_id);
  EXPECT_FALSE(item->enabled);
  EXPECT_EQ(item->trigger, ScreenTrigger{});
  EXPECT_EQ(item->display, Display{});
  EXPECT_EQ(json::to_compact(json::to_json(*item)),
            R"({"id":"i1","name":"Rose","file":"f-0123456789abcdef.png","kind":"image","bytes":10,"enabled":false,)"
            R"("trigger":{"kind":"manuel"},"display":{"place":"centre","x":50,"y":50,"size":50,"duration_s":0,)"
            R"("volume":80,"effect":"fondu","repeat":false,"repeat_max":3}})");
  auto positional = read_text<Item>(R"(["i1","Rose","f-0123456789abcdef.png","image",10])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, *item) << "five values in field order read as the five keys";
}

TEST(ScreenItems, ReadingRefusesWhatTheRecordCannotHold) {
  struct Case {
    std::string text;
    bool reads;
  };
  const std::string head = R"({"id":"i1","name":"n","file":"f","kind":"image",)";
  const Case cases[] = {
      {R"({"id":"i1","name":"n","file":"f","kind":"image"})", false},  // no bytes
      {head + R"("bytes":1.5})", false},
      {head + R"("bytes":-1})", false},
      {head + R"("bytes":18446744073709551615})", true},
      {head + R"("bytes":1,"duration_ms":null,"effect_id":null})", true},
      {head + R"("bytes":1,"enabled":null})", false},
      {head + R"("bytes":1,"bytes":2})", false},
      {head + R"("bytes":1,"other":[1,2]})", true},
      {R"({"id":"i1","name":"n","file":"f","kind":"Image","bytes":1})", false},
      {R"({"id":"i1","name":"n","file":"f","kind":{"video":null},"bytes":1})", true},
      {R"({"id":"i1","name":"n","file":"f","kind":{"video":1},"bytes":1})", false},
      {R"(["i1","n","f","image"])", false},
      {R"(["i1","n","f","image",1,null,true,null,{"kind":"follow"},{},"extra"])", false},
      {R"("i1")", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text<Item>(c.text).has_value(), c.reads) << c.text;
}

TEST(ScreenItems, DisplaysKeepWhatTheyReadAndWriteTheirOptionalKeysOnlyWhenSet) {
  struct Case {
    std::string text;
    std::string written;  // empty: refused
  };
  const std::string plain =
      R"({"place":"centre","x":50,"y":50,"size":50,"duration_s":0,"volume":80,"effect":"fondu","repeat":false,"repeat_max":3)";
  const Case cases[] = {
      {"{}", plain + "}"},
      {R"({"copies":0})", plain + R"(,"copies":0})"},
      {R"({"hue_random":true,"copies":5})", plain + R"(,"hue_random":true,"copies":5})"},
      {R"({"x":250})",
       R"({"place":"centre","x":250,"y":50,"size":50,"duration_s":0,"volume":80,"effect":"fondu","repeat":false,"repeat_max":3})"},
      {R"({"place":{"hasard":null}})",
       R"({"place":"hasard","x":50,"y":50,"size":50,"duration_s":0,"volume":80,"effect":"fondu","repeat":false,"repeat_max":3})"},
      {R"({"place":"Centre"})", ""},
      {R"({"place":{"hasard":1}})", ""},
      {R"({"place":{"hasard":null,"bas":null}})", ""},
      {R"({"effect":"glissement"})",
       R"({"place":"centre","x":50,"y":50,"size":50,"duration_s":0,"volume":80,"effect":"glissement","repeat":false,"repeat_max":3})"},
      {R"({"size":4294967296})", ""},
      {R"(["libre",10])",
       R"({"place":"libre","x":10,"y":50,"size":50,"duration_s":0,"volume":80,"effect":"fondu","repeat":false,"repeat_max":3})"},
  };
  for (const Case& c : cases) {
    auto display = read_text<Display>(c.text);
    if (c.written.empty()) {
      EXPECT_FALSE(display) << c.text;
      continue;
    }
    ASSERT_TRUE(display) << c.text << ": " << display.error();
    EXPECT_EQ(json::to_compact(json::to_json(*display)), c.written) << c.text;
  }
}

TEST(ScreenTriggers, TaggedVariantsReadInAnyKeyOrderAndWriteTheTagFirst) {
  struct Case {
    std::string text;
    std::string written;  // empty: refused
  };
  const Case cases[] = {
      {R"({"coins":100,"kind":"cadeau_min"})", R"({"kind":"cadeau_min","coins":100})"},
      {R"({"kind":"cadeau_min"})", ""},
      {R"({"kind":"follow","coins":5})", R"({"kind":"follow"})"},
      {R"({"kind":"arrivee"})", R"({"kind":"arrivee"})"},
      {R"({"kind":"arrivee","pseudo":null})", R"({"kind":"arrivee"})"},
      {R"({"kind":"arrivee","pseudo":"Bob"})", R"({"kind":"arrivee","pseudo":"Bob"})"},
      {R"({"kind":"cadeaux","gift_ids":[5655,5655]})", R"({"kind":"cadeaux","gift_ids":[5655,5655]})"},
      {R"({"kind":"cadeaux","gift_ids":[]})", R"({"kind":"cadeaux","gift_ids":[]})"},
      {R"({"kind":"cadeaux","gift_ids":[1.5]})", ""},
      {R"({"kind":"likes","every":10})", R"({"kind":"likes","every":10})"},
      {R"({"kind":"commande","word":"danse"})", R"({"kind":"commande","word":"danse"})"},
      {R"({"kind":"commande","word":"a","word":"b"})", ""},
      {R"({"kind":"follow","kind":"likes"})", ""},
      {R"({"kind":"Likes","every":1})", ""},
      {R"({"every":1})", ""},
      {R"("manuel")", ""},
      {R"(["likes",7])", R"({"kind":"likes","every":7})"},
      {R"(["partage"])", R"({"kind":"partage"})"},
      {R"(["partage",1])", ""},
  };
  for (const Case& c : cases) {
    auto trigger = read_text<ScreenTrigger>(c.text);
    if (c.written.empty()) {
      EXPECT_FALSE(trigger) << c.text;
      continue;
    }
    ASSERT_TRUE(trigger) << c.text << ": " << trigger.error();
    EXPECT_EQ(json::to_compact(json::to_json(*trigger)), c.written) << c.text;
  }
}

// A refused item, display or trigger is named at the end of its error as the screens format names
// it, word for word.
TEST(ScreenItems, ErrorsEndWithTheExpectationTextsOfTheFormat) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"("i1")", "il faut un élément d'écran (un objet ou une liste), pas un texte (attendu : struct Item)"},
      {R"(["i1","Rose","f-0123456789abcdef.png","image"])",
       "liste trop courte pour un élément d'écran : 5 valeurs au moins, pas 4 (attendu : struct Item with 10 "
       "elements)"},
      {R"(["i1","Rose","f-0123456789abcdef.png","image",10,null,false,null,{"kind":"manuel"},5])",
       "[9] : il faut l'affichage d'un élément (un objet ou une liste), pas un nombre entier (attendu : struct "
       "Display)"},
      {R"(["i1","Rose","f-0123456789abcdef.png","image",10,null,false,null,"manuel"])",
       "[8] : il faut un déclencheur (un objet ou une liste), pas un texte (attendu : internally tagged enum "
       "ScreenTrigger)"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(read_text<Item>(text).error(), error) << text;
  }
  const std::pair<std::string_view, std::string_view> triggers[] = {
      {R"({"kind":"cadeaux"})",
       "gift_ids : clé manquante, pour un déclencheur « cadeaux » (attendu : struct variant ScreenTrigger::Cadeaux)"},
      {R"({"kind":"cadeau_min","coins":"5"})",
       "coins : il faut un nombre entier, pas un texte, pour un déclencheur « cadeau_min » (attendu : struct variant "
       "ScreenTrigger::CadeauMin)"},
      {R"({"kind":"likes"})",
       "every : clé manquante, pour un déclencheur « likes » (attendu : struct variant ScreenTrigger::Likes)"},
      {R"({"kind":"commande","word":1})",
       "word : il faut un texte, pas un nombre entier, pour un déclencheur « commande » (attendu : struct variant "
       "ScreenTrigger::Commande)"},
      {R"({"kind":"arrivee","pseudo":1})",
       "pseudo : il faut un texte, pas un nombre entier, pour un déclencheur « arrivee » (attendu : struct variant "
       "ScreenTrigger::Arrivee)"},
  };
  for (const auto& [text, error] : triggers) {
    EXPECT_EQ(read_text<ScreenTrigger>(text).error(), error) << text;
  }
}

TEST(ScreensFile, ReadsTheObjectAndTheBareListAndWritesKeysInOrder) {
  const std::string screen = R"({"id":"0a1b2c3d","name":"Principal","gap_ms":9000,"legend":null})";
  auto wrapped = read_screens_file(R"({"screens":[)" + screen + R"(],"other":1})");
  auto bare = read_screens_file("[" + screen + "]");
  ASSERT_TRUE(wrapped) << wrapped.error();
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(*wrapped, *bare);
  ASSERT_EQ(wrapped->size(), 1u);
  EXPECT_EQ((*wrapped)[0].gap_ms, 9000u) << "nothing is clamped while reading";
  EXPECT_FALSE((*wrapped)[0].simultaneous);
  EXPECT_FALSE((*wrapped)[0].legend);
  EXPECT_TRUE(read_screens_file("{}")->empty());

  for (std::string_view bad :
       {R"({"screens":[{"id":"0a1b2c3d"}]})", R"({"screens":[{"id":"0a1b2c3d","name":"x","simultaneous":1}]})",
        R"({"screens":[{"id":"0a1b2c3d","name":"x","name":"y"}]})",
        R"({"screens":[{"id":"0a1b2c3d","name":"x","items":null}]})"}) {
    EXPECT_FALSE(read_screens_file(bad)) << bad;
  }

  Screen irl{.id = "0a1b2c3d", .name = "IRL", .irl = true};
  irl.legend = boards::SceneOverlay{};
  const std::string compact = json::to_compact(screens_json({Screen{.id = "11111111", .name = "A"}, irl}));
  EXPECT_TRUE(compact.starts_with(R"([{"id":"11111111","name":"A","simultaneous":false,"gap_ms":300,"items":[]},)"))
      << compact;
  EXPECT_TRUE(compact.ends_with(R"("items":{}},"irl":true}])")) << "irl after the legend: " << compact;
  EXPECT_EQ(screens_file_text({}), "{\n  \"screens\": []\n}");
}

// The file is laid out without its document: its text must stay, byte for byte, the document's
// pretty text, for every trigger, every optional key set and unset, and a legend.
TEST(ScreensFile, TheFileTextIsTheDocumentsPrettyTextByteForByte) {
  std::vector<ScreenTrigger> triggers;
  triggers.push_back({ScreenTrigger::Manual{}});
  triggers.push_back({ScreenTrigger::Gifts{{5655, 1, 18446744073709551615ull}}});
  triggers.push_back({ScreenTrigger::Gifts{}});
  triggers.push_back({ScreenTrigger::MinGift{99}});
  triggers.push_back({ScreenTrigger::Follow{}});
  triggers.push_back({ScreenTrigger::Share{}});
  triggers.push_back({ScreenTrigger::Subscribe{}});
  triggers.push_back({ScreenTrigger::Likes{100}});
  triggers.push_back({ScreenTrigger::Command{"mot \"é\" \n"}});
  triggers.push_back({ScreenTrigger::Arrival{}});
  triggers.push_back({ScreenTrigger::Arrival{"Léa"}});
  Screen first{.id = "0a1b2c3d", .name = "Écran \"1\"", .simultaneous = true, .gap_ms = 0};
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    Item item{.id = fmt::format("{:08x}", i), .name = "Média\t" + std::to_string(i), .file = "f-0123456789abcdef.mp4"};
    item.kind = static_cast<MediaKind>(i % 5);
    item.bytes = i * 1'000'000'007;
    if (i % 2) item.duration_ms = i * 10;
    if (i % 3) item.effect_id = 7'000'000 + i;
    item.enabled = i % 4 == 0;
    item.trigger = triggers[i];
    item.display.place = static_cast<DisplayPlace>(i % 7);
    item.display.effect = static_cast<DisplayEffect>(i % 4);
    item.display.hue_random = i % 2 == 0;
    item.display.copies = static_cast<std::uint32_t>(1 + i % 3);
    item.display.repeat = i % 5 == 0;
    first.items.push_back(std::move(item));
  }
  Screen second{.id = "11111111", .name = "IRL", .irl = true};
  second.legend = boards::SceneOverlay{};
  const std::vector<Screen> screens = {first, second, Screen{.id = "22222222", .name = ""}};
  bj::object file;
  file.emplace("screens", screens_json(screens));
  EXPECT_EQ(screens_file_text(screens), json::to_pretty(file));
}

TEST(ScreenIds, EightLowerCaseHexadecimalDigits) {
  for (std::string_view good : {"0a1b2c3d", "ffffffff"}) EXPECT_TRUE(valid_screen_id(good)) << good;
  for (std::string_view bad : {"0A1B2C3D", "0a1b2c3", "0a1b2c3d4", "0a1b2c3g", ""}) {
    EXPECT_FALSE(valid_screen_id(bad)) << bad;
  }
  EXPECT_TRUE(valid_screen_id(new_screen_id()));
}

}  // namespace
}  // namespace trovalen::screens::records_test
