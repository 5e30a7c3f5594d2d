#include "base/json.h"

#include "base/json_mapping.h"

#include <boost/json/parse.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <variant>

namespace trovalen::json {
namespace {

using ::testing::HasSubstr;

// ---- Strict parsing --------------------------------------------------------------------------

struct ParseCase {
  const char* name;
  std::string text;
  bool reject_duplicate_keys = false;
  // Empty when the text must parse; otherwise the start of the message and the position.
  std::string message = {};
  std::size_t line = 0;
  std::size_t column = 0;
};

// {"k0": 0, ..., "k<n-1>": 0}, then `extra` keys.
std::string object_with_keys(int n, const std::string& extra = "") {
  std::string text = "{";
  for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\": 0,";
  return text + extra + "\"end\": 0}";
}

TEST(ParseStrict, AcceptsOnlyStrictJson) {
  const std::vector<ParseCase> cases = {
      {"many keys", "[" + object_with_keys(20) + "," + object_with_keys(20) + "]", true},
      {"duplicate among few keys", object_with_keys(5, "\"k3\": 1,"), true, "duplicate key \"k3\"", 1, 45},
      {"duplicate among many keys", object_with_keys(30, "\"k3\": 1,"), true, "duplicate key \"k3\"", 1, 265},
      {"plain object", R"({"a": [1, 2.5, "x", true, null]})"},
      {"white space after the document", "{}\n \t\r\n"},
      {"byte-order mark", "\xEF\xBB\xBF{}", false, "syntax error", 1, 1},
      {"line comment", "{\n  \"a\": 1 // note\n}", false, "syntax error", 2, 10},
      {"block comment", "[1 /* note */]", false, "syntax error", 1, 4},
      {"trailing comma in array", "[1, 2,]", false, "syntax error", 1, 7},
      {"trailing comma in object", "{\"a\": 1,\n}", false, "syntax error", 2, 1},
      {"text after the document", "{} x", false, "extra data", 1, 4},
      {"second document", "{}\n{}", false, "extra data", 2, 1},
      {"empty text", "", false, "incomplete JSON", 1, 1},
      {"unterminated", "[1", false, "incomplete JSON", 1, 3},
      {"128 levels", std::string(128, '[') + std::string(128, ']')},
      {"129 levels", std::string(129, '[') + std::string(129, ']'), false, "too deep", 1, 129},
      {"invalid UTF-8 in a string", "[\"a\xC3\x28\"]", false, "syntax error", 1, 4},
      {"overlong UTF-8", "[\"\xC0\xAF\"]", false, "syntax error", 1, 3},
      {"UTF-16 surrogate in UTF-8", "[\"\xED\xA0\x80\"]", false, "syntax error", 1, 3},
      {"column counts characters", "[\"été\", x]", false, "syntax error", 1, 9},
      {"duplicate key allowed", R"({"a": 1, "a": 2})"},
      {"duplicate key refused", "{\"a\": 1,\n \"b\": {\"c\": 1},\n \"a\": 2}", true, "duplicate key \"a\"", 3, 4},
      {"duplicate key in a nested object", R"({"x": [{"k": 1, "k": 2}]})", true, "duplicate key \"k\"", 1, 19},
      {"same key in sibling objects", R"({"a": {"k": 1}, "b": {"k": 2}, "k": 3})", true},
      {"escaped duplicate key", R"({"\u0061": 1, "a": 2})", true, "duplicate key \"a\"", 1, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_strict(c.text, {.reject_duplicate_keys = c.reject_duplicate_keys});
    if (c.message.empty()) {
      EXPECT_TRUE(parsed.has_value()) << parsed.error().to_string();
      continue;
    }
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message, c.message);
    EXPECT_EQ(parsed.error().line, c.line);
    EXPECT_EQ(parsed.error().column, c.column);
  }
}

TEST(ParseStrict, DuplicateKeyWithoutTheCheckKeepsTheLastValue) {
  auto parsed = parse_strict(R"({"a": 1, "b": 0, "a": 2})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->as_object().size(), 2u);
  EXPECT_EQ(parsed->at("a").as_int64(), 2);
}

// A table of data keys inside strict records: the table keeps the last of a repeated key, the
// records around it and inside it still refuse one.
TEST(ParseStrict, OneObjectDepthMayKeepTheLastOfARepeatedKey) {
  const ParseOptions options{.reject_duplicate_keys = true, .last_key_wins_depth = 2};
  auto table = parse_strict(R"({"viewers": {"a": {"p": 1}, "a": {"p": 2}}})", options);
  ASSERT_TRUE(table) << table.error().to_string();
  EXPECT_EQ(table->at("viewers").at("a").at("p").as_int64(), 2);
  auto record = parse_strict(R"({"viewers": {"a": {"p": 1, "p": 2}}})", options);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().message, "duplicate key \"p\"");
  EXPECT_FALSE(parse_strict(R"({"viewers": {}, "viewers": {}})", options));
}

// Long keys with escapes reach the parser's handler in several pieces.
TEST(ParseStrict, DuplicateCheckSeesWholeLongKeys) {
  const std::string key(10000, 'k');
  auto distinct = parse_strict("{\"" + key + "\\n\": 1, \"" + key + "\\t\": 2}", {.reject_duplicate_keys = true});
  EXPECT_TRUE(distinct) << distinct.error().message.substr(0, 40);
  auto same = parse_strict("{\"" + key + "\\n\": 1, \"" + key + "\\n\": 2}", {.reject_duplicate_keys = true});
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error().message, "duplicate key \"" + key + "\n\"");
}

// A page's text cut inside an emoji holds half of its surrogate pair, which JSON.stringify writes
// as an escape that parse_strict refuses: the half becomes U+FFFD, and nothing else changes.
TEST(ParseStrict, LoneSurrogatesOfAPageBecomeTheReplacementCharacter) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"a":"jour\ud83d"})", R"({"a":"jour\ufffd"})"},
      {R"({"a":"\udc00x","b":"\uD83D\uDE00"})", R"({"a":"\ufffdx","b":"\uD83D\uDE00"})"},
      {R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
      {R"(["\\ud83d", "\"\ud800"])", R"(["\\ud83d", "\"\ufffd"])"},  // an escaped backslash, a quote
      {R"({"\ud800":1,"n":"\u00e9\n"})", R"({"\ufffd":1,"n":"\u00e9\n"})"},
      {R"({"a":"ok"})", R"({"a":"ok"})"},
  };
  for (const auto& [given, repaired] : cases) {
    EXPECT_EQ(without_lone_surrogates(given), repaired) << given;
    EXPECT_TRUE(parse_strict(without_lone_surrogates(given))) << given;
  }
  EXPECT_FALSE(parse_strict(R"({"a":"jour\ud83d"})")) << "the reader itself refuses the half";
  EXPECT_EQ(parse_strict(without_lone_surrogates(R"(["jour\ud83d"])"))->as_array()[0].as_string(), "jour\uFFFD");
}

TEST(ParseStrict, ErrorTextGivesLineAndColumn) {
  auto parsed = parse_strict("{\n  \"a\": tru\n}");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().to_string(), "syntax error at line 2 column 8");
}

TEST(ParseStrict, NumbersKeepTheirKindAndExactValue) {
  auto parsed = parse_strict(R"([-9223372036854775808, 18446744073709551615, 0.1, 1.3927926388013963e-143, 1e400])");
  ASSERT_TRUE(parsed) << parsed.error().to_string();
  const auto& a = parsed->as_array();
  EXPECT_EQ(a[0].as_int64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(a[1].as_uint64(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(a[2].as_double(), 0.1);
  EXPECT_EQ(a[3].as_double(), 1.3927926388013963e-143);
}

// Each save re-reads what the previous one wrote: a double must come back bit for bit, or
// values drift a little at every save.
TEST(ParseStrict, DoublesRoundTripThroughTheWrittenText) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> small(-1000, 1000);
  for (int i = 0; i < 20000; ++i) {
    double value;
    if (i % 2 == 0) {
      std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) continue;
    } else {
      value = small(random);
    }
    Json written(value);
    auto back = parse_strict(to_pretty(Json(boost::json::array{written})));
    ASSERT_TRUE(back) << to_pretty(written);
    const auto& element = back->as_array()[0];
    ASSERT_TRUE(element.is_double()) << to_pretty(written);
    ASSERT_EQ(element.as_double(), value) << to_pretty(written);
  }
}

// ---- Writing ---------------------------------------------------------------------------------

TEST(ToPretty, WritesDoublesTheWayAReaderExpects) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {123456789.125, "123456789.125"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e300, "1.5e300"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(to_pretty(Json(value)), text);
}

TEST(ToPretty, LaysOutContainersAndEscapesStrings) {
  auto parsed =
      parse_strict(R"({"name": "a\"b\\c\n\u0001\u001f/é", "list": [1, -2, 18446744073709551615], "empty_list": [],)"
                   R"( "empty_object": {}, "nested": {"flag": true, "none": null, "deep": [[{}]]}})");
  ASSERT_TRUE(parsed) << parsed.error().to_string();
  EXPECT_EQ(to_pretty(*parsed),
            "{\n"
            "  \"name\": \"a\\\"b\\\\c\\n\\u0001\\u001f/é\",\n"
            "  \"list\": [\n"
            "    1,\n"
            "    -2,\n"
            "    18446744073709551615\n"
            "  ],\n"
            "  \"empty_list\": [],\n"
            "  \"empty_object\": {},\n"
            "  \"nested\": {\n"
            "    \"flag\": true,\n"
            "    \"none\": null,\n"
            "    \"deep\": [\n"
            "      [\n"
            "        {}\n"
            "      ]\n"
            "    ]\n"
            "  }\n"
            "}");
  EXPECT_EQ(to_compact(*parsed),
            R"({"name":"a\"b\\c\n\u0001\u001f/é","list":[1,-2,18446744073709551615],"empty_list":[],)"
            R"("empty_object":{},"nested":{"flag":true,"none":null,"deep":[[{}]]}})");
  EXPECT_EQ(to_pretty(Json(boost::json::array{})), "[]");
  EXPECT_EQ(to_compact(Json(1.0)), "1.0");
}

// Writes `value` through a Writer, as a store writer walks its records.
void write_through(Writer& out, const Json& value) {
  switch (value.kind()) {
    case boost::json::kind::null: out.null(); break;
    case boost::json::kind::bool_: out.boolean(value.get_bool()); break;
    case boost::json::kind::int64: out.i64(value.get_int64()); break;
    case boost::json::kind::uint64: out.u64(value.get_uint64()); break;
    case boost::json::kind::double_: out.f64(value.get_double()); break;
    case boost::json::kind::string: out.string(value.get_string()); break;
    case boost::json::kind::array:
      out.begin_array();
      for (const Json& element : value.get_array()) write_through(out, element);
      out.end_array();
      break;
    case boost::json::kind::object:
      out.begin_object();
      for (const auto& member : value.get_object()) write_through(out.key(member.key()), member.value());
      out.end_object();
      break;
  }
}

TEST(Writer, WritesWhatToPrettyAndToCompactWriteOfTheSameValues) {
  const char* documents[] = {
      "null",
      "true",
      "-9223372036854775808",
      "18446744073709551615",
      "1e16",
      R"("a\"b\\c\n\u0001\u001f/\u00e9\ud83c\udf89")",
      "[]",
      "{}",
      "[[], {}, [[{}]], 0.5]",
      R"({"z": 1, "a": {"": [], "x": {"y": [null, false, {"k": "v"}]}}, "m": [1, [2, [3]]], "e": {}})",
  };
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    auto value = parse_strict(text);
    ASSERT_TRUE(value) << value.error().to_string();
    std::string written = "kept ";
    Writer out(written, Writer::Form::pretty);
    write_through(out, *value);
    EXPECT_EQ(written, "kept " + to_pretty(*value)) << "appends to what the buffer holds";
    std::string compact;
    Writer compact_out(compact, Writer::Form::compact);
    write_through(compact_out, *value);
    EXPECT_EQ(compact, to_compact(*value));
  }
}

std::string page_string(std::string_view text) {
  std::string out;
  Writer(out, Writer::Form::page).string(text);
  return out;
}

std::string page_double(double value) {
  std::string out;
  Writer(out, Writer::Form::page).f64(value);
  return out;
}

TEST(WriterPageForm, StringsCarryTheStandardEscapesAndNothingElse) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f/</script>", "\"\x7f/</script>\""},
      {"caf\xC3\xA9 \xF0\x9F\x8E\x81", "\"caf\xC3\xA9 \xF0\x9F\x8E\x81\""},
      {"<img src=x onerror=alert(1)>", R"("<img src=x onerror=alert(1)>")"},
  };
  for (const Case& c : cases) EXPECT_EQ(page_string(c.text), c.json) << c.json;
}

TEST(WriterPageForm, DoublesAreShortestRoundTripAndNonFiniteIsNull) {
  struct Case {
    double value;
    std::string_view json;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.5, "2.5"},
      {100.0, "100"},
      {-0.0, "-0"},
      {1e21, "1e+21"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(page_double(c.value), c.json) << c.json;
}

TEST(WriterPageForm, NestedValuesAreSeparatedAndOptionalKeysOmittedOrNull) {
  std::string out;
  Writer json(out, Writer::Form::page);
  json.begin_object();
  json.field("a", std::uint64_t{18'446'744'073'709'551'615u});
  json.field("b", std::int64_t{-5});
  json.key("list").begin_array();
  json.begin_object();
  json.end_object();
  json.begin_array();
  json.end_array();
  json.u64(1);
  json.string("x");
  json.end_array();
  json.omitted_unless("gone", std::optional<std::uint8_t>{});
  json.omitted_unless("kept", std::optional<std::uint8_t>{12});
  json.nullable("none", std::optional<std::string>{});
  json.nullable("some", std::optional<std::string>{"y"});
  json.field("flag", false);
  json.end_object();
  EXPECT_EQ(out,
            R"({"a":18446744073709551615,"b":-5,"list":[{},[],1,"x"],"kept":12,"none":null,"some":"y","flag":false})");
}

// ---- Record mapping --------------------------------------------------------------------------

enum class Period { jour, semaine, toujours };
BOOST_DESCRIBE_ENUM(Period, jour, semaine, toujours)

struct Item {
  std::string name;
  std::uint8_t count = 1;
};
BOOST_DESCRIBE_STRUCT(Item, (), (name, count))

struct Record {
  std::optional<std::string> user_name;
  std::vector<std::string> force_send;
  bool auto_connect = true;
  std::int32_t volume = 80;
  double ratio = 0.5;
  Period period = Period::semaine;
  std::map<std::string, std::string> folders;
  std::vector<Item> items;
  std::optional<Item> pinned;
  Json extra;
};
BOOST_DESCRIBE_STRUCT(Record, (),
                      (user_name, force_send, auto_connect, volume, ratio, period, folders, items, pinned, extra))

bool operator==(const Item& a, const Item& b) { return a.name == b.name && a.count == b.count; }

// The escapes at every position around the eight-byte steps of the writer, next to multi-byte
// characters, and in texts too long to fit one step.
TEST(ToCompact, EscapesEveryCharacterThatNeedsItWhereverItStands) {
  auto reference = [](std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\x01': out += "\\u0001"; break;
        case '\x1f': out += "\\u001f"; break;
        default: out.push_back(static_cast<char>(c));
      }
    }
    return out + "\"";
  };
  for (const char* special : {"\"", "\\", "\n", "\x01", "\x1f", "\x7f", "é", "\xE2\x82\xAC"}) {
    for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 23u, 40u}) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text.replace(at, 1, special);
        EXPECT_EQ(json::to_compact(Json(text)), reference(text)) << at << "/" << length;
      }
    }
  }
}

TEST(Mapping, WritesMembersInDeclaredOrder) {
  Record record;
  record.user_name = "zeza";
  record.force_send = {"mc"};
  record.items = {{"rose", 3}};
  record.folders = {{"mc", "/jeux/mc"}};
  EXPECT_EQ(to_pretty_json(record),
            "{\n"
            "  \"user_name\": \"zeza\",\n"
            "  \"force_send\": [\n"
            "    \"mc\"\n"
            "  ],\n"
            "  \"auto_connect\": true,\n"
            "  \"volume\": 80,\n"
            "  \"ratio\": 0.5,\n"
            "  \"period\": \"semaine\",\n"
            "  \"folders\": {\n"
            "    \"mc\": \"/jeux/mc\"\n"
            "  },\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"name\": \"rose\",\n"
            "      \"count\": 3\n"
            "    }\n"
            "  ],\n"
            "  \"pinned\": null,\n"
            "  \"extra\": null\n"
            "}");
}

TEST(Mapping, MissingKeysTakeDefaultsAndUnknownKeysAreIgnored) {
  auto record = from_json_text<Record>(
      R"({"volume": 5, "unknown": {"x": [1]}, "items": [{"name": "a"}], "pinned": {"count": 9}, "extra": [1, "x"]})");
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->user_name, std::nullopt);
  EXPECT_TRUE(record->auto_connect);
  EXPECT_EQ(record->volume, 5);
  EXPECT_EQ(record->ratio, 0.5);
  EXPECT_EQ(record->period, Period::semaine);
  ASSERT_EQ(record->items.size(), 1u);
  EXPECT_EQ(record->items[0], (Item{"a", 1}));
  EXPECT_EQ(record->pinned, (Item{"", 9}));
  EXPECT_EQ(to_compact(record->extra), R"([1,"x"])");

  auto empty = from_json_text<Record>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(to_pretty_json(*empty), to_pretty_json(Record{}));
}

TEST(Mapping, RoundTripKeepsEveryValue) {
  Record record;
  record.user_name = "é\"x";
  record.auto_connect = false;
  record.volume = -3;
  record.ratio = 1e-7;
  record.period = Period::toujours;
  record.folders = {{"a", "1"}, {"b", "2"}};
  record.items = {{"x", 0}, {"y", 255}};
  record.pinned = Item{"p", 2};
  record.extra = {{"k", {1, 2}}};
  auto back = from_json_text<Record>(to_pretty_json(record));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(to_pretty_json(*back), to_pretty_json(record));
}

TEST(Mapping, RefusesValuesOfTheWrongKind) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"auto_connect": null})", "auto_connect : il faut vrai ou faux, pas une valeur vide"},
      {R"({"auto_connect": 1})", "auto_connect : il faut vrai ou faux, pas un nombre entier"},
      {R"({"user_name": 3})", "user_name : il faut un texte, pas un nombre entier"},
      {R"({"force_send": null})", "force_send : il faut une liste, pas une valeur vide"},
      {R"({"force_send": ["a", null]})", "force_send[1] : il faut un texte, pas une valeur vide"},
      {R"({"folders": {"mc": null}})", "folders.mc : il faut un texte, pas une valeur vide"},
      {R"({"folders": []})", "folders : il faut un objet, pas une liste"},
      {R"({"volume": 1.0})", "volume : il faut un nombre entier, pas un nombre à virgule"},
      {R"({"volume": 2147483648})",
       "volume : il faut un nombre entier entre -2147483648 et 2147483647, pas 2147483648"},
      {R"({"volume": "5"})", "volume : il faut un nombre entier, pas un texte"},
      {R"({"ratio": true})", "ratio : il faut un nombre, pas la valeur vrai"},
      {R"({"period": "mois"})", "period : il faut « jour », « semaine » ou « toujours », pas « mois »"},
      {R"({"period": 1})", "period : il faut un texte, pas un nombre entier"},
      {R"({"items": [{"name": "a"}, {"count": 256}]})",
       "items[1].count : il faut un nombre entier entre 0 et 255, pas 256"},
      {R"({"items": [{"count": -1}]})", "items[0].count : il faut un nombre entier entre 0 et 255, pas -1"},
      {R"({"pinned": []})", "pinned : il faut un objet, pas une liste"},
      {R"([])", "il faut un objet, pas une liste"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto record = from_json_text<Record>(text);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), error);
  }
  // The whole range of an unsigned count is said in words, not by its end.
  EXPECT_EQ(from_json_text<std::uint64_t>("-1").error(), "il faut un nombre entier positif ou nul, pas -1");
  EXPECT_EQ(from_json_text<std::uint32_t>("-1").error(), "il faut un nombre entier entre 0 et 4294967295, pas -1");
  auto bad_text = from_json_text<Record>("{\"volume\": }");
  ASSERT_FALSE(bad_text);
  EXPECT_EQ(bad_text.error(), "syntax error at line 1 column 12");
}

TEST(Mapping, OrderedMapKeepsFileOrder) {
  auto board = from_json_text<OrderedMap<Item>>(R"({"zoe": {"count": 3}, "adam": {}, "mia": {"name": "m"}})");
  ASSERT_TRUE(board) << board.error();
  std::vector<std::string> keys;
  for (const auto& [key, item] : *board) keys.push_back(key);
  EXPECT_THAT(keys, ::testing::ElementsAre("zoe", "adam", "mia"));
  ASSERT_NE(board->find("adam"), nullptr);
  EXPECT_EQ(board->find("zoe")->count, 3);
  EXPECT_EQ(to_compact(to_json(*board)), R"({"zoe":{"name":"","count":3},"adam":{"name":"","count":1},)"
                                         R"("mia":{"name":"m","count":1}})");

  // Erasing keeps the order of the rest and their look-up.
  EXPECT_TRUE(board->erase("zoe"));
  EXPECT_FALSE(board->erase("zoe"));
  (*board)["bob"].count = 7;
  board->insert_or_assign("adam", Item{"a", 2});
  keys.clear();
  for (const auto& [key, item] : *board) keys.push_back(key);
  EXPECT_THAT(keys, ::testing::ElementsAre("adam", "mia", "bob"));
  EXPECT_EQ(board->find("mia")->name, "m");
  EXPECT_EQ(board->find("adam")->count, 2);
  EXPECT_EQ(board->find("bob")->count, 7);
  EXPECT_FALSE(board->contains("zoe"));
}

// A tagged variant written by hand with the hooks, the way feature records with a "type" or
// "kind" field map themselves.
struct GiftTrigger {
  std::string gift_id;
  std::int64_t min_count = 1;
};
BOOST_DESCRIBE_STRUCT(GiftTrigger, (), (gift_id, min_count))

struct FollowTrigger {};
BOOST_DESCRIBE_STRUCT(FollowTrigger, (), ())

struct Trigger {
  std::variant<FollowTrigger, GiftTrigger> kind;
};

Json to_json_value(MapTag, const Trigger& trigger) {
  if (const auto* gift = std::get_if<GiftTrigger>(&trigger.kind)) return to_tagged_json("kind", "gift", *gift);
  return to_tagged_json("kind", "follow", std::get<FollowTrigger>(trigger.kind));
}

Status from_json_value(MapTag, const Json& json, Trigger& out) {
  auto tag = read_tag(json, "kind");
  if (!tag) return std::unexpected(tag.error());
  if (*tag == "gift") return read_value(json, out.kind.emplace<GiftTrigger>());
  if (*tag == "follow") return read_value(json, out.kind.emplace<FollowTrigger>());
  return std::unexpected(unknown_tag("kind", *tag));
}

struct Scene {
  std::vector<Trigger> triggers;
};
BOOST_DESCRIBE_STRUCT(Scene, (), (triggers))

TEST(Mapping, TaggedVariantThroughHooks) {
  Scene scene;
  scene.triggers = {Trigger{GiftTrigger{"rose", 5}}, Trigger{FollowTrigger{}}};
  EXPECT_EQ(to_compact(to_json(scene)),
            R"({"triggers":[{"kind":"gift","gift_id":"rose","min_count":5},{"kind":"follow"}]})");

  auto back = from_json_text<Scene>(R"({"triggers": [{"gift_id": "lion", "kind": "gift"}, {"kind": "follow"}]})");
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->triggers.size(), 2u);
  const auto& gift = std::get<GiftTrigger>(back->triggers[0].kind);
  EXPECT_EQ(gift.gift_id, "lion");
  EXPECT_EQ(gift.min_count, 1);
  EXPECT_TRUE(std::holds_alternative<FollowTrigger>(back->triggers[1].kind));

  const std::vector<std::pair<std::string, std::string>> errors = {
      {R"({"triggers": [{"kind": "like"}]})", "triggers[0].kind : valeur inconnue : « like »"},
      {R"({"triggers": [{}]})", "triggers[0].kind : clé manquante"},
      {R"({"triggers": [{"kind": 2}]})", "triggers[0].kind : il faut un texte, pas un nombre entier"},
      {R"({"triggers": [{"kind": "gift", "min_count": "x"}]})",
       "triggers[0].min_count : il faut un nombre entier, pas un texte"},
  };
  for (const auto& [text, error] : errors) {
    auto bad = from_json_text<Scene>(text);
    ASSERT_FALSE(bad) << text;
    EXPECT_EQ(bad.error(), error);
  }
}

// ---- Documents -------------------------------------------------------------------------------

// A record with keys a reading must find, members written only when they hold something, and a
// free value.
struct Card {
  std::string id;
  std::string title;
  bool pinned = false;
  std::optional<std::string> note;
  Json extra;
  std::vector<std::string> tags;
};
BOOST_DESCRIBE_STRUCT(Card, (), (id, title, pinned, note, extra, tags))

RecordForm json_record_form(MapTag, const Card*) {
  static constexpr std::string_view kRequired[] = {"id", "title"};
  static constexpr std::string_view kOmitted[] = {"pinned", "note", "tags"};
  return {kRequired, kOmitted};
}

struct Board {
  std::vector<Card> cards;
  std::map<std::string, Card> pinned;
  std::vector<Trigger> triggers;  // maps itself without handing the place on
};
BOOST_DESCRIBE_STRUCT(Board, (), (cards, pinned, triggers))

TEST(ReadDocument, RecordKeysGivenTwiceOrMissingFailWhereTheyAre) {
  struct Case {
    std::string text;
    std::string error;  // empty: the text reads
    TextPosition position = {};
  };
  const std::vector<Case> cases = {
      {R"({"cards": [{"id": "a", "title": "A"}]})", ""},
      {R"({"cards": [{"id": "a", "title": "A", "x": 1, "x": 2}]})", ""},             // unknown key
      {R"({"cards": [{"id": "a", "title": "A", "extra": {"k": 1, "k": 2}}]})", ""},  // free value
      {R"({"triggers": [{"kind": "gift", "gift_id": "a", "gift_id": "b"}]})", ""},   // generic hook
      {R"({"other": {"cards": 1, "cards": 2}})", ""},
      {"{\"cards\": [\n  {\"id\": \"a\", \"title\": \"A\"},\n  {\"id\": \"b\", \"id\": \"c\", \"title\": \"B\"}]}",
       "cards[1].id : clé en double",
       {3, 12}},
      {R"({"cards": [], "cards": []})", "cards : clé en double", {1, 11}},
      {R"({"pinned": {"top": {"id": "a", "title": "A", "title": "B"}}})", "pinned.top.title : clé en double", {1, 43}},
      {"{\"cards\": [{\"id\": \"a\"},\n {\"title\": \"B\"}]}", "cards[0].title : clé manquante", {1, 12}},
      {R"({"cards": [{"id": "a", "title": 5}]})", "cards[0].title : il faut un texte, pas un nombre entier", {1, 34}},
      {R"({"cards": [{"id": "a", "title": "A", "note": 1}]})",
       "cards[0].note : il faut un texte, pas un nombre entier",
       {1, 47}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto board = read_document<Board>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(board) << board.error().to_string();
      continue;
    }
    ASSERT_FALSE(board);
    EXPECT_FALSE(board.error().syntax);
    EXPECT_EQ(board.error().to_string(), c.error);
    EXPECT_EQ(board.error().position, c.position);
  }

  // The same value read as a generic one keeps the last of a repeated key.
  auto generic = from_json<Board>(*parse_strict(R"({"cards": [{"id": "a", "id": "b", "title": "B"}]})"));
  ASSERT_TRUE(generic) << generic.error();
  EXPECT_EQ(generic->cards.at(0).id, "b");

  auto syntax = read_document<Board>("{\"cards\": [}");
  ASSERT_FALSE(syntax);
  EXPECT_TRUE(syntax.error().syntax);
  EXPECT_EQ(syntax.error().to_string(), "syntax error at line 1 column 12");
  EXPECT_EQ(read_document<Board>("[[[1]]]", {.max_depth = 2}).error().to_string(), "too deep at line 1 column 3");
}

TEST(ReadDocument, MembersListedAsOmittedAreWrittenOnlyWhenTheyHoldSomething) {
  Card card{.id = "a", .title = "A"};
  EXPECT_EQ(to_compact(to_json(card)), R"({"id":"a","title":"A","extra":null})");
  card.pinned = true;
  card.note = "";
  card.tags = {"x"};
  EXPECT_EQ(to_compact(to_json(card)), R"({"id":"a","title":"A","pinned":true,"note":"","extra":null,"tags":["x"]})");
}

// A described record and a described enum that map themselves: the store form follows their own
// hooks, not their members or names.
struct Masked {
  std::string secret;
};
BOOST_DESCRIBE_STRUCT(Masked, (), (secret))
Json to_json_value(MapTag, const Masked&) { return Json("***"); }

enum class Level { low, high };
BOOST_DESCRIBE_ENUM(Level, low, high)
Json to_json_value(MapTag, Level level) { return Json(level == Level::low ? 1 : 2); }

struct Mixed {
  Masked masked;
  std::vector<Level> levels;
  Period period = Period::toujours;
  OrderedMap<Card> cards;
  std::map<std::string, std::optional<double>> ratios;
  std::vector<std::vector<std::int64_t>> grid;
  Json free;
  std::uint64_t big = UINT64_MAX;
  std::int8_t small = -128;
  float half = 0.5f;
};
BOOST_DESCRIBE_STRUCT(Mixed, (), (masked, levels, period, cards, ratios, grid, free, big, small, half))

// The store form is written without its document: byte for byte the document's pretty text, for
// every kind of member, hooks, omitted members, free values and empty containers included.
TEST(PrettyJson, WritesWhatThePrettyDocumentWrites) {
  Mixed mixed;
  mixed.levels = {Level::high, Level::low};
  mixed.cards.insert_or_assign("b", Card{.id = "b", .title = "Bé \"x\"", .pinned = true, .tags = {"t", ""}});
  mixed.cards.insert_or_assign("a", Card{.id = "a", .title = "", .extra = Json(boost::json::object{{"k", {1, 2}}})});
  mixed.ratios = {{"x", 0.1}, {"y", std::nullopt}, {"z", 1e16}};
  mixed.grid = {{}, {1, -2}, {}};
  mixed.free = boost::json::parse(R"({"a": [], "b": {}, "c": [{"d": null}], "e": "\u0001"})");
  Record record;
  record.items = {Item{"a", 2}, Item{"b", 255}};
  record.folders = {{"x", "C:\\y"}};
  record.extra = Json(boost::json::array{1.5, "two", nullptr});
  Scene scene;
  scene.triggers = {Trigger{GiftTrigger{"rose", 5}}, Trigger{FollowTrigger{}}};
  EXPECT_EQ(to_pretty_json(mixed), to_pretty(to_json(mixed)));
  EXPECT_EQ(to_pretty_json(Mixed{}), to_pretty(to_json(Mixed{})));
  EXPECT_EQ(to_pretty_json(record), to_pretty(to_json(record)));
  EXPECT_EQ(to_pretty_json(scene), to_pretty(to_json(scene)));
  EXPECT_EQ(to_pretty_json(Board{}), to_pretty(to_json(Board{})));
  EXPECT_EQ(to_pretty_json(std::vector<Masked>{{}, {}}), "[\n  \"***\",\n  \"***\"\n]");
  EXPECT_EQ(to_pretty_json(Level::high), "2");
  EXPECT_EQ(to_pretty_json(std::optional<Period>{}), "null");
  EXPECT_EQ(to_pretty_json(std::string("é")), "\"é\"");
}

// A record also read from the array of its values, with its first key required.
struct Point {
  std::string label;
  int x = 1;
  int y = 2;
};
BOOST_DESCRIBE_STRUCT(Point, (), (label, x, y))

RecordForm json_record_form(MapTag, const Point*) {
  static constexpr std::string_view kRequired[] = {"label"};
  return {.required = kRequired, .positional = true, .expected = "un point"};
}

struct Route {
  std::vector<Point> points;
};
BOOST_DESCRIBE_STRUCT(Route, (), (points))

TEST(Mapping, PositionalRecordsReadTheirValuesInDeclaredOrder) {
  const struct {
    const char* text;
    const char* expected;  // the record written back, or the error
  } cases[] = {
      {R"({"points": [["a"]]})", R"({"points":[{"label":"a","x":1,"y":2}]})"},
      {R"({"points": [["a", 5, 6]]})", R"({"points":[{"label":"a","x":5,"y":6}]})"},
      {R"({"points": [{"label": "a", "y": 9}]})", R"({"points":[{"label":"a","x":1,"y":9}]})"},
      {R"({"points": [[]]})", "points[0] : liste trop courte pour un point : 1 valeur au moins, pas 0"},
      {R"({"points": [["a", 5, 6, 7]]})", "points[0] : liste trop longue pour un point : 3 valeurs au plus, pas 4"},
      {R"({"points": [["a", "5"]]})", "points[0][1] : il faut un nombre entier, pas un texte"},
      {R"({"points": ["a"]})", "points[0] : il faut un point (un objet ou une liste), pas un texte"},
      // Without the positional form an array is no record.
      {R"([[]])", "il faut un objet, pas une liste"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto route = read_document<Route>(c.text);
    EXPECT_EQ(route ? to_compact(to_json(*route)) : route.error().to_string(), c.expected);
  }
}

// The place is where the reading reaches the value: the first character of an object, an array or
// a literal, the closing quote of a text, the character after a number.
TEST(ValuePosition, FindsTheValueAtAMemberPath) {
  const std::string text = "{\"a\": {\"b\": [1, {\"c\": \"été\", \"d\": [true]}]},\n \"e\": null}";
  const std::vector<std::pair<std::string, std::optional<TextPosition>>> cases = {
      {"", TextPosition{1, 1}},          {"a", TextPosition{1, 7}},
      {"a.b", TextPosition{1, 13}},      {"a.b[0]", TextPosition{1, 15}},
      {"a.b[1].c", TextPosition{1, 27}}, {"a.b[1].d[0]", TextPosition{1, 36}},
      {"e", TextPosition{2, 7}},         {"a.x", std::nullopt},
      {"a.b[2]", std::nullopt},
  };
  for (const auto& [path, position] : cases) EXPECT_EQ(value_position(text, path), position) << path;
  EXPECT_EQ(value_position("[{\"k\": 1}]", "[0].k"), (TextPosition{1, 9}));
}

TEST(JsonAccess, MemberAndWholeNumbersThatFitASignedSixtyFourBitValue) {
  const Json doc = *parse_strict(R"({"a": 5, "b": -7, "c": 9223372036854775807, "d": 9223372036854775808,
                                     "e": 1.5, "f": "3", "g": null})");
  const boost::json::object* object = doc.if_object();
  EXPECT_EQ(whole_int64(member(object, "a")), 5);
  EXPECT_EQ(whole_int64(member(object, "b")), -7);
  EXPECT_EQ(whole_int64(member(object, "c")), INT64_MAX);
  for (const char* key : {"d", "e", "f", "g", "missing"})
    EXPECT_EQ(whole_int64(member(object, key)), std::nullopt) << key;
  EXPECT_EQ(member(nullptr, "a"), nullptr);
}

// The depth a store checks before it writes is the one its reader refuses past.
TEST(JsonAccess, DepthAtMostCountsLevelsAsTheParserLimitDoes) {
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); };
  for (std::size_t levels : {1u, 5u, 64u}) {
    const std::string text = nested(levels);
    EXPECT_TRUE(depth_at_most(*parse_strict(text), levels)) << levels;
    EXPECT_FALSE(depth_at_most(*parse_strict(text), levels - 1)) << levels;
    EXPECT_TRUE(parse_strict(text, {.max_depth = levels})) << levels;
    EXPECT_FALSE(parse_strict(text, {.max_depth = levels - 1})) << levels;
  }
  EXPECT_TRUE(depth_at_most(*parse_strict(R"({"a": [], "b": {"c": 1}})"), 2));
  EXPECT_FALSE(depth_at_most(*parse_strict(R"({"a": [], "b": {"c": {}}})"), 2));
  EXPECT_FALSE(depth_at_most(*parse_strict("{}"), 0));
  EXPECT_TRUE(depth_at_most(Json("texte"), 0));
}

// ---- Writing without the document -----------------------------------------------------------

// Beside what the store form writes (above): a tagged record written by its own writer (with a
// member named as its tag, which the tag wins over), members left out when empty or at their
// default, and the compact form.
struct Clash {
  std::string kind = "member";
  std::int64_t n = -3;
};
BOOST_DESCRIBE_STRUCT(Clash, (), (kind, n))
struct Streamed {
  Clash clash;
};
Json to_json_value(MapTag, const Streamed& value) { return to_tagged_json("kind", "clash", value.clash); }
void write_json_value(MapTag, Writer& out, const Streamed& value) { write_tagged(out, "kind", "clash", value.clash); }

struct Spot {
  std::int32_t x = 0;
  friend bool operator==(const Spot&, const Spot&) = default;
};
BOOST_DESCRIBE_STRUCT(Spot, (), (x))

struct Assorted {
  Mixed mixed;
  std::vector<Streamed> streamed;
  Spot spot;
  std::vector<Trigger> triggers;
  std::string label;
};
BOOST_DESCRIBE_STRUCT(Assorted, (), (mixed, streamed, spot, triggers, label))
RecordForm json_record_form(MapTag, const Assorted*) {
  static constexpr std::string_view kEmpty[] = {"label"};
  static constexpr std::string_view kDefault[] = {"spot"};
  return {.omitted_when_empty = kEmpty, .omitted_when_default = kDefault};
}

TEST(WrittenWithoutDocument, PrettyAndCompactTextsAreTheDocumentsTextsByteForByte) {
  Assorted assorted;
  Mixed& mixed = assorted.mixed;
  mixed.levels = {Level::high, Level::low};
  mixed.cards.insert_or_assign("b", Card{.id = "b", .title = "Bé \"x\" \x01\t😀", .pinned = true, .tags = {"t", ""}});
  mixed.cards.insert_or_assign("a", Card{.id = "a", .title = "", .extra = Json(boost::json::object{{"k", {1, 2}}})});
  mixed.ratios = {{"x", 0.1}, {"y", std::nullopt}, {"z", 1e16}, {"w", -1.5e-7}, {"nan", std::nan("")}};
  mixed.grid = {{}, {1, -2}, {}};
  mixed.free = boost::json::parse(R"({"a": [], "b": {}, "c": [{"d": null}], "e": "\u0001\u00e9"})");
  assorted.streamed = {Streamed{}, Streamed{Clash{"", 0}}};
  assorted.triggers = {Trigger{GiftTrigger{"rose", 5}}, Trigger{FollowTrigger{}}};
  Assorted moved = assorted;
  moved.spot.x = -7;
  moved.label = "l\\";
  Record record;
  record.items = {Item{"a", 2}, Item{"b", 255}};
  record.folders = {{"x", "C:\\y"}};
  record.extra = Json(boost::json::array{1.5, "two", nullptr});
  auto check = [](const auto& value) {
    EXPECT_EQ(to_pretty_json(value), to_pretty(to_json(value)));
    EXPECT_EQ(to_compact_json(value), to_compact(to_json(value)));
  };
  check(assorted);
  check(moved);
  check(Assorted{});
  check(record);
  check(Record{});
  check(Board{});
  check(std::vector<Assorted>{});
  check(std::vector<Assorted>{assorted, Assorted{}});
  EXPECT_EQ(to_compact_json(std::vector<Masked>{{}, {}}), R"(["***","***"])");
  EXPECT_EQ(to_compact_json(Streamed{}), R"({"kind":"clash","n":-3})");
  EXPECT_EQ(to_compact_json(Level::high), "2");
  EXPECT_EQ(to_compact_json(std::string("é")), "\"é\"");
}

}  // namespace
}  // namespace trovalen::json
