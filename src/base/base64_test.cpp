#include "base/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trovalen {
namespace {

TEST(Base64, DecodesOnlyTheCanonicalStandardForm) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"AP8A/w==", std::string("\0\xff\0\xff", 4)},
      {"+/+/", "\xfb\xff\xbf"},
      {"", std::nullopt},          // nothing to decode
      {"TWF", std::nullopt},       // not a multiple of four
      {"TW=u", std::nullopt},      // padding inside
      {"T===", std::nullopt},      // three padding characters
      {"TR==", std::nullopt},      // stray bits after the last byte
      {"TWE=TWFu", std::nullopt},  // padding before the last group
      {"TW Fu", std::nullopt},     // white space
      {"TWF\n", std::nullopt},
      {"-_-_", std::nullopt},  // the URL alphabet
  };
  for (const Case& c : cases) EXPECT_EQ(decode_base64(c.text), c.bytes) << c.text;
}

// Every length modulo three, bytes above 0x7f, and a round trip of every byte value.
TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"M", "TQ=="},
      {"Ma", "TWE="},
      {"Man", "TWFu"},
      {std::string("\0\xff\0\xff", 4), "AP8A/w=="},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(encode_base64(bytes), text) << text;
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(decode_base64(encode_base64(all)), all);
  std::string url = "data:x;base64,";
  append_base64(url, "Man");
  EXPECT_EQ(url, "data:x;base64,TWFu");
}

}  // namespace
}  // namespace trovalen
