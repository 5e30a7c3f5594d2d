#include "creation_kit/records.h"

#include "base/json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace trovalen::creations {
namespace records_test {

using json::Json;

Json parse(std::string_view text) { return json::parse_strict(text).value(); }

// A creation holding one element whose kind is `kind` (JSON text), read from a value in memory.
std::expected<Creation, std::string> with_kind(std::string_view kind) {
  return read_creation(parse(std::string(R"({"elements": [{"kind": )") + std::string(kind) + "}]}"));
}

const ElementKind& only_kind(const Creation& creation) { return creation.elements.at(0).kind; }

// ---- Whole records: {} and what a default record writes back -------------------------------

TEST(CreationRecords, AnEmptyObjectReadsAsTheDefaultsAndWritesBackItsFiveAlwaysWrittenMembers) {
  auto creation = read_creation(parse("{}"));
  ASSERT_TRUE(creation) << creation.error();
  EXPECT_EQ(*creation, Creation{});
  EXPECT_EQ(write_creation_compact(*creation),
            R"({"key":"","name":"","format":"paysage","elements":[],"updated_ms":0})");
}

TEST(CreationRecords, AnEmptyElementReadsAsTheDefaultElementAndWritesEveryKeyButTheOmittedOnes) {
  auto element = json::from_json<Element>(parse("{}"));
  ASSERT_TRUE(element) << element.error();
  EXPECT_EQ(*element, Element{});
  EXPECT_EQ(std::get<TextKind>(element->kind.value).text, "");
  EXPECT_EQ(element->style, default_text_style());
  EXPECT_EQ(json::to_compact(json::to_json(*element)),
            R"({"id":"","name":"","kind":{"type":"text","text":""},"x":0,"y":0,"w":200,"h":100,"rotation":0,)"
            R"("opacity":100,"visible":true,"locked":false,"style":{"fill":"#000000","fill_alpha":0,)"
            R"("border":"#f5c542","border_px":0,"radius":0,"shadow":false,"font":"Inter","font_size":48,)"
            R"("color":"#ffffff","bold":false,"align":"centre","outline":"#000000","outline_px":0,)"
            R"("react_color":"#f5c542"}})");
}

TEST(CreationRecords, OptionalMembersAreWrittenOnlyWhenSet) {
  struct Case {
    const char* element;
    const char* written;  // a part of the written element
    bool present;
  };
  const Case cases[] = {
      {R"({"keep_ratio": null})", R"("keep_ratio")", false},
      {R"({"keep_ratio": false})", R"("keep_ratio":false)", true},
      {R"({"crop": {"l": 250}})", R"("crop":{"t":0,"r":0,"b":0,"l":250})", true},
      {R"({"crop": {"t": 0, "r": 0, "b": 0, "l": 0}})", R"("crop")", false},
      {R"({"group": ""})", R"("group")", false},
      {R"({"flip_x": false})", R"("flip_x")", false},
      {R"({"flip_x": true})", R"("flip_x":true)", true},
  };
  for (const Case& c : cases) {
    auto element = json::from_json<Element>(parse(c.element));
    ASSERT_TRUE(element) << c.element << ": " << element.error();
    const std::string written = json::to_compact(json::to_json(*element));
    EXPECT_EQ(written.find(c.written) != std::string::npos, c.present) << c.element << " wrote " << written;
  }
}

TEST(CreationRecords, APageLookIsWrittenWholeOnlyWhenItDiffersFromTheDefault) {
  auto plain = read_creation(parse(R"({"look": {"vignette_size": 50}})")).value();
  EXPECT_EQ(write_creation_compact(plain).find("look"), std::string::npos);
  auto darker = read_creation(parse(R"({"look": {"vignette": 40}})")).value();
  EXPECT_EQ(darker.look, (PageLook{0, 40, 50}));
  EXPECT_NE(write_creation_compact(darker).find(R"("look":{"bg_blur":0,"vignette":40,"vignette_size":50})"),
            std::string::npos);
  auto links = read_creation(parse(R"({"win_of": "", "tile_of": "", "game": ""})")).value();
  EXPECT_EQ(write_creation_compact(links).find("win_of"), std::string::npos);
}

// ---- Positional forms ------------------------------------------------------------------------

TEST(CreationRecords, RecordsReadFromArraysOfTheirValuesInDeclaredOrder) {
  struct Case {
    const char* text;
    bool reads;
  };
  // Element arrays: [id, name, kind, x, ...]; kinds: [type, members...].
  const Case cases[] = {
      {R"([["a1b2c3d4", "Titre"]])", true},
      {R"([["a", "b", ["text", "Salut"]]])", true},
      {R"([["a", "b", ["gift", 5]]])", true},
      {R"([["a", "b", ["image", "f.png"]]])", false},  // fit is required
      {R"([["a", "b", ["text", "x", "y"]]])", false},  // one item too many
      {R"([["a", "b", ["case", {"kind": "forme", "shape": "cercle"}, null, "t"]]])", true},
      {R"([["a", "b", ["case", {"kind": "forme", "shape": "cercle"}, null]]])", false},
      {R"([["a", "b", ["grid", "s1", 4]]])", true},
      {R"([["a", "b", ["win"]]])", true},
      {R"([["a","b",{"type":"text","text":""},0,0,1,1,0,100,true,false,null,{},"",[1,2],false,false,"18th"]])", false},
  };
  for (const Case& c : cases) {
    auto elements = read_elements(parse(c.text));
    EXPECT_EQ(elements.has_value(), c.reads) << c.text << (elements ? "" : ": " + elements.error());
  }
  auto grid = read_elements(parse(R"([["a", "b", ["grid", "s1", 4]]])")).value();
  const auto& g = std::get<GridKind>(grid[0].kind.value);
  EXPECT_EQ(g.scene, "s1");
  EXPECT_EQ(g.per_row, 4);
  EXPECT_EQ(g.tile, 220);
  auto crop = json::from_json<Crop>(parse("[1, 2]")).value();
  EXPECT_EQ(crop, (Crop{1, 2, 0, 0}));
  EXPECT_FALSE(json::from_json<Crop>(parse("[1, 2, 3, 4, 5]")));
  auto style = json::from_json<Style>(parse(R"(["#123456", 40])")).value();
  EXPECT_EQ(style.fill, "#123456");
  EXPECT_EQ(style.fill_alpha, 40);
  EXPECT_EQ(style.font, "Inter");
  const std::string fourteen =
      R"("#000000",0,"#f5c542",0,0,false,"Inter",48,"#ffffff",false,"centre","#000000",0,"#f5c542")";
  EXPECT_EQ(json::from_json<Style>(parse("[" + fourteen + "]")).value(), default_text_style());
  EXPECT_FALSE(json::from_json<Style>(parse("[" + fourteen + ",1]")));
  EXPECT_FALSE(read_creation(parse(R"(["k","n","paysage",[],0,"","","",{},"tenth"])")));
}

// ---- Enumerations with a catch-all, and their one-key form ---------------------------------

TEST(CreationRecords, NamesOutsideTheListsReadAsTheCatchAllAndAreWrittenAsIt) {
  struct Case {
    const char* kind;
    const char* written;  // part of the written kind
  };
  const Case cases[] = {
      {R"({"type": "image", "file": "", "fit": "Ajuster"})", R"("fit":"remplir")"},
      {R"({"type": "image", "file": "", "fit": ""})", R"("fit":"remplir")"},
      {R"({"type": "image", "file": "", "fit": {"ajuster": null}})", R"("fit":"ajuster")"},
      {R"({"type": "image", "file": "", "fit": {"ajuster": {}}})", R"("fit":"ajuster")"},
      {R"({"type": "deco", "shape": "triangle"})", R"("shape":"ligne")"},
      {R"({"type": "case", "look": {"kind": "forme", "shape": "Cercle"}, "text": ""})", R"("shape":"rectangle")"},
      {R"({"type": "case", "look": {"kind": "forme", "shape": "cercle"}, "text": "", "frame": "neon"})",
       R"("frame":"neon")"},
      {R"({"type": "case", "look": {"kind": "forme", "shape": "cercle"}, "text": "", "frame": "Néon"})",
       R"("frame":"aucun")"},
      {R"({"type": "case", "look": {"kind": "forme", "shape": "cercle"}, "text": "", "frame": {"holo": null}})",
       R"("frame":"holo")"},
  };
  for (const Case& c : cases) {
    auto creation = with_kind(c.kind);
    ASSERT_TRUE(creation) << c.kind << ": " << creation.error();
    EXPECT_NE(write_creation_compact(*creation).find(c.written), std::string::npos)
        << c.kind << " wrote " << write_creation_compact(*creation);
  }
  const char* refused[] = {
      R"({"type": "image", "file": "", "fit": {}})",
      R"({"type": "image", "file": "", "fit": null})",
      R"({"type": "image", "file": "", "fit": 0})",
      R"({"type": "image", "file": "", "fit": {"ajuster": null, "remplir": null}})",
      R"({"type": "case", "look": {"kind": "forme", "shape": "cercle"}, "text": "", "frame": {"holo": 1}})",
      R"({"type": "case", "look": {"kind": "forme", "shape": null}, "text": ""})",
  };
  for (const char* kind : refused) EXPECT_FALSE(with_kind(kind)) << kind;
}

TEST(CreationRecords, AOneKeyFormatTakesAnyValueInTheFileButOnlyNullInMemory) {
  auto from_file = read_creations_file(R"({"creations": [{"format": {"portrait": 3}}]})");
  ASSERT_TRUE(from_file) << from_file.error().to_string();
  EXPECT_EQ(from_file->creations.at(0).format, PageFormat::portrait);
  EXPECT_FALSE(read_creation(parse(R"({"format": {"portrait": 3}})")));
  EXPECT_EQ(read_creation(parse(R"({"format": {"portrait": null}})")).value().format, PageFormat::portrait);
  struct Case {
    const char* format;
    std::optional<PageFormat> read;
  };
  const Case cases[] = {{R"("portrait")", PageFormat::portrait},
                        {R"("Portrait")", PageFormat::paysage},
                        {R"("landscape")", PageFormat::paysage},
                        {R"("")", PageFormat::paysage},
                        {"3", std::nullopt},
                        {"null", std::nullopt},
                        {"{}", std::nullopt}};
  for (const Case& c : cases) {
    auto creation = read_creation(parse(std::string(R"({"format": )") + c.format + "}"));
    ASSERT_EQ(creation.has_value(), c.read.has_value()) << c.format;
    if (c.read) {
      EXPECT_EQ(creation->format, *c.read) << c.format;
    }
  }
  auto align = json::from_json<Style>(parse(R"({"align": {"droite": null}})")).value();
  EXPECT_EQ(align.align, TextAlign::droite);
  EXPECT_EQ(json::from_json<Style>(parse(R"({"align": "center"})")).value().align, TextAlign::centre);
  EXPECT_FALSE(json::from_json<Style>(parse(R"({"align": {"droite": {}}})")));
  EXPECT_FALSE(json::from_json<Style>(parse(R"({"align": null})")));
}

// ---- Widths and strict types ---------------------------------------------------------------

TEST(CreationRecords, IntegersAreJsonIntegersWithinTheirWidth) {
  struct Case {
    const char* element;
    bool reads;
  };
  const Case cases[] = {
      {R"({"x": -12})", true},
      {R"({"x": 12.0})", false},
      {R"({"x": 1e2})", false},
      {R"({"w": -1})", false},
      {R"({"w": 4294967295})", true},
      {R"({"w": 4294967296})", false},
      {R"({"opacity": 255})", true},
      {R"({"opacity": 256})", false},
      {R"({"rotation": -32768})", true},
      {R"({"rotation": 40000})", false},
      {R"({"crop": {"t": 65535}})", true},
      {R"({"crop": {"t": 65536}})", false},
      {R"({"crop": null})", false},
      {R"({"visible": null})", false},
      {R"({"style": {"fill_alpha": 150}})", true},
      {R"({"style": {"fill_alpha": 256}})", false},
      {R"({"style": {"font_size": 70000}})", false},
      {R"({"style": {"bold": "true"}})", false},
      {R"({"style": {"fill": null}})", false},
      {R"({"zoom": [1, {"deep": null}]})", true},
  };
  for (const Case& c : cases) {
    auto element = json::from_json<Element>(parse(c.element));
    EXPECT_EQ(element.has_value(), c.reads) << c.element;
  }
  EXPECT_EQ(read_creation(parse(R"({"updated_ms": 18446744073709551615})")).value().updated_ms, UINT64_MAX);
  EXPECT_FALSE(read_creation(parse(R"({"updated_ms": -1})")));
  EXPECT_FALSE(read_creation(parse(R"({"updated_ms": 5.0})")));
  EXPECT_FALSE(read_creation(parse(R"({"look": {"bg_blur": 256}})")));
  EXPECT_FALSE(read_creation(parse(R"({"win_of": null})")));
}

// ---- Tagged kinds --------------------------------------------------------------------------

TEST(CreationRecords, KindsTakeTheirTagAnywhereAndOnlyTheirListedNames) {
  EXPECT_EQ(only_kind(with_kind(R"({"type": "text", "text": "Salut"})").value()),
            only_kind(with_kind(R"({"text": "Salut", "type": "text"})").value()));
  EXPECT_EQ(only_kind(with_kind(R"(["text", "Salut"])").value()),
            only_kind(with_kind(R"({"type": "text", "text": "Salut"})").value()));
  struct Case {
    const char* kind;
    const char* names;  // a part of the error
  };
  const Case refused[] = {
      {R"({"type": "text"})", "text"},
      {R"({"type": "Text", "text": "Salut"})",
       "type : il faut « image », « gift », « case », « text », « deco », « grid » ou « win », pas « Text »"},
      {R"({"type": "throne"})", "throne"},
      {R"("text")",
       "il faut la sorte d'un élément (un objet ou une liste), pas un texte (attendu : internally tagged enum "
       "ElementKind)"},
      {R"({"text": "x"})", "type"},
      {"[]", "type"},
      {R"({"type": 3, "text": "x"})", "type"},
      {R"({"type": "gift", "gift_id": null})", "gift_id"},
      {R"({"type": "gift", "gift_id": 1.5})", "gift_id"},
      {R"({"type": "gift", "gift_id": "12"})", "gift_id"},
      {R"({"type": "case", "text": "t"})", "look"},
      {R"({"type": "case", "look": "arrondi", "text": "t"})",
       "look : il faut l'apparence d'une case (un objet ou une liste), pas un texte (attendu : internally tagged "
       "enum CaseLook)"},
      {R"({"type": "case", "look": {"kind": "Forme", "shape": "cercle"}, "text": "t"})", "forme"},
      {R"({"type": "case", "look": {"kind": 3, "style": "x"}, "text": "t"})",
       "look.kind : il faut un numéro de 0 à 2, pas 3 (attendu : variant index 0 <= i < 3)"},
      {R"({"type": "case", "look": {"kind": "forme"}, "text": "t"})", "shape"},
      {R"({"type": "case", "look": ["forme"], "text": "t"})",
       "look : liste trop courte pour l'apparence « forme » d'une case : 1 valeur au moins, pas 0 (attendu : struct "
       "variant CaseLook::Forme with 1 element)"},
      {R"({"type": "case", "look": {"kind": "forme", "shape": "cercle"}, "text": "t", "background": null})",
       "background"},
      {R"({"type": "case", "look": {"kind": "forme", "shape": "cercle"}, "text": "t", "background": "couleur"})",
       "background : il faut un fond (un objet ou une liste), pas un texte (attendu : internally tagged enum "
       "Background)"},
      {R"({"type": "case", "look": {"kind": "forme", "shape": "cercle"}, "text": "t", "background": {"colors": []}})",
       "kind"},
      {R"({"type": "case", "look": {"kind": "forme", "shape": "cercle"}, "text": "t", "animate": 1})", "animate"},
      {R"({"type": "case", "look": {"kind": "forme", "shape": "cercle"}, "text": "t", "lib": {"glow": 70000}})",
       "glow"},
      {R"({"type": "grid", "per_row": 300})", "per_row"},
      {R"({"type": "grid", "scene": null})", "scene"},
      {R"({"type": "grid", "cases": []})", "cases"},
      {R"({"type": "grid", "cases": {"r1": {"image": null}}})", "image"},
      {R"({"type": "grid", "cases": {"r1": {"gift_id": -5}}})", "gift_id"},
      {R"({"type": "win", "overlay": null})", "overlay"},
  };
  for (const Case& c : refused) {
    auto creation = with_kind(c.kind);
    ASSERT_FALSE(creation) << c.kind;
    EXPECT_NE(creation.error().find(c.names), std::string::npos) << c.kind << " gave " << creation.error();
  }
}

// A creation's reading error is the streamer's sentence, then the expectation text that the
// creations format fixes for it, word for word.
TEST(CreationRecords, ErrorsEndWithTheExpectationTextsOfTheFormat) {
  const std::string kCase = R"("type": "case", "look": {"kind": "forme", "shape": "cercle"}, "text": "t")";
  const std::pair<std::string, std::string_view> cases[] = {
      {"5", "struct Creation"},
      {R"({"elements": [{"kind": ["image"]}]})", "struct variant ElementKind::Image with 2 elements"},
      {R"({"elements": [{"kind": ["gift"]}]})", "struct variant ElementKind::Gift with 3 elements"},
      {R"({"elements": [{"kind": ["text"]}]})", "struct variant ElementKind::Text with 1 element"},
      {R"({"elements": [{"kind": ["deco"]}]})", "struct variant ElementKind::Deco with 1 element"},
      {R"({"elements": [{"kind": ["case"]}]})", "struct variant ElementKind::Case with 12 elements"},
      {R"({"elements": [{"kind": {"type": "case", "look": ["design"], "text": "t"}}]})",
       "struct variant CaseLook::Design with 1 element"},
      {R"({"elements": [{"kind": {"type": "case", "look": ["cadre"], "text": "t"}}]})",
       "struct variant CaseLook::Cadre with 1 element"},
      {R"({"elements": [{"kind": {)" + kCase + R"(, "background": ["degrade"]}}]})",
       "struct variant Background::Degrade with 4 elements"},
      {R"({"elements": [{"kind": {)" + kCase + R"(, "background": ["image"]}}]})",
       "struct variant Background::Image with 6 elements"},
      {R"({"elements": [{"kind": {)" + kCase + R"(, "link": "x"}}]})", "struct CaseLink"},
      {R"({"elements": [{"kind": {)" + kCase + R"(, "lib": 1}}]})", "struct LibLook"},
      {R"({"elements": [{"kind": {)" + kCase + R"(, "picture_fit": 1}}]})", "string or map"},
      {R"({"elements": [{"kind": {)" + kCase + R"(, "picture_fit": {}}}]})", "map with a single key"},
      {R"({"elements": [{"kind": {"type": "image", "file": "a", "fit": []}}]})", "string or map"},
      {R"({"elements": [{"kind": {"type": "image", "file": "a", "fit": {"ajuster": null, "remplir": null}}}]})",
       "map with a single key"},
      {R"({"format": true})", "string or map"},
      {R"({"elements": [{"kind": {"type": "text", "text": "t"}, "style": "gras"}]})", "struct Style"},
  };
  for (const auto& [text, expectation] : cases) {
    auto creation = read_creation(parse(text));
    ASSERT_FALSE(creation) << text;
    EXPECT_TRUE(creation.error().ends_with(fmt::format(" (attendu : {})", expectation)))
        << text << " gave " << creation.error();
  }
  EXPECT_EQ(read_creation(parse(R"({"elements": [{"kind": ["gift"]}]})")).error(),
            "elements[0].kind : liste trop courte pour un élément « gift » : 1 valeur au moins, pas 0 (attendu : "
            "struct variant ElementKind::Gift with 3 elements)");
  EXPECT_EQ(read_creation(parse("5")).error(),
            "il faut une création (un objet ou une liste), pas un nombre entier (attendu : struct Creation)");
}

TEST(CreationRecords, KindsReadTheirDefaultsForMissingMembers) {
  auto box = std::get<CaseKind>(only_kind(with_kind(R"({"type": "case", "look": {"shape": "arrondi", "kind": "forme"},
                                                         "text": "t"})")
                                              .value())
                                    .value);
  EXPECT_EQ(box.gift_id, std::nullopt);
  EXPECT_EQ(box.frame, CaseFrame::aucun);
  EXPECT_EQ(box.background, Background{});
  EXPECT_EQ(box.link, CaseLink{});
  EXPECT_EQ(box.lib, LibLook{});
  const std::string written = json::to_compact(json::to_json(ElementKind{box}));
  EXPECT_EQ(written,
            R"({"type":"case","look":{"kind":"forme","shape":"arrondi"},"gift_id":null,"text":"t","frame":"aucun",)"
            R"("background":{"kind":"couleur"},"picture":"","picture_fit":"remplir","animate":false,)"
            R"("gift_anim":false,"react":false})");

  auto grid = std::get<GridKind>(only_kind(with_kind(R"({"type": "grid"})").value()).value);
  EXPECT_EQ(grid, GridKind{});
  EXPECT_EQ(std::get<DesignLook>(grid.look.value).style, "cartes-arrondies");

  auto gift = std::get<GiftKind>(only_kind(with_kind(R"({"type": "gift", "gift_id": 0})").value()).value);
  EXPECT_EQ(gift, GiftKind{});
  EXPECT_EQ(std::get<WinKind>(only_kind(with_kind(R"({"type": "win"})").value()).value).overlay, "");

  // A scene link with only its scene is written back; a library frame of only a null tint is not.
  auto linked = std::get<CaseKind>(
      only_kind(with_kind(R"({"type":"case","look":{"kind":"design","style":""},"text":"","link":{"scene":"s"},
                              "lib":{"tint":null}})")
                    .value())
          .value);
  const std::string linked_text = json::to_compact(json::to_json(ElementKind{linked}));
  EXPECT_NE(linked_text.find(R"("link":{"scene":"s","rule":""})"), std::string::npos);
  EXPECT_EQ(linked_text.find("lib"), std::string::npos);
}

TEST(CreationRecords, LooksAndBackgroundsTakeNumericTagsAndAreWrittenByName) {
  struct Case {
    const char* look_or_background;  // JSON of a case's look (first) or background (second)
    bool background;
    const char* written;
  };
  const Case cases[] = {
      {R"({"kind": 1, "style": "neon"})", false, R"({"kind":"design","style":"neon"})"},
      {R"({"shape": "cercle", "kind": "forme"})", false, R"({"kind":"forme","shape":"cercle"})"},
      {R"({"kind": "cadre", "file": "f.png", "extra": 1})", false, R"({"kind":"cadre","file":"f.png"})"},
      {R"(["forme", "cercle"])", false, R"({"kind":"forme","shape":"cercle"})"},
      {R"({"kind": 1, "file": "f", "blur": 0, "fit": "remplir"})", true,
       R"({"kind":"image","file":"f","blur":0,"fit":"remplir","zoom":100,"x":50,"y":50})"},
      {R"({"kind": 7})", true, R"({"kind":"couleur"})"},
      {R"({"kind": "Degrade", "colors": ["#000000"]})", true, R"({"kind":"couleur"})"},
      {R"({"kind": "degrade", "colors": ["#111111", "#222222"], "angle": 135})", true,
       R"({"kind":"degrade","colors":["#111111","#222222"],"angle":135})"},
      {R"(["degrade", ["#111111"], 10, [5], true])", true,
       R"({"kind":"degrade","colors":["#111111"],"angle":10,"stops":[5],"radial":true})"},
  };
  for (const Case& c : cases) {
    std::string kind = R"({"type":"case","look":)";
    kind += c.background ? R"({"kind":"forme","shape":"cercle"},"background":)" + std::string(c.look_or_background)
                         : std::string(c.look_or_background);
    kind += R"(,"text":""})";
    auto creation = with_kind(kind);
    ASSERT_TRUE(creation) << kind << ": " << creation.error();
    EXPECT_NE(write_creation_compact(*creation).find(c.written), std::string::npos)
        << kind << " wrote " << write_creation_compact(*creation);
  }
  const char* refused[] = {
      R"({"kind": "degrade", "colors": ["#111111"]})",                  // angle is required
      R"({"kind": "degrade", "colors": ["#111111"], "angle": 70000})",  // beyond 16 bits
      R"({"kind": "degrade", "colors": ["#111111"], "angle": 1, "stops": [300]})",
      R"({"kind": "degrade", "colors": ["#111111"], "angle": 1, "radial": 1})",
      R"({"kind": "image", "file": "f", "fit": "remplir"})",  // blur is required
      R"({"kind": "image", "file": "f", "blur": 256, "fit": "remplir"})",
      R"({"kind": -1})",
      R"(["couleur", 1])",
  };
  for (const char* background : refused) {
    std::string kind = R"({"type":"case","look":{"kind":"forme","shape":"cercle"},"text":"","background":)";
    kind += background;
    kind += "}";
    EXPECT_FALSE(with_kind(kind)) << background;
  }
}

TEST(CreationRecords, GridEditsAreKeptInKeyOrderAndWrittenWithTheirSetMembersOnly) {
  auto grid = std::get<GridKind>(
      only_kind(with_kind(R"({"type":"grid","cases":{"r2":{"hidden":true,"zap":1},"r1":{"text":"","image":"",
                              "hidden":null,"gift_id":null}}})")
                    .value())
          .value);
  EXPECT_EQ(json::to_compact(json::to_json(grid.cases)), R"({"r1":{"text":""},"r2":{"hidden":true}})");
  EXPECT_EQ(json::to_compact(json::to_json(CaseEdit{})), "{}");
}

// ---- Repeated keys -------------------------------------------------------------------------

TEST(CreationRecords, AKeyGivenTwiceInTheFileMakesItUnreadableUnderAnyRecord) {
  const char* files[] = {
      R"({"creations": [{"key": "a", "key": "b"}]})",
      R"({"creations": [{"elements": [{"kind": {"type": "text", "type": "text", "text": "x"}}]}]})",
      R"({"creations": [{"elements": [{"kind": {"type": "text", "text": "x", "text": "y"}}]}]})",
      R"({"creations": [{"elements": [{"style": {"fill": "#000000", "fill": "#111111"}}]}]})",
      R"({"creations": [{"elements": [{"kind": {"type": "case", "text": "", "look": {"kind": "forme", "kind": "design",
          "shape": "x"}}}]}]})",
      R"({"creations": [{"elements": [{"kind": {"type": "case", "text": "", "look": {"kind": "forme", "shape": "x"},
          "background": {"kind": "couleur", "kind": "image"}}}]}]})",
  };
  for (const char* text : files) {
    auto file = read_creations_file(text);
    ASSERT_FALSE(file) << text;
    EXPECT_NE(file.error().to_string().find("clé en double"), std::string::npos) << file.error().to_string();
  }
  // Keys nobody reads, and the rule ids of a grid's edits, may repeat (the last edit wins).
  auto file = read_creations_file(
      R"({"creations": [{"zap": 1, "zap": 2, "elements": [{"kind": {"type": "grid", "cases": {"r1": {"text": "a"},
          "r1": {"text": "b"}}}}]}]})");
  ASSERT_TRUE(file) << file.error().to_string();
  EXPECT_EQ(std::get<GridKind>(file->creations[0].elements[0].kind.value).cases.at("r1").text, "b");
}

// ---- Round trip ----------------------------------------------------------------------------

// Creations of every kind with values drawn over their whole widths.
class CreationGenerator {
 public:
  explicit CreationGenerator(unsigned seed) : random_(seed) {}

  Creation creation() {
    Creation c;
    c.key = text();
    c.name = text();
    c.format = pick(2) ? PageFormat::portrait : PageFormat::paysage;
    c.updated_ms = random_();
    c.win_of = maybe_text();
    c.tile_of = maybe_text();
    c.game = maybe_text();
    c.look = PageLook{u8(), u8(), u8()};
    for (int i = 0, n = static_cast<int>(pick(8)); i < n; ++i) c.elements.push_back(element());
    return c;
  }

 private:
  std::uint64_t pick(std::uint64_t n) { return random_() % n; }
  std::uint8_t u8() { return static_cast<std::uint8_t>(random_()); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(random_()); }
  std::string text() {
    static const std::string kPieces[] = {"",  "a",    "é",    "\"", "\\",   "\n", "😀", "f-0123456789abcdef.png",
                                          " ", "\x01", "\x1f", "\t", "\x7f", "/"};
    std::string out;
    for (int i = 0, n = static_cast<int>(pick(4)); i < n; ++i) out += kPieces[pick(std::size(kPieces))];
    return out;
  }
  std::string maybe_text() { return pick(2) ? text() : std::string(); }
  template <class T>
  std::optional<T> maybe(T value) {
    return pick(2) ? std::optional<T>(value) : std::nullopt;
  }
  CaseLook look() {
    switch (pick(3)) {
      case 0: return CaseLook{ShapeLook{static_cast<CaseShape>(pick(4))}};
      case 1: return CaseLook{DesignLook{text()}};
      default: return CaseLook{FrameLook{text()}};
    }
  }
  Background background() {
    switch (pick(3)) {
      case 0: {
        GradientBackground g{{text(), text()}, u16(), {}, pick(2) == 1};
        if (pick(2)) g.stops = {u8(), u8()};
        return Background{g};
      }
      case 1: return Background{PictureBackground{text(), u8(), static_cast<Fit>(pick(2)), u16(), u8(), u8()}};
      default: return Background{};
    }
  }
  ElementKind kind() {
    switch (pick(7)) {
      case 0: return ElementKind{ImageKind{text(), static_cast<Fit>(pick(2))}};
      case 1: return ElementKind{GiftKind{random_(), pick(2) == 1, pick(2) == 1}};
      case 2: {
        CaseKind box;
        box.look = look();
        box.gift_id = maybe<std::uint64_t>(random_());
        box.text = text();
        box.frame = static_cast<CaseFrame>(pick(kCaseFrameCount));
        box.background = background();
        box.picture = text();
        box.picture_fit = static_cast<Fit>(pick(2));
        box.animate = pick(2) == 1;
        box.link = CaseLink{maybe_text(), maybe_text()};
        box.lib = LibLook{maybe_text(), maybe(text()), maybe(u16()), maybe(u8())};
        return ElementKind{box};
      }
      case 3: return ElementKind{TextKind{text()}};
      case 4: return ElementKind{DecoKind{static_cast<DecoShape>(pick(6))}};
      case 5: {
        GridKind grid;
        grid.scene = text();
        grid.per_row = u8();
        grid.tile = u16();
        grid.look = look();
        grid.show_coins = pick(2) == 1;
        for (int i = 0, n = static_cast<int>(pick(3)); i < n; ++i) {
          grid.cases[text()] = CaseEdit{maybe(text()), maybe<std::uint64_t>(random_()),
                                        maybe_text(),  maybe(pick(2) == 1),
                                        maybe(text()), maybe(text()),
                                        maybe(text())};
        }
        return ElementKind{grid};
      }
      default: return ElementKind{WinKind{text()}};
    }
  }
  Element element() {
    Element e;
    e.id = text();
    e.name = text();
    e.kind = kind();
    e.x = static_cast<std::int32_t>(random_());
    e.y = static_cast<std::int32_t>(random_());
    e.w = static_cast<std::uint32_t>(random_());
    e.h = static_cast<std::uint32_t>(random_());
    e.rotation = static_cast<std::int16_t>(random_());
    e.opacity = u8();
    e.visible = pick(2) == 1;
    e.locked = pick(2) == 1;
    e.keep_ratio = maybe(pick(2) == 1);
    e.style.fill = text();
    e.style.fill_alpha = u8();
    e.style.radius = u16();
    e.style.align = static_cast<TextAlign>(pick(3));
    e.style.font = text();
    e.group = maybe_text();
    if (pick(2)) e.crop = Crop{u16(), u16(), u16(), u16()};
    e.flip_x = pick(2) == 1;
    e.flip_y = pick(2) == 1;
    return e;
  }

  std::mt19937_64 random_;
};

TEST(CreationRecords, AnyCreationWrittenThenReadBackIsTheSameRecord) {
  CreationGenerator generator(20261219);
  for (int i = 0; i < 200; ++i) {
    const Creation creation = generator.creation();
    auto compact = read_creation(parse(write_creation_compact(creation)));
    ASSERT_TRUE(compact) << compact.error();
    ASSERT_EQ(*compact, creation) << write_creation_compact(creation);
    CreationsFile file{{creation}};
    auto pretty = read_creations_file(write_creations_file(file));
    ASSERT_TRUE(pretty) << pretty.error().to_string();
    ASSERT_EQ(*pretty, file);
  }
}

// The file's and the event's texts are laid out straight from the records: byte for byte what the
// records' document is written as, for every kind, every omitted member and empty list.
TEST(CreationRecords, TheTextsWrittenFromTheRecordsAreTheDocumentsText) {
  CreationGenerator generator(20261220);
  std::vector<Creation> list;
  for (int i = 0; i < 150; ++i) list.push_back(generator.creation());
  list.push_back(Creation{});
  Creation extremes;
  extremes.updated_ms = UINT64_MAX;
  Element corner;
  corner.x = INT32_MIN;
  corner.y = INT32_MAX;
  corner.rotation = -1;
  corner.kind = ElementKind{GridKind{}};
  extremes.elements = {corner, Element{}};
  list.push_back(extremes);
  for (const Creation& creation : list) {
    ASSERT_EQ(write_creation_compact(creation), json::to_compact(json::to_json(creation)));
  }
  EXPECT_EQ(write_creations_compact(list), json::to_compact(json::to_json(list)));
  EXPECT_EQ(write_creations_file(list), json::to_pretty(json::to_json(CreationsFile{list})));
  EXPECT_EQ(write_creations_file(CreationsFile{list}), json::to_pretty(json::to_json(CreationsFile{list})));
  EXPECT_EQ(write_creations_compact({}), "[]");
  EXPECT_EQ(write_creations_file(std::vector<Creation>{}), "{\n  \"creations\": []\n}");
}

TEST(CreationRecords, TheFileIsWrittenPrettyWithTwoSpaces) {
  EXPECT_EQ(write_creations_file(CreationsFile{}), "{\n  \"creations\": []\n}");
  CreationsFile one{{Creation{.key = "a1b2c3d4"}}};
  EXPECT_TRUE(write_creations_file(one).starts_with("{\n  \"creations\": [\n    {\n      \"key\": \"a1b2c3d4\","))
      << write_creations_file(one);
}

// ---- Library records -----------------------------------------------------------------------

TEST(LibraryRecords, ItemsNeedTheirFourTextsAndGamesTheirCount) {
  auto item = read_library_item(parse(R"({"id": "i", "file": "b-0123456789ab.png", "name": "n", "game": "g",
                                          "description": "dropped"})"));
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(json::to_compact(json::to_json(*item)),
            R"({"id":"i","file":"b-0123456789ab.png","name":"n","game":"g","width":0,"height":0,"bytes":0,)"
            R"("updated":0})");
  EXPECT_FALSE(read_library_item(parse(R"({"id": "i", "file": "f", "name": "n"})")));
  EXPECT_FALSE(read_library_item(parse(R"({"id": "i", "file": "f", "name": "n", "game": "g", "width": 4294967296})")));
  EXPECT_FALSE(read_library_item(parse(R"({"id": null, "file": "f", "name": "n", "game": "g"})")));
  auto games = read_library_games(parse(R"([{"game": "a", "n": 0}, {"game": "b", "n": 3}])"));
  ASSERT_TRUE(games) << games.error();
  EXPECT_EQ(games->size(), 2u);
  EXPECT_FALSE(read_library_games(parse(R"([{"game": "a"}])")));
}

}  // namespace records_test
}  // namespace trovalen::creations
