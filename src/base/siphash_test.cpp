#include "base/siphash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace trovalen {
namespace {

// The reference vectors' key: the bytes 0 to 15.
SipKey reference_key() {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return SipKey::of_bytes(bytes);
}

// The message 0, 1, ..., length - 1.
std::vector<std::uint8_t> counting(std::size_t length) {
  std::vector<std::uint8_t> out(length);
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(i);
  return out;
}

// The published outputs, as the bytes of the digest little-endian.
std::uint64_t le(std::array<std::uint8_t, 8> bytes) {
  std::uint64_t out = 0;
  for (std::size_t i = 0; i < 8; ++i) out |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return out;
}

TEST(SipHash, OneThreeGivesThePublishedVectorsAcrossTheWordBoundaries) {
  const struct {
    std::size_t length;
    std::array<std::uint8_t, 8> digest;
  } cases[] = {
      {0, {0xdc, 0xc4, 0x0f, 0x05, 0x58, 0x01, 0xac, 0xab}},  {1, {0x93, 0xca, 0x57, 0x7d, 0xf3, 0x9b, 0xf4, 0xc9}},
      {7, {0x40, 0x11, 0xb1, 0x9b, 0x98, 0x7d, 0x92, 0xd3}},  {8, {0x8e, 0x9a, 0x29, 0x8d, 0x11, 0x95, 0x90, 0x36}},
      {15, {0x56, 0x99, 0x51, 0x2a, 0x6d, 0xd8, 0x20, 0xd3}}, {16, {0x66, 0x8b, 0x90, 0x7d, 0x1a, 0xdd, 0x4f, 0xcc}},
      {63, {0xa8, 0xb3, 0xbb, 0xb7, 0x62, 0x90, 0x19, 0x9d}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(siphash13(reference_key(), counting(c.length)), le(c.digest)) << c.length << " bytes";
  }
}

TEST(SipHash, TwoFourGivesThePaperVector) {
  EXPECT_EQ(siphash(reference_key(), counting(15), 2, 4), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(siphash(reference_key(), counting(0), 2, 4), 0x726fdb47dd0e0e31ULL);
}

TEST(SipHash, WordsAreLittleEndianAndSignedInTwosComplement) {
  SipWords words;
  words.add(0x0807060504030201ULL);
  words.add_signed(-1);
  const std::vector<std::uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(std::vector<std::uint8_t>(words.bytes().begin(), words.bytes().end()), expected);
  EXPECT_EQ(siphash13(SipKey{}, words.bytes()), siphash13(SipKey{}, expected));
}

}  // namespace
}  // namespace trovalen
