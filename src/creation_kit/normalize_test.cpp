#include "creation_kit/normalize.h"

#include "base/json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace trovalen::creations {
namespace normalize_test {

// Ids drawn in order from a fixed list, so that repeats are forced where a test needs them.
struct ScriptedIds {
  std::vector<std::string> ids;
  std::size_t next = 0;
  NewShortId source() {
    return [this] { return ids.at(next++ % ids.size()); };
  }
};

NewShortId counting_ids() {
  auto counter = std::make_shared<int>(0);
  return [counter] { return fmt::format("{:08x}", ++*counter); };
}

Creation read(std::string_view text) { return read_creation(json::parse_strict(text).value()).value(); }

Creation normalized(std::string_view text) { return normalize_creation(read(text), counting_ids()); }

Element element_of(std::string_view element_text, std::string_view format = "paysage") {
  return normalized(fmt::format(R"({{"key":"a1b2c3d4","format":"{}","elements":[{}]}})", format, element_text))
      .elements.at(0);
}

template <class Kind>
Kind kind_of(std::string_view element_text) {
  return std::get<Kind>(element_of(element_text).kind.value);
}

TEST(Normalisation, CreationKeysLinksNamesAndLook) {
  struct Case {
    const char* creation;
    std::function<void(const Creation&)> check;
  };
  const Case cases[] = {
      {R"({"key": "A1B2C3D4"})", [](const Creation& c) { EXPECT_EQ(c.key, "00000001"); }},
      {R"({"key": "a1b2c3d4"})", [](const Creation& c) { EXPECT_EQ(c.key, "a1b2c3d4"); }},
      {R"({"key": "a1b2c3d4", "win_of": "a1b2c3d4"})", [](const Creation& c) { EXPECT_EQ(c.win_of, ""); }},
      {R"({"key": "a1b2c3d4", "win_of": "00000009", "tile_of": "0000000a"})",
       [](const Creation& c) {
         EXPECT_EQ(c.win_of, "00000009");
         EXPECT_EQ(c.tile_of, "");
       }},
      {R"({"key": "a1b2c3d4", "tile_of": "0000000a"})", [](const Creation& c) { EXPECT_EQ(c.tile_of, "0000000a"); }},
      {R"({"game": "minecraft_java-1"})", [](const Creation& c) { EXPECT_EQ(c.game, "minecraft_java-1"); }},
      {R"({"game": "Minecraft"})", [](const Creation& c) { EXPECT_EQ(c.game, ""); }},
      {R"({"game": "a b"})", [](const Creation& c) { EXPECT_EQ(c.game, ""); }},
      {R"({"game": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})", [](const Creation& c) { EXPECT_EQ(c.game, ""); }},
      {R"({"name": "  \u0007 \u200b "})", [](const Creation& c) { EXPECT_EQ(c.name, "Mon overlay"); }},
      {R"({"name": "abcdefghijklmnopqrstuvwxyz0123456789abc  tail"})",
       [](const Creation& c) { EXPECT_EQ(c.name, "abcdefghijklmnopqrstuvwxyz0123456789abc"); }},
      {R"({"look": {"bg_blur": 200, "vignette": 101, "vignette_size": 255}})",
       [](const Creation& c) {
         EXPECT_EQ(c.look, (PageLook{40, 100, 100}));
       }},
      {R"({"format": "portrait", "updated_ms": 77})",
       [](const Creation& c) {
         EXPECT_EQ(c.format, PageFormat::portrait);
         EXPECT_EQ(c.updated_ms, 77u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.creation);
    c.check(normalized(c.creation));
  }
}

TEST(Normalisation, ElementsBoxesAndPlacesPerFormat) {
  struct Case {
    const char* element;
    const char* format;
    std::int32_t x, y;
    std::uint32_t w, h;
  };
  const Case cases[] = {
      {R"({"x": 1900, "w": 10, "h": 10})", "paysage", 1880, 30, 10, 10},
      {R"({"x": -5000, "w": 200})", "paysage", -160, 0, 200, 100},
      {R"({"x": 1900, "y": 1900})", "portrait", 1040, 1880, 200, 100},
      {R"({"y": 5000})", "paysage", 0, 1040, 200, 100},
      {R"({"w": 0, "h": 5000})", "paysage", 36, 0, 4, 4000},
  };
  for (const Case& c : cases) {
    const Element e = element_of(c.element, c.format);
    EXPECT_EQ(e.x, c.x) << c.element << " " << c.format;
    EXPECT_EQ(e.y, c.y) << c.element << " " << c.format;
    EXPECT_EQ(e.w, c.w) << c.element;
    EXPECT_EQ(e.h, c.h) << c.element;
  }
  EXPECT_EQ(element_of(R"({"rotation": 270})").rotation, 180);
  EXPECT_EQ(element_of(R"({"rotation": -200})").rotation, -180);
  EXPECT_EQ(element_of(R"({"opacity": 200})").opacity, 100);
  EXPECT_EQ(element_of(R"({"name": "   "})").name, "Sans nom");
}

TEST(Normalisation, AtMost300ElementsWithDistinctIdsAndGroupsOfTwoOrMore) {
  std::string elements;
  for (int i = 0; i < 301; ++i) elements += std::string(i ? "," : "") + R"({"id": "aaaaaaaa"})";
  ScriptedIds ids{{"aaaaaaaa", "bbbbbbbb", "aaaaaaaa", "cccccccc"}};
  // Ids that collide with those already taken are drawn again.
  Creation c = normalize_creation(read(R"({"key": "a1b2c3d4", "elements": [)" + elements + "]}"), [&] {
    static int n = 0;
    return fmt::format("{:08x}", ++n);
  });
  ASSERT_EQ(c.elements.size(), 300u);
  std::set<std::string> seen;
  for (const Element& e : c.elements) EXPECT_TRUE(seen.insert(e.id).second) << e.id;
  EXPECT_EQ(c.elements[0].id, "aaaaaaaa");

  // A drawn id that is taken is drawn again.
  Creation twins = normalize_creation(
      read(R"({"key": "a1b2c3d4", "elements": [{"id": "aaaaaaaa"}, {"id": "aaaaaaaa"}, {"id": "bad"}]})"),
      ids.source());
  EXPECT_EQ(twins.elements[0].id, "aaaaaaaa");
  EXPECT_EQ(twins.elements[1].id, "bbbbbbbb");
  EXPECT_EQ(twins.elements[2].id, "cccccccc");

  Creation groups = normalized(
      R"({"elements": [{"group": "11111111"}, {"group": "11111111"}, {"group": "22222222"}, {"group": "Bad"}]})");
  EXPECT_EQ(groups.elements[0].group, "11111111");
  EXPECT_EQ(groups.elements[1].group, "11111111");
  EXPECT_EQ(groups.elements[2].group, "");
  EXPECT_EQ(groups.elements[3].group, "");
}

TEST(Normalisation, KindsTheirTextsPicturesAndReferences) {
  EXPECT_EQ(kind_of<TextKind>(R"({"kind": {"type": "text", "text": ")" + std::string(301, 'a') + R"("}})").text.size(),
            300u);
  struct Picture {
    const char* file;
    const char* image_kept;  // in an image element (library names allowed)
    const char* background;  // in a picture background (creation pictures only)
  };
  const Picture pictures[] = {
      {"f-0123456789abcdef.png", "f-0123456789abcdef.png", "f-0123456789abcdef.png"},
      {"b-0123456789ab.webp", "b-0123456789ab.webp", ""},
      {"../../etc/passwd", "", ""},
      {"f-0123456789ABCDEF.png", "", ""},
  };
  for (const Picture& p : pictures) {
    EXPECT_EQ(
        kind_of<ImageKind>(fmt::format(R"({{"kind":{{"type":"image","file":"{}","fit":"ajuster"}}}})", p.file)).file,
        p.image_kept)
        << p.file;
    auto box = kind_of<CaseKind>(fmt::format(
        R"({{"kind":{{"type":"case","look":{{"kind":"cadre","file":"{0}"}},"text":"","picture":"{0}",
            "background":{{"kind":"image","file":"{0}","blur":255,"fit":"ajuster","zoom":50,"x":200,"y":7}}}}}})",
        p.file));
    EXPECT_EQ(box.picture, p.image_kept) << p.file;
    EXPECT_EQ(std::get<FrameLook>(box.look.value).file, p.background) << p.file;
    const auto& background = std::get<PictureBackground>(box.background.value);
    EXPECT_EQ(background.file, p.background) << p.file;
    EXPECT_EQ(background.blur, 40);
    EXPECT_EQ(background.zoom, 100);
    EXPECT_EQ(background.x, 100);
    EXPECT_EQ(background.y, 7);
    EXPECT_EQ(background.fit, Fit::ajuster);
  }
  auto design = kind_of<CaseKind>(R"({"kind":{"type":"case","look":{"kind":"design","style":"Neon"},"text":"",
                                      "link":{"scene":"s1","rule":"bad id"},"lib":{"frame":"or_noir","tint":"#ABCDEF",
                                      "glow":500,"bg_alpha":200}}})");
  EXPECT_EQ(std::get<DesignLook>(design.look.value).style, "cartes-arrondies");
  EXPECT_EQ(design.link, CaseLink{});
  EXPECT_EQ(design.lib, (LibLook{"", "#abcdef", 300, 100}));
  EXPECT_EQ(kind_of<CaseKind>(R"({"kind":{"type":"case","look":{"kind":"forme","shape":"cercle"},"text":"",
                                  "link":{"scene":"s-1.a:b_c","rule":"r1"}}})")
                .link,
            (CaseLink{"s-1.a:b_c", "r1"}));
  EXPECT_EQ(kind_of<WinKind>(R"({"kind":{"type":"win","overlay":"0123456789ab"}})").overlay, "0123456789ab");
  EXPECT_EQ(kind_of<WinKind>(R"({"kind":{"type":"win","overlay":"123e4567-e89b-42d3-a456-426614174000"}})").overlay,
            "");
  EXPECT_EQ(kind_of<GiftKind>(R"({"kind":{"type":"gift","gift_id":0}})").gift_id, 0u);
}

TEST(Normalisation, Gradients) {
  struct Case {
    const char* colors;
    const char* stops;
    std::vector<std::string> out_colors;
    std::vector<std::uint8_t> out_stops;
  };
  const Case cases[] = {
      {R"(["#ABCDEF", "rouge", "#123456"])", "[]", {"#abcdef", "#ff5f9e", "#123456"}, {}},
      {R"(["#111111", "#222222", "mot", "#333333"])", "[]", {"#111111", "#222222"}, {}},
      {R"([])", "[]", {"#6a5cff", "#ff5f9e"}, {}},
      {R"(["#111111"])", "[]", {"#111111", "#ff5f9e"}, {}},
      {R"(["#111111","#222222","#333333"])", "[80, 20, 150]", {"#111111", "#222222", "#333333"}, {80, 80, 100}},
      {R"(["#111111","#222222","#333333"])", "[10, 20]", {"#111111", "#222222", "#333333"}, {}},
  };
  for (const Case& c : cases) {
    auto box = kind_of<CaseKind>(fmt::format(
        R"({{"kind":{{"type":"case","look":{{"kind":"forme","shape":"cercle"}},"text":"",
            "background":{{"kind":"degrade","colors":{},"angle":400,"stops":{}}}}}}})",
        c.colors, c.stops));
    const auto& g = std::get<GradientBackground>(box.background.value);
    EXPECT_EQ(g.colors, c.out_colors) << c.colors;
    EXPECT_EQ(g.stops, c.out_stops) << c.colors << " " << c.stops;
    EXPECT_EQ(g.angle, 359);
  }
  std::string ten = "[";
  for (int i = 0; i < 10; ++i) ten += fmt::format("{}\"#00000{}\"", i ? "," : "", i);
  ten += "]";
  auto box = kind_of<CaseKind>(fmt::format(
      R"({{"kind":{{"type":"case","look":{{"kind":"forme","shape":"cercle"}},"text":"",
          "background":{{"kind":"degrade","colors":{},"angle":1}}}}}})",
      ten));
  EXPECT_EQ(std::get<GradientBackground>(box.background.value).colors.size(), 8u);
}

TEST(Normalisation, GridsAndTheirEdits) {
  std::string edits;
  for (int i = 0; i < 250; ++i)
    edits += fmt::format(R"({}"r{:03}":{{"text":"t","image":"x.png","fill":"#ABCDEF"}})", i ? "," : "", 249 - i);
  edits += R"(,"bad key":{})";
  auto grid = kind_of<GridKind>(
      R"({"kind":{"type":"grid","scene":"bad scene","per_row":0,"tile":20,"look":{"kind":"design","style":"UP"},
          "cases":{)" +
      edits + "}}}");
  EXPECT_EQ(grid.scene, "");
  EXPECT_EQ(grid.per_row, 1);
  EXPECT_EQ(grid.tile, 40);
  EXPECT_EQ(std::get<DesignLook>(grid.look.value).style, "cartes-arrondies");
  ASSERT_EQ(grid.cases.size(), 200u);
  EXPECT_EQ(grid.cases.begin()->first, "r000");
  EXPECT_EQ(grid.cases.rbegin()->first, "r199");
  EXPECT_EQ(grid.cases.at("r000").image, "");
  EXPECT_EQ(grid.cases.at("r000").fill, "#abcdef");
  EXPECT_EQ(kind_of<GridKind>(R"({"kind":{"type":"grid","per_row":30,"tile":9000}})").per_row, 12);
  EXPECT_EQ(kind_of<GridKind>(R"({"kind":{"type":"grid","per_row":30,"tile":9000}})").tile, 600);
}

TEST(Normalisation, StylesCropsAndMirrors) {
  const Element e = element_of(
      R"({"style":{"fill":"black","fill_alpha":150,"border":"#ABCDEF","border_px":50,"radius":9000,"font":"   ",
          "font_size":4,"outline_px":99,"react_color":"#12345"}})");
  EXPECT_EQ(e.style.fill, "#000000");
  EXPECT_EQ(e.style.fill_alpha, 100);
  EXPECT_EQ(e.style.border, "#abcdef");
  EXPECT_EQ(e.style.border_px, 20);
  EXPECT_EQ(e.style.radius, 2000);
  EXPECT_EQ(e.style.font, "Inter");
  EXPECT_EQ(e.style.font_size, 8);
  EXPECT_EQ(e.style.outline_px, 20);
  EXPECT_EQ(e.style.react_color, "#f5c542");
  EXPECT_EQ(element_of(R"({"style":{"font":""}})").style.font, "");

  EXPECT_EQ(element_of(R"({"crop":{"t":500}})").crop, Crop{}) << "a text element keeps no crop";
  EXPECT_EQ(
      element_of(R"({"kind":{"type":"image","file":"","fit":"remplir"},"crop":{"t":9500,"b":500,"l":100,"r":9999}})")
          .crop,
      (Crop{9000, 8900, 0, 100}));
  EXPECT_FALSE(element_of(R"({"kind":{"type":"case","look":{"kind":"forme","shape":"cercle"},"text":""},
                              "flip_x":true})")
                   .flip_x);
  EXPECT_TRUE(element_of(R"({"kind":{"type":"gift","gift_id":1},"flip_x":true})").flip_x);
}

TEST(Normalisation, NormalisingANormalisedCreationChangesNothing) {
  const Creation once = normalized(
      R"({"key":"bad","name":" x ","elements":[{"id":"z","x":99999,"kind":{"type":"case","look":{"kind":"design",
          "style":""},"text":"  t ","background":{"kind":"degrade","colors":["#ABCDEF"],"angle":999,"stops":[1]}}},
          {"group":"11111111"},{"kind":{"type":"grid","cases":{"r 1":{},"r2":{"color":"bleu"}}}}]})");
  EXPECT_EQ(normalize_creation(once, counting_ids()), once);
}

}  // namespace normalize_test
}  // namespace trovalen::creations
