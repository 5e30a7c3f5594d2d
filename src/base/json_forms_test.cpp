// The record forms beyond the plain object: the positional array, members left out at their
// default, and enumerations read by name with a catch-all and a one-key object.
#include "base/json_mapping.h"

#include <gtest/gtest.h>

#include <array>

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
RecordForm json_record_form(MapTag, const Inner*) { return {.positional = true, .expected = "struct Inner"}; }
RecordForm json_record_form(MapTag, const Outer*) {
  return {.required = kName,
          .omitted_when_empty = kTail,
          .omitted_when_default = kInner,
          .positional = true,
          .expected = "struct Outer"};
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
  EXPECT_NE(from_json<Outer>(parse("5")).error().find("struct Outer attendu"), std::string::npos);
  EXPECT_NE(from_json<Outer>(parse("[]")).error().find("struct Outer with 1 element attendu"), std::string::npos);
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
  EXPECT_NE(read_name(MapTag{}, parse("1"), NameForm{kNames, 2, OneKeyValue::null_only})
                .error()
                .message.find("string or map"),
            std::string::npos);
  EXPECT_NE(read_name(MapTag{}, parse("{}"), NameForm{kNames, 2, OneKeyValue::null_only})
                .error()
                .message.find("map with a single key"),
            std::string::npos);
  EXPECT_FALSE(read_name(MapTag{}, parse(R"("haut")"), NameForm{kNames, std::nullopt, OneKeyValue::refused}));
}

}  // namespace forms_test
}  // namespace trovalen::json
