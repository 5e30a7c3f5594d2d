// The record forms beyond the plain object: the positional array, members left out at their
// default, members that word their own errors in another reading order, and enumerations read by
// name with a catch-all and a one-key object.
#include "base/json_mapping.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::json {
namespace forms_test {

struct Inner {
  int a = 0;
  int b = 0;
  friend bool operator==(const Inner&, const Inner&) = default;
};
BOOST_DESCRIBE_STRUCT(Inner, (), (a, b))

struct Outer {
  std::string name;
  int count = 7;
  Inner inner;
  std::string tail;
  friend bool operator==(const Outer&, const Outer&) = default;
};
BOOST_DESCRIBE_STRUCT(Outer, (), (name, count, inner, tail))

constexpr std::array<std::string_view, 1> kName = {"name"};
constexpr std::array<std::string_view, 1> kInner = {"inner"};
constexpr std::array<std::string_view, 1> kTail = {"tail"};
RecordForm json_record_form(MapTag, const Inner*) { return {.positional = true, .expected = "une partie"}; }
RecordForm json_record_form(MapTag, const Outer*) {
  return {.required = kName,
          .omitted_when_empty = kTail,
          .omitted_when_default = kInner,
          .positional = true,
          .expected = "un ensemble",
          .named = "struct Outer"};
}

Json parse(std::string_view text) { return parse_strict(text).value(); }

TEST(RecordForms, APositionalArrayFillsMembersInOrderUpToItsLength) {
  struct Case {
    const char* text;
    std::optional<Outer> read;
  };
  const Case cases[] = {
      {R"(["n"])", Outer{.name = "n"}},
      {R"(["n", 3, [1]])", Outer{.name = "n", .count = 3, .inner = {1, 0}}},
      {R"(["n", 3, {"b": 2}, "t"])", Outer{.name = "n", .count = 3, .inner = {0, 2}, .tail = "t"}},
      {"[]", std::nullopt},                         // the required name is missing
      {R"(["n", 1, [], "t", "x"])", std::nullopt},  // one value too many
      {R"(["n", "3"])", std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = from_json<Outer>(parse(c.text));
    ASSERT_EQ(read.has_value(), c.read.has_value()) << c.text << (read ? "" : ": " + read.error());
    if (c.read) {
      EXPECT_EQ(*read, *c.read) << c.text;
    }
  }
  EXPECT_NE(from_json<Outer>(parse(R"(["n", "3"])")).error().find("[1]"), std::string::npos);
  // The sentence, then the expectation text the record's format fixes: its name, and for a list too
  // short its name with all of its members; a record whose format fixes none has the sentence alone.
  EXPECT_EQ(from_json<Outer>(parse("5")).error(),
            "il faut un ensemble (un objet ou une liste), pas un nombre entier (attendu : struct Outer)");
  EXPECT_EQ(from_json<Outer>(parse("[]")).error(),
            "liste trop courte pour un ensemble : 1 valeur au moins, pas 0 (attendu : struct Outer with 4 elements)");
  EXPECT_EQ(from_json<Outer>(parse(R"(["n", 1, [], "t", "x"])")).error(),
            "liste trop longue pour un ensemble : 4 valeurs au plus, pas 5");
  EXPECT_EQ(from_json<Outer>(parse(R"(["n", 1, "x"])")).error(),
            "[2] : il faut une partie (un objet ou une liste), pas un texte");
}

TEST(RecordForms, MembersAtTheirDefaultOrEmptyAreLeftOut) {
  EXPECT_EQ(to_compact(to_json(Outer{.name = "n"})), R"({"name":"n","count":7})");
  EXPECT_EQ(to_compact(to_json(Outer{.name = "n", .inner = {0, 1}, .tail = "t"})),
            R"({"name":"n","count":7,"inner":{"a":0,"b":1},"tail":"t"})");
}

TEST(RecordForms, ItemsAfterATagReadAtTheirPlace) {
  const Json array = parse(R"(["tag", "n", "x"])");
  Outer out;
  auto status = read_record_items(MapTag{}, std::span<const Json>(array.get_array().data() + 1, 2), out, 1);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().path, "[2]") << "the place in the whole array";
}

// A file with its own texts: each member words its errors, in the order the form says.
struct Worded {
  bool on = true;
  std::uint32_t volume = 0;
  std::vector<std::uint64_t> ids;
  std::optional<std::string> label;
  friend bool operator==(const Worded&, const Worded&) = default;
};
BOOST_DESCRIBE_STRUCT(Worded, (), (on, volume, ids, label))

struct WordedInTextOrder : Worded {};
BOOST_DESCRIBE_STRUCT(WordedInTextOrder, (Worded), ())

struct WordedLabelFirst : Worded {};
BOOST_DESCRIBE_STRUCT(WordedLabelFirst, (Worded), ())

constexpr MemberText kWordedTexts[] = {
    {"on", "booléen attendu"},
    {"volume", "entier positif attendu"},
    {"ids", "liste attendue", "identifiant invalide"},
};
constexpr std::string_view kLabelFirst[] = {"label"};
RecordForm json_record_form(MapTag, const Worded*) {
  return {.required = {}, .omitted_when_empty = {}, .texts = kWordedTexts};
}
RecordForm json_record_form(MapTag, const WordedInTextOrder*) {
  return {.required = {}, .omitted_when_empty = {}, .texts = kWordedTexts, .order = ReadOrder::text};
}
RecordForm json_record_form(MapTag, const WordedLabelFirst*) {
  return {.required = {}, .omitted_when_empty = {}, .texts = kWordedTexts, .read_first = kLabelFirst};
}

TEST(RecordForms, MembersWordTheirOwnErrorsInTheFormsOrder) {
  struct Case {
    const char* text;
    const char* declared;  // the error in declared order
    const char* in_text;   // in the object's order
    const char* label_first;
  };
  const Case cases[] = {
      {R"({"on": 1})", "on : booléen attendu", "on : booléen attendu", "on : booléen attendu"},
      {R"({"volume": -1})", "volume : entier positif attendu", "volume : entier positif attendu",
       "volume : entier positif attendu"},
      {R"({"volume": 4294967296})", "volume : entier positif attendu", "volume : entier positif attendu",
       "volume : entier positif attendu"},
      {R"({"ids": {}})", "ids : liste attendue", "ids : liste attendue", "ids : liste attendue"},
      {R"({"ids": [1, -2]})", "ids : identifiant invalide", "ids : identifiant invalide", "ids : identifiant invalide"},
      // A member without a text of its own keeps the built-in sentence.
      {R"({"label": 5})", "label : il faut un texte, pas un nombre entier",
       "label : il faut un texte, pas un nombre entier", "label : il faut un texte, pas un nombre entier"},
      // Two wrong values: which one is named depends on the order.
      {R"({"label": 5, "volume": "x", "on": null})", "on : booléen attendu",
       "label : il faut un texte, pas un nombre entier", "label : il faut un texte, pas un nombre entier"},
      {R"({"volume": "x", "label": 5, "on": null})", "on : booléen attendu", "volume : entier positif attendu",
       "label : il faut un texte, pas un nombre entier"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(from_json<Worded>(parse(c.text)).error(), c.declared) << c.text;
    EXPECT_EQ(from_json<WordedInTextOrder>(parse(c.text)).error(), c.in_text) << c.text;
    EXPECT_EQ(from_json<WordedLabelFirst>(parse(c.text)).error(), c.label_first) << c.text;
  }
  const Worded read{.on = false, .volume = 7, .ids = {1, 2}, .label = "l"};
  const char* text = R"({"label": "l", "ids": [1, 2], "volume": 7, "on": false, "other": 1})";
  EXPECT_EQ(from_json<Worded>(parse(text)).value(), read);
  EXPECT_EQ(static_cast<const Worded&>(from_json<WordedInTextOrder>(parse(text)).value()), read);
  EXPECT_EQ(static_cast<const Worded&>(from_json<WordedLabelFirst>(parse(text)).value()), read);
}

constexpr std::array<std::string_view, 3> kNames = {"gauche", "droite", "centre"};

TEST(NameForms, NamesReadWithTheirCatchAllAndOneKeyObjects) {
  struct Case {
    const char* text;
    OneKeyValue one_key;
    bool in_text;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {R"("droite")", OneKeyValue::refused, false, 1},
      {R"("Droite")", OneKeyValue::refused, false, 2},
      {R"("")", OneKeyValue::refused, false, 2},
      {R"({"droite": null})", OneKeyValue::refused, false, std::nullopt},
      {R"({"droite": null})", OneKeyValue::null_only, false, 1},
      {R"({"droite": {}})", OneKeyValue::null_only, false, std::nullopt},
      {R"({"droite": {}})", OneKeyValue::null_or_empty_object, false, 1},
      {R"({"droite": 3})", OneKeyValue::null_or_empty_object, false, std::nullopt},
      {R"({"droite": 3})", OneKeyValue::any_in_text, true, 1},
      {R"({"droite": 3})", OneKeyValue::any_in_text, false, std::nullopt},
      {R"({})", OneKeyValue::null_only, false, std::nullopt},
      {R"({"gauche": null, "droite": null})", OneKeyValue::null_only, false, std::nullopt},
      {"null", OneKeyValue::null_only, false, std::nullopt},
      {"1", OneKeyValue::null_only, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto index = read_name(MapTag{nullptr, c.in_text}, parse(c.text), NameForm{kNames, 2, c.one_key});
    ASSERT_EQ(index.has_value(), c.index.has_value()) << c.text;
    if (c.index) {
      EXPECT_EQ(*index, *c.index) << c.text;
    }
  }
  // What each refusal says: what was expected, in words, and the names there are.
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {"1", "il faut un texte ou un objet d'une seule clé, pas un nombre entier (attendu : string or map)"},
      {"[]", "il faut un texte ou un objet d'une seule clé, pas une liste (attendu : string or map)"},
      {"{}", "il faut un texte ou un objet d'une seule clé, pas un objet vide (attendu : map with a single key)"},
      {R"({"gauche": null, "droite": null})",
       "il faut un texte ou un objet d'une seule clé, pas un objet de 2 clés (attendu : map with a single key)"},
      {R"({"gauche": 1})", "gauche : il faut une valeur vide, pas un nombre entier"},
  };
  for (const auto& [text, refusal] : refusals) {
    EXPECT_EQ(read_name(MapTag{}, parse(text), NameForm{kNames, 2, OneKeyValue::null_only}).error().to_string(),
              refusal);
  }
  EXPECT_EQ(read_name(MapTag{}, parse("1"), NameForm{kNames, 2, OneKeyValue::refused}).error().to_string(),
            "il faut un texte, pas un nombre entier");
  EXPECT_EQ(
      read_name(MapTag{}, parse(R"("bas")"), NameForm{kNames, std::nullopt, OneKeyValue::refused}).error().to_string(),
      "il faut « gauche », « droite » ou « centre », pas « bas »");
  EXPECT_FALSE(read_name(MapTag{}, parse(R"("haut")"), NameForm{kNames, std::nullopt, OneKeyValue::refused}));
}

}  // namespace forms_test
}  // namespace trovalen::json
