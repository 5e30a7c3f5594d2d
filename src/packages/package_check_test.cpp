#include "packages/package_check.h"

#include "fakes/minisign_signer.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::packages {
namespace {

using testing::base64_encode;
using testing::MinisignKind;
using testing::MinisignSigner;

constexpr std::string_view kName = "abc-v3.zip";

class PackageCheck : public ::testing::Test {
 protected:
  PackageCheck() { testing::write_file(path, data); }

  PackageExpectation expected() const { return {std::string(kName), data.size(), sha256(data)}; }

  std::expected<void, CheckFailure> check(const std::vector<std::string>& keys, const std::string& signature_file) {
    return check_package_file(keys, base64_encode(signature_file), path, expected());
  }

  testing::TempDir dir;
  std::string data = std::string(3 * kCheckReadBytes + 17, 'p');
  std::filesystem::path path = dir / "abc-v3.zip.part";
  MinisignSigner first;
  MinisignSigner second;
};

TEST_F(PackageCheck, TrustedCommentMustNameTheFileExactly) {
  const struct {
    std::string comment;
    bool accepted;
  } cases[] = {
      {"timestamp:1700000000\tfile:abc-v3.zip", true},
      {"file:abc-v3.zip", true},
      {"file:abc-v3.zip\thashed", true},
      {"timestamp:1700000000\tfile:ABC-v3.zip", false},
      {"timestamp:1700000000\tfile:abc-v3.zip ", false},
      {"timestamp:1700000000 file:abc-v3.zip", false},
      {"timestamp:1700000000\tfile:abc-v4.zip", false},
      {"timestamp:1700000000", false},
  };
  for (const auto& c : cases) {
    const auto outcome = check({first.public_key_text()}, first.sign(data, c.comment));
    EXPECT_EQ(outcome.has_value(), c.accepted) << c.comment;
    if (!c.accepted && !outcome) {
      EXPECT_EQ(outcome.error().kind, CheckFailureKind::wrong_file) << c.comment;
    }
  }
}

TEST_F(PackageCheck, RefusalsByKind) {
  std::string edited = first.sign_file(data, kName);
  edited.replace(edited.find("timestamp:1700000000"), 20, "timestamp:1700000001");
  const struct {
    const char* what;
    std::vector<std::string> keys;
    std::string signature;
    CheckFailureKind kind;
  } cases[] = {
      {"trusted comment edited afterwards", {first.public_key_text()}, edited, CheckFailureKind::invalid_signature},
      {"legacy signature by the right key",
       {first.public_key_text()},
       first.sign_file(data, kName, MinisignKind::kLegacy),
       CheckFailureKind::other_key},
      {"signed by a key that is not listed",
       {first.public_key_text()},
       second.sign_file(data, kName),
       CheckFailureKind::other_key},
      {"signature of other data",
       {first.public_key_text()},
       first.sign_file("autre", kName),
       CheckFailureKind::invalid_signature},
      {"a key that is not a key", {"pas une clé"}, first.sign_file(data, kName), CheckFailureKind::bad_key},
      {"a signature that is not one", {first.public_key_text()}, "n'importe quoi", CheckFailureKind::bad_signature},
      {"no key at all", {}, first.sign_file(data, kName), CheckFailureKind::no_key},
  };
  for (const auto& c : cases) {
    const auto outcome = check(c.keys, c.signature);
    ASSERT_FALSE(outcome) << c.what;
    EXPECT_EQ(outcome.error().kind, c.kind) << c.what;
  }
}

TEST_F(PackageCheck, SizeAndDigestAreCheckedBeforeTheSignature) {
  // One byte changed, same size: the digest refuses it, whatever the signature says.
  std::string changed = data;
  changed[data.size() / 2] = 'q';
  testing::write_file(path, changed);
  auto outcome = check({first.public_key_text()}, first.sign_file(data, kName));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, CheckFailureKind::wrong_digest);

  // One byte short: the size refuses it, with the count read.
  testing::write_file(path, data.substr(1));
  outcome = check({first.public_key_text()}, first.sign_file(data, kName));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, CheckFailureKind::wrong_size);
  EXPECT_EQ(outcome.error().count, data.size() - 1);
}

TEST_F(PackageCheck, SecondKeyAcceptsAndAMatchedKeysLaterRefusalWins) {
  EXPECT_TRUE(check({first.public_key_text(), second.public_key_text()}, second.sign_file(data, kName)));
  // Signed by the first key but one byte short: the second key's refusal (another key) gives way to
  // the first key's size refusal.
  testing::write_file(path, data.substr(1));
  const auto outcome = check({first.public_key_text(), second.public_key_text()}, first.sign_file(data, kName));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, CheckFailureKind::wrong_size);
}

TEST_F(PackageCheck, SignatureTextFormsAccepted) {
  std::string crlf;
  for (char c : first.sign_file(data, kName)) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_TRUE(check({first.public_key_text()}, crlf)) << "signature file with CRLF line ends";
  EXPECT_TRUE(check_package_file({{"\n " + first.public_key_text() + " \r\n"}},
                                 " \n" + base64_encode(first.sign_file(data, kName)) + "\r\n ", path, expected()))
      << "white space around the texts";
}

TEST_F(PackageCheck, UnreadableFile) {
  const auto outcome = check_package_file({{first.public_key_text()}}, base64_encode(first.sign_file(data, kName)),
                                          dir / "absent.part", expected());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, CheckFailureKind::unreadable);
  EXPECT_FALSE(outcome.error().detail.empty());
}

TEST(SignedBytes, WholeBufferRules) {
  MinisignSigner key;
  MinisignSigner other;
  const std::string index = R"({"format":1,"jeux":[]})";
  EXPECT_TRUE(check_signed_bytes(key.public_key_text(), base64_encode(key.sign_file(index, "index.json")), index,
                                 "index.json"));
  const struct {
    const char* what;
    std::string signature;
    CheckFailureKind kind;
  } cases[] = {
      {"another key", other.sign_file(index, "index.json"), CheckFailureKind::invalid_signature},
      {"legacy kind", key.sign_file(index, "index.json", MinisignKind::kLegacy), CheckFailureKind::invalid_signature},
      {"other bytes", key.sign_file(index + " ", "index.json"), CheckFailureKind::invalid_signature},
      {"another file", key.sign_file(index, "index.jso"), CheckFailureKind::wrong_file},
      {"a trailing space after the name", key.sign(index, "file:index.json "), CheckFailureKind::wrong_file},
  };
  for (const auto& c : cases) {
    const auto outcome = check_signed_bytes(key.public_key_text(), base64_encode(c.signature), index, "index.json");
    ASSERT_FALSE(outcome) << c.what;
    EXPECT_EQ(outcome.error().kind, c.kind) << c.what;
  }
}

}  // namespace
}  // namespace trovalen::packages
