#include "packages/digests.h"

#include <gtest/gtest.h>

#include <string>

namespace trovalen::packages {
namespace {

TEST(Digests, HexOfKnownInputs) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 pieces;
  pieces.update(std::string_view("a"));
  pieces.update(std::string_view("bc"));
  EXPECT_EQ(pieces.finish(), sha256("abc"));
}

TEST(Digests, FromHexAcceptsOnlyDigestText) {
  const std::string good = sha256_hex("abc");
  ASSERT_TRUE(sha256_from_hex(good));
  EXPECT_EQ(*sha256_from_hex(good), sha256("abc"));
  std::string upper = good;
  upper[1] = 'A';
  const struct {
    std::string text;
    const char* why;
  } refused[] = {
      {good.substr(0, 63), "63 characters"},
      {good + "0", "65 characters"},
      {good + "\n", "a trailing line feed"},
      {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", "upper case"},
      {upper, "one upper-case letter"},
      {std::string(64, 'g'), "not hexadecimal"},
      {"", "empty"},
  };
  for (const auto& c : refused) EXPECT_FALSE(sha256_from_hex(c.text)) << c.why;
}

}  // namespace
}  // namespace trovalen::packages
