#include "net/url_parts.h"

#include <gtest/gtest.h>

namespace trovalen::net {
namespace {

TEST(FormEncode, KeepsUnreservedBytesSpaceAsPlusAndTheRestAsUpperCaseHex) {
  EXPECT_EQ(form_encode("AZaz09*-._"), "AZaz09*-._");
  EXPECT_EQ(form_encode("a b"), "a+b");
  EXPECT_EQ(form_encode("a+b&c=d/e~"), "a%2Bb%26c%3Dd%2Fe%7E");
  EXPECT_EQ(form_encode("caf\xC3\xA9"), "caf%C3%A9");
  EXPECT_EQ(form_encode(std::string_view("\0", 1)), "%00");
  EXPECT_EQ(form_encode(""), "");
}

}  // namespace
}  // namespace trovalen::net
