#include "base/minisign.h"

#include "fakes/minisign_signer.h"
#include "fakes/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace trovalen::minisign {
namespace {

using testing::base64_encode;
using ::testing::ElementsAre;
using testing::MinisignKind;
using testing::MinisignSigner;

// Replaces line `index` (0-based) of a signature file.
std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) {
    out += l + "\n";
  }
  return out;
}

std::string signature_line(const MinisignSigner& signer, std::string_view algorithm, std::string_view sig64) {
  return base64_encode(std::string(algorithm) + std::string(signer.key_id().begin(), signer.key_id().end()) +
                       std::string(sig64));
}

TEST(MinisignKey, ReadsTheKeyLineTheFileAndTheBase64Form) {
  MinisignSigner signer;
  const auto from_line = parse_public_key(signer.public_key_line());
  ASSERT_TRUE(from_line.has_value());
  EXPECT_EQ(from_line->key_id, signer.key_id());

  std::string crlf = signer.public_key_file();
  crlf.insert(crlf.find('\n'), "\r");
  for (const std::string& text : {signer.public_key_file(), "  \n" + crlf + "\n\n"}) {
    const auto key = parse_public_key(text);
    ASSERT_TRUE(key.has_value()) << text;
    EXPECT_EQ(key->key, from_line->key);
  }

  const std::string wrapped = signer.public_key_text();
  EXPECT_EQ(wrapped.size(), 152u);
  const auto decoded = decode_public_key_text(" " + wrapped + "\n");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->key, from_line->key);
}

TEST(MinisignKey, RefusesMalformedKeys) {
  MinisignSigner signer;
  const std::string line = signer.public_key_line();
  std::string raw(42, 'k');
  raw[0] = 'E';
  raw[1] = 'D';  // the prehashed name is not a key algorithm
  const std::vector<std::string> cases = {
      "",
      "not base64 !",
      base64_encode("Ed" + std::string(30, 'x')),  // too short
      base64_encode(raw),
      "untrusted comment: x\n" + line + "\nsurplus line\n",
      line.substr(0, 20) + " " + line.substr(20),
  };
  for (const auto& text : cases) {
    const auto key = parse_public_key(text);
    ASSERT_FALSE(key.has_value()) << text;
    EXPECT_EQ(key.error().code, ErrorCode::kBadKey);
    EXPECT_EQ(key.error().message, "clé de vérification illisible");
  }
  // The Base64 form: not Base64, or not UTF-8 inside.
  EXPECT_FALSE(decode_public_key_text("%%%%").has_value());
  EXPECT_FALSE(decode_public_key_text(base64_encode("\xff\xfe\n" + line)).has_value());
  EXPECT_FALSE(decode_public_key_text(signer.public_key_file()).has_value());
  // 113 bytes end in one "=": the two bits it leaves over must be zero.
  std::string stray_bits = signer.public_key_text();
  ASSERT_TRUE(stray_bits.ends_with("=") && !stray_bits.ends_with("=="));
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char& last = stray_bits[stray_bits.size() - 2];
  last = kAlphabet[kAlphabet.find(last) | 1];
  EXPECT_FALSE(decode_public_key_text(stray_bits).has_value());
}

TEST(MinisignSignature, RefusesMalformedSignatureFiles) {
  MinisignSigner signer;
  const std::string good = signer.sign_file("data", "a.zip");
  ASSERT_TRUE(parse_signature(good).has_value());
  ASSERT_TRUE(parse_signature("\r\n" + good + "\n\n").has_value());

  const std::string sig64(64, 's');
  const std::vector<std::string> cases = {
      "",
      good.substr(0, good.rfind('\n', good.size() - 2) + 1),                     // three lines
      good + "one more line\n",                                                  // five lines
      replace_line(good, 1, signature_line(signer, "Eb", sig64)),                // unknown algorithm
      replace_line(good, 1, signature_line(signer, "ED", sig64.substr(0, 63))),  // short signature
      replace_line(good, 1, "RUQ!!!!"),                                          // not Base64
      replace_line(good, 2, "trusted comment:file:a.zip"),                       // prefix without its space
      replace_line(good, 2, "comment: file:a.zip"),
      replace_line(good, 3, base64_encode(std::string(63, 'g'))),  // short global signature
  };
  for (const auto& text : cases) {
    const auto signature = parse_signature(text);
    ASSERT_FALSE(signature.has_value()) << text;
    EXPECT_EQ(signature.error().code, ErrorCode::kBadSignature);
    EXPECT_THAT(signature.error().message, ::testing::StartsWith("signature illisible"));
  }
  EXPECT_FALSE(decode_signature_text(good).has_value());  // the raw file where Base64 is expected
  const auto wrapped = decode_signature_text("\n " + base64_encode(good) + " \n");
  ASSERT_TRUE(wrapped.has_value());
  EXPECT_EQ(wrapped->trusted_comment, "timestamp:1700000000\tfile:a.zip");
}

struct VerifyCase {
  std::string name;
  MinisignKind kind;
  LegacyPolicy policy;
  std::string verified_data;
  bool edit_trusted_comment;
  bool other_key_same_id;
  bool other_key_other_id;
  std::optional<ErrorCode> expected;  // none: accepted
};

TEST(MinisignVerify, ChecksKindKeyIdSignatureAndTrustedComment) {
  const std::string data = "the package\nwith bytes \x01\x02";
  const std::vector<VerifyCase> cases = {
      {"prehashed", MinisignKind::kPrehashed, LegacyPolicy::kRefuse, data, false, false, false, std::nullopt},
      {"legacy allowed", MinisignKind::kLegacy, LegacyPolicy::kAllow, data, false, false, false, std::nullopt},
      {"prehashed with legacy allowed", MinisignKind::kPrehashed, LegacyPolicy::kAllow, data, false, false, false,
       std::nullopt},
      {"legacy refused", MinisignKind::kLegacy, LegacyPolicy::kRefuse, data, false, false, false,
       ErrorCode::kLegacyRefused},
      {"tampered data, prehashed", MinisignKind::kPrehashed, LegacyPolicy::kRefuse, data + "!", false, false, false,
       ErrorCode::kInvalidSignature},
      {"tampered data, legacy", MinisignKind::kLegacy, LegacyPolicy::kAllow, "x" + data.substr(1), false, false, false,
       ErrorCode::kInvalidSignature},
      {"empty data", MinisignKind::kPrehashed, LegacyPolicy::kRefuse, "", false, false, false,
       ErrorCode::kInvalidSignature},
      {"edited trusted comment", MinisignKind::kPrehashed, LegacyPolicy::kRefuse, data, true, false, false,
       ErrorCode::kInvalidGlobal},
      {"edited trusted comment, legacy", MinisignKind::kLegacy, LegacyPolicy::kAllow, data, true, false, false,
       ErrorCode::kInvalidGlobal},
      {"other key, same key id", MinisignKind::kPrehashed, LegacyPolicy::kRefuse, data, false, true, false,
       ErrorCode::kInvalidSignature},
      {"other key id", MinisignKind::kPrehashed, LegacyPolicy::kRefuse, data, false, false, true,
       ErrorCode::kKeyMismatch},
  };
  MinisignSigner signer;
  const auto key = parse_public_key(signer.public_key_line()).value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MinisignSigner other;
    if (c.other_key_same_id) {
      other.set_key_id_for_testing(signer.key_id());
    }
    const MinisignSigner& by = c.other_key_same_id || c.other_key_other_id ? other : signer;
    std::string file = by.sign_file(data, "pack.zip", c.kind);
    if (c.edit_trusted_comment) {
      file = replace_line(file, 2, "trusted comment: timestamp:1700000000\tfile:evil.zip");
    }
    const auto signature = parse_signature(file);
    ASSERT_TRUE(signature.has_value());
    const auto result = verify(key, *signature, c.verified_data, c.policy);
    if (!c.expected) {
      EXPECT_TRUE(result.has_value()) << result.error().message;
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().code, *c.expected) << result.error().message;
      EXPECT_FALSE(result.error().message.empty());
    }
  }
}

TEST(MinisignVerify, StreamAndFileAgreeWithTheWholeBuffer) {
  MinisignSigner signer;
  const auto key = parse_public_key(signer.public_key_file()).value();
  // More than one read of the file, ending in a partial read.
  std::string data(2 * kFileReadBytes + 12345, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>((i * 131) >> 3);
  }
  const auto signature = parse_signature(signer.sign_file(data, "big.bin")).value();

  auto stream = StreamVerifier::create(key, signature).value();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  for (std::size_t at = 0; at < data.size(); at += 777777) {
    stream.update(std::span(bytes + at, std::min<std::size_t>(777777, data.size() - at)));
  }
  EXPECT_TRUE(stream.finish().has_value());

  testing::TempDir dir;
  testing::write_file(dir / "big.bin", data);
  EXPECT_TRUE(verify_file(key, signature, dir / "big.bin").has_value());
  data[kFileReadBytes + 5] ^= 1;
  testing::write_file(dir / "big.bin", data);
  EXPECT_EQ(verify_file(key, signature, dir / "big.bin").error().code, ErrorCode::kInvalidSignature);

  const auto missing = verify_file(key, signature, dir / "missing.bin");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ErrorCode::kReadError);

  // The stream takes no legacy signature, and no signature of another key, before reading data.
  const auto legacy = parse_signature(signer.sign_file("x", "x", MinisignKind::kLegacy)).value();
  EXPECT_EQ(StreamVerifier::create(key, legacy).error().code, ErrorCode::kLegacyRefused);
  MinisignSigner other;
  const auto foreign = parse_signature(other.sign_file("x", "x")).value();
  EXPECT_EQ(verify_file(key, foreign, dir / "missing.bin").error().code, ErrorCode::kKeyMismatch);
}

TEST(MinisignTrustedComment, NamesAFileOnlyByAnExactFileField) {
  EXPECT_THAT(signed_file_names("timestamp:1\tfile:a.zip\tfile:\thashed"), ElementsAre("a.zip", ""));
  EXPECT_THAT(signed_file_names("file:a.zip"), ElementsAre("a.zip"));
  EXPECT_THAT(signed_file_names("timestamp:1 file:a.zip"), ElementsAre());

  struct Case {
    std::string comment;
    bool names_a_zip;
  };
  const std::vector<Case> cases = {
      {"timestamp:1700000000\tfile:a.zip", true},
      {"file:a.zip", true},
      {"file:b.zip\tfile:a.zip", true},
      {"timestamp:1700000000\tfile:A.zip", false},
      {"timestamp:1700000000\tfile:a.zip ", false},
      {"timestamp:1700000000\tfile: a.zip", false},
      {"timestamp:1700000000", false},
      {"", false},
  };
  for (const auto& c : cases) {
    Signature signature;
    signature.trusted_comment = c.comment;
    const auto result = check_signed_file(signature, "a.zip");
    EXPECT_EQ(result.has_value(), c.names_a_zip) << c.comment;
    if (!result) {
      EXPECT_EQ(result.error().code, ErrorCode::kWrongFile);
      EXPECT_EQ(result.error().message, "signature d'un autre fichier : refusée");
    }
  }
}

}  // namespace
}  // namespace trovalen::minisign
