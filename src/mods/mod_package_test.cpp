#include "mods/mod_package.h"

#include "fakes/minisign_signer.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"

#include <gtest/gtest.h>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
using testing::base64_encode;
using testing::MinisignKind;
using testing::MinisignSigner;
using testing::TempDir;
using testing::ZipEntry;

constexpr std::string_view kUnsigned = "Paquet du mod non signé par PEMBLOR : installation refusée.";
constexpr std::string_view kBadKey = "Clé de vérification des mods illisible.";
constexpr std::string_view kBadSignature =
    "Signature du paquet invalide : il ne vient pas de PEMBLOR, installation refusée.";
constexpr std::string_view kOtherMod = "Signature d'un autre mod : installation refusée.";
constexpr std::string_view kBadArchive = "Le paquet téléchargé est invalide (archive illisible).";
constexpr std::string_view kForbiddenPath = "Le paquet téléchargé contient un chemin interdit.";
constexpr std::string_view kDuplicate = "Le paquet téléchargé contient un fichier en double.";
constexpr std::string_view kNoInstaller = "Aucun installateur (.exe) dans le paquet de ce mod.";
constexpr std::string_view kNotAnInstaller = "Le fichier téléchargé n'est pas un installateur Windows valide.";

const std::string kExe = "MZ\x90\x00 a setup program";

class ModPackageTest : public ::testing::Test {
 protected:
  // Writes `bytes` as the package and checks it with the signature of `signed_bytes` (the same
  // bytes unless a test tampers with them after signing).
  std::expected<VerifiedPackage, std::string> check(const std::string& bytes, std::string_view file_name,
                                                    const VersionFloor& floor = {},
                                                    std::optional<std::string> signed_bytes = std::nullopt,
                                                    MinisignKind kind = MinisignKind::kPrehashed) {
    testing::write_file(package(), bytes);
    const std::string signature = base64_encode(signer_.sign_file(signed_bytes.value_or(bytes), file_name, kind));
    return verify_mod_package(package(), "mygame", signer_.public_key_text(), extraction(), signature, floor);
  }
  std::expected<VerifiedPackage, std::string> check_zip(const std::vector<ZipEntry>& entries) {
    return check(testing::make_zip(entries), "mygame-1.0.zip");
  }
  fs::path package() const { return temp_ / "paquet.zip"; }
  fs::path extraction() const { return temp_ / "installateur"; }

  MinisignSigner signer_{"mods signing key"};
  TempDir temp_;
};

TEST_F(ModPackageTest, ASignedArchiveGivesItsVersionAndTheFirstTopLevelInstaller) {
  auto verified =
      check_zip({{"b-setup.exe", kExe}, {"A-Setup.EXE", kExe}, {"tools/z.exe", kExe}, {"lisez-moi.txt", "x"}});
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(verified->signed_version, "1.0");
  EXPECT_EQ(verified->installer, extraction() / "A-Setup.EXE");
  EXPECT_FALSE(fs::exists(package()));
  EXPECT_TRUE(fs::exists(extraction() / "tools" / "z.exe"));
}

TEST_F(ModPackageTest, AnExecutablePackageIsTheInstallerItself) {
  auto verified = check(kExe, "mygame-V7.0.zip");
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(verified->signed_version, "V7.0");
  EXPECT_EQ(verified->installer, extraction() / "mygame-setup.exe");
  EXPECT_FALSE(fs::exists(package()));
}

TEST_F(ModPackageTest, ASignatureThatIsNotTheMakersForThisGameIsRefused) {
  const std::string zip = testing::make_zip({{"setup.exe", kExe}});
  MinisignSigner other;
  struct Case {
    std::string name;
    std::optional<std::string> signature;
    std::string key;
    std::string_view refusal;
  };
  const std::string good = base64_encode(signer_.sign_file(zip, "mygame-1.0.zip"));
  const Case cases[] = {
      {"no header", std::nullopt, signer_.public_key_text(), kUnsigned},
      {"blank header", "   ", signer_.public_key_text(), kUnsigned},
      {"key not Base64", good, "pas une clé !", kBadKey},
      {"signature not Base64", "%%%", signer_.public_key_text(), kBadSignature},
      {"another key", base64_encode(other.sign_file(zip, "mygame-1.0.zip")), signer_.public_key_text(), kBadSignature},
      {"legacy", base64_encode(signer_.sign_file(zip, "mygame-1.0.zip", MinisignKind::kLegacy)),
       signer_.public_key_text(), kBadSignature},
      {"tampered", base64_encode(signer_.sign_file(zip + "x", "mygame-1.0.zip")), signer_.public_key_text(),
       kBadSignature},
      {"no file field", base64_encode(signer_.sign(zip, "timestamp:1700000000")), signer_.public_key_text(), kOtherMod},
  };
  for (const Case& c : cases) {
    testing::write_file(package(), zip);
    auto verified = verify_mod_package(package(), "mygame", c.key, extraction(), c.signature);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error(), c.refusal) << c.name;
  }
}

TEST_F(ModPackageTest, TheSignedNameMustBeThisGamesPackageWithAVersion) {
  for (const char* name : {"mygame.zip", "mygame-.zip", "mygame-1.2.3.ZIP", "mygame-1..2.zip", "othergame-1.0.zip",
                           "MyGame-1.0.zip", "mygame-1.0.exe", "mygame-abc.zip"}) {
    auto verified = check(testing::make_zip({{"setup.exe", kExe}}), name);
    ASSERT_FALSE(verified) << name;
    EXPECT_EQ(verified.error(), kOtherMod) << name;
  }
  EXPECT_EQ(signed_package_version("mygame-1.2.3.zip", "mygame"), "1.2.3");
  EXPECT_EQ(signed_package_version("mygame-v2.zip", "mygame"), "v2");
}

TEST_F(ModPackageTest, APackageOlderThanTheInstalledOrPublishedVersionIsRefused) {
  struct Case {
    VersionFloor floor;
    bool accepted;
  };
  const Case cases[] = {
      {{}, true},
      {{"1.2.0", std::nullopt}, true},
      {{"1.2", "v1.2.0"}, true},
      {{"1.3", std::nullopt}, false},
      {{std::nullopt, "1.2.1"}, false},
      {{"1.0", "2.0"}, false},
      {{"pas une version", std::nullopt}, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(extraction());
    auto verified = check(testing::make_zip({{"setup.exe", kExe}}), "mygame-1.2.zip", c.floor);
    EXPECT_EQ(verified.has_value(), c.accepted)
        << c.floor.installed.value_or("-") << " " << c.floor.latest.value_or("-");
    if (!c.accepted && !verified) {
      EXPECT_TRUE(verified.error().starts_with("Paquet plus ancien que")) << verified.error();
    }
  }
}

TEST_F(ModPackageTest, AHostileArchiveIsRefusedBeforeAnythingIsWritten) {
  std::string lying = testing::make_zip({{"setup.exe", kExe, testing::ZipMethod::store}});
  testing::patch_uncompressed_size(lying, "setup.exe", static_cast<std::uint32_t>(kExe.size() + 1));
  struct Case {
    std::string name;
    std::string zip;
    std::string_view refusal;
  };
  const Case cases[] = {
      {"dot dot", testing::make_zip({{"a/../../b.exe", kExe}}), kForbiddenPath},
      {"absolute", testing::make_zip({{"/etc/setup.exe", kExe}}), kForbiddenPath},
      {"drive", testing::make_zip({{"C:/x.exe", kExe}}), kForbiddenPath},
      {"backslash", testing::make_zip({{"a\\b.exe", kExe}}), kForbiddenPath},
      {"device name", testing::make_zip({{"nul.txt", "x"}, {"setup.exe", kExe}}), kForbiddenPath},
      {"trailing dot", testing::make_zip({{"name.", "x"}}), kForbiddenPath},
      {"symbolic link", testing::make_zip({{"setup.exe", "/bin/sh", testing::ZipMethod::store, 0120777}}),
       kForbiddenPath},
      {"case twin", testing::make_zip({{"Readme.txt", "a"}, {"README.TXT", "b"}}), kDuplicate},
      {"folder twin", testing::make_zip({{"data", "a"}, {"data/", ""}}), kDuplicate},
      {"lying size", lying, kBadArchive},
      {"not a zip", "PK but not really an archive", kBadArchive},
  };
  for (const Case& c : cases) {
    fs::remove_all(extraction());
    auto verified = check(c.zip, "mygame-1.0.zip");
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error(), c.refusal) << c.name;
  }
}

TEST_F(ModPackageTest, TheInstallerMustLieAtTheTopAndBeAWindowsProgram) {
  auto verified = check_zip({{"tools/setup.exe", kExe}});
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), kNoInstaller);
  fs::remove_all(extraction());
  verified = check_zip({{"setup.exe", "just text"}});
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), kNotAnInstaller);
  fs::remove_all(extraction());
  verified = check_zip({{".exe", kExe}});
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), kNoInstaller);
}

}  // namespace
}  // namespace trovalen::mods
