#include "overlay_engine/json_out.h"

#include <gtest/gtest.h>

#include <limits>

namespace trovalen::overlay_engine {
namespace {

std::string written_string(std::string_view text) {
  std::string out;
  JsonOut(out).string(text);
  return out;
}

std::string written_double(double value) {
  std::string out;
  JsonOut(out).f64(value);
  return out;
}

TEST(JsonOut, StringsCarryTheStandardEscapesAndNothingElse) {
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
  for (const Case& c : cases) EXPECT_EQ(written_string(c.text), c.json) << c.json;
}

TEST(JsonOut, DoublesAreShortestRoundTripAndNonFiniteIsNull) {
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
  for (const Case& c : cases) EXPECT_EQ(written_double(c.value), c.json) << c.json;
}

TEST(JsonOut, NestedValuesAreSeparatedAndOptionalKeysOmittedOrNull) {
  std::string out;
  JsonOut json(out);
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

}  // namespace
}  // namespace trovalen::overlay_engine
