#include "overlay_store/valorant_key.h"

#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"
#include "platform/secret_store.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kKey = "HDEV-0123456789abcdef-KEY";  // 25 visible characters
const std::string kOtherKey = "HDEV-ffffffffffffffff-OLD";

// A secret store that cannot be reached at all.
class ClosedSecretStore final : public platform::SecretStore {
 public:
  static platform::PlatformError closed() {
    return platform::PlatformError{platform::PlatformErrorKind::secret_service, "coffre fermé", {}, 0};
  }
  std::expected<std::optional<std::string>, platform::PlatformError> get(std::string_view) override {
    return std::unexpected(closed());
  }
  std::expected<void, platform::PlatformError> set(std::string_view, std::string_view) override {
    return std::unexpected(closed());
  }
  std::expected<void, platform::PlatformError> remove(std::string_view) override { return std::unexpected(closed()); }
};

// A secret store that answers but refuses to keep anything.
class ReadOnlySecretStore final : public platform::SecretStore {
 public:
  std::expected<std::optional<std::string>, platform::PlatformError> get(std::string_view) override {
    return std::nullopt;
  }
  std::expected<void, platform::PlatformError> set(std::string_view, std::string_view) override {
    return std::unexpected(platform::PlatformError{platform::PlatformErrorKind::secret_not_stored, {}, {}, 0});
  }
  std::expected<void, platform::PlatformError> remove(std::string_view) override { return {}; }
};

class ValorantKeyLoading : public ::testing::Test {
 protected:
  TempDir dir;
  // Outside the data folder, as the real one is.
  TempDir config;
  platform::FileSecretStore secrets{config / "credentials"};

  fs::path file() const { return dir / std::string(kValorantKeyFileName); }
  fs::path backup() const { return dir / (std::string(kValorantKeyFileName) + ".bak"); }
  static std::string key_file(std::string_view key) { return R"({"key": ")" + std::string(key) + R"("})"; }
  std::optional<std::string> stored() { return secrets.get(kValorantSecretName).value(); }
  static std::string key_of(const ValorantKeyLoad& load) { return load.key ? load.key->reveal() : "<none>"; }

  // Whether some file of the data folder still holds `key` in the clear.
  bool key_in_data_folder(const std::string& key) const {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.is_regular_file() && read_file(entry.path()).find(key) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(ValorantKeyLoading, AKeyRemovedInTheInterfaceDoesNotComeBackFromTheLegacyFile) {
  write_file(file(), key_file(kKey));
  write_file(backup(), key_file(kKey));

  auto first = load_valorant_key(dir.path(), &secrets);
  EXPECT_EQ(key_of(first), kKey);
  EXPECT_EQ(stored(), kKey);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_FALSE(first.notice);

  // The interface removes the key from the secret store; the next start has none.
  ASSERT_TRUE(secrets.remove(kValorantSecretName));
  EXPECT_EQ(key_of(load_valorant_key(dir.path(), &secrets)), "<none>");
}

TEST_F(ValorantKeyLoading, TheSecretStoreWinsAndAStaleFileBesideItGoes) {
  ASSERT_TRUE(secrets.set(kValorantSecretName, kKey));
  write_file(file(), key_file(kOtherKey));
  write_file(backup(), key_file(kOtherKey));
  EXPECT_EQ(key_of(load_valorant_key(dir.path(), &secrets)), kKey);
  EXPECT_EQ(stored(), kKey);
  EXPECT_FALSE(key_in_data_folder(kOtherKey));
}

TEST_F(ValorantKeyLoading, ADamagedFileGivesWayToItsBackupAndNoCopyKeepsTheKey) {
  write_file(file(), R"({"key": ")" + kKey + R"(", oops)");
  write_file(backup(), "\xEF\xBB\xBF" + key_file(kKey));  // a byte-order mark is read over
  auto load = load_valorant_key(dir.path(), &secrets);
  EXPECT_EQ(key_of(load), kKey);
  EXPECT_EQ(stored(), kKey);
  ASSERT_TRUE(load.notice);
  EXPECT_NE(load.notice->find("valorant-key.json"), std::string::npos) << *load.notice;
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_FALSE(key_in_data_folder(kKey)) << "the set-aside copy still held the key";
}

TEST_F(ValorantKeyLoading, FileFormsAndWhatTheyGive) {
  struct Case {
    std::string text;
    std::string key;  // "<none>": no key
    bool notice;
  };
  const Case cases[] = {
      {key_file(kKey), kKey, false},
      {"\xEF\xBB\xBF" + key_file(kKey), kKey, false},
      {R"({"key": "  )" + kKey + R"(\n", "region": "eu"})", kKey, false},
      {R"({"region": "eu"})", "<none>", false},
      {R"({"key": ""})", "<none>", false},
      {key_file("HDEV-0123456789abcdef KEY"), "<none>", false},
      {key_file(kKey) + key_file(kKey), "<none>", true},
      {R"({"key": ")" + kKey + R"(", "key": ")" + kOtherKey + R"("})", "<none>", true},
      {R"({"key": 12})", "<none>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir data;
    TempDir keyring;
    platform::FileSecretStore store{keyring / "credentials"};
    write_file(data / std::string(kValorantKeyFileName), c.text);
    auto load = load_valorant_key(data.path(), &store);
    EXPECT_EQ(key_of(load), c.key);
    EXPECT_EQ(load.notice.has_value(), c.notice);
    EXPECT_EQ(store.get(kValorantSecretName).value().value_or("<none>"), c.key);
    EXPECT_FALSE(fs::exists(data / std::string(kValorantKeyFileName)));
  }
}

TEST_F(ValorantKeyLoading, WithoutASecretStoreTheFileKeepsTheKey) {
  ClosedSecretStore closed;
  ReadOnlySecretStore read_only;
  platform::SecretStore* stores[] = {nullptr, &closed, &read_only};
  for (platform::SecretStore* store : stores) {
    TempDir data;
    const fs::path path = data / std::string(kValorantKeyFileName);
    write_file(path, "damaged");
    write_file(data / (std::string(kValorantKeyFileName) + ".bak"), key_file(kKey));
    auto load = load_valorant_key(data.path(), store);
    EXPECT_EQ(key_of(load), kKey);
    EXPECT_TRUE(load.notice);
    // The damaged file was set aside: the key is written back so the next start still finds it.
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(key_of(load_valorant_key(data.path(), store)), kKey);
  }
}

TEST(ValorantKeyForm, TrimmedVisibleAsciiOfTwentyToAHundred) {
  struct Case {
    std::string text;
    std::optional<std::string> key;
  };
  const std::string twenty(20, 'k');
  const std::string hundred(100, '~');
  const Case cases[] = {
      {twenty, twenty},
      {hundred, hundred},
      {std::string(19, 'k'), std::nullopt},
      {std::string(101, 'k'), std::nullopt},
      {" \t" + twenty + "\n", twenty},
      {"\u00A0" + twenty, twenty},
      {"kkkkkkkkkk kkkkkkkkkk", std::nullopt},
      {twenty + "é", std::nullopt},
      {std::string(20, '!') + "\x7F", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto key = usable_valorant_key(c.text);
    EXPECT_EQ(key ? std::optional(key->reveal()) : std::nullopt, c.key) << c.text;
  }
}

}  // namespace

namespace store_contract_test {

// The key file an older version wrote, under the store-file contract, read without a secret store
// (the file keeps the key then). Nothing but the write-back of its backup writes it: a change
// saves nothing.
struct ValorantKeyFile {
  using Store = ValorantKeyLoad;
  static fs::path file_name() { return std::string(kValorantKeyFileName); }
  static std::string sample_text() { return R"({"key": ")" + kKey + R"("})"; }
  static Store load(const fs::path& folder) { return load_valorant_key(folder, nullptr); }
  static bool holds_defaults(const Store& store) { return !store.key; }
  static bool holds_sample(const Store& store) { return store.key && store.key->reveal() == kKey; }
  static void change_and_save(Store&) {}
};

}  // namespace store_contract_test
}  // namespace trovalen::overlay_store

TROVALEN_STORE_FILE_CONTRACT(ValorantKey, trovalen::overlay_store::store_contract_test::ValorantKeyFile);
