#include "tiktok_account/account.h"

#include "base/clock.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "tiktok_account/client.h"

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace trovalen {
namespace {

namespace fs = std::filesystem;
using boost::json::object;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::string_view kPng = "data:image/png;base64,";
constexpr std::string_view kJpeg = "data:image/jpeg;base64,";
constexpr std::string_view kBase = "https://comptes.example/tiktok/";

json::Json parse(std::string_view text) { return *json::parse_strict(text); }

std::optional<TiktokAccount> from(object fields) { return account_from_json(fields, 42); }

TEST(AccountFromJson, OpenIdDecidesWhetherThereIsAnAccount) {
  struct Case {
    json::Json open_id;
    std::optional<std::string> kept;
  };
  const Case cases[] = {
      {"abc-123_XYZ", "abc-123_XYZ"},
      {" \u00a0 abc\t", "abc"},
      {json::Json(std::string(128, 'x')), std::string(128, 'x')},
      {json::Json(std::string(129, 'x')), std::nullopt},
      {"a b", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"caf\u00e9", std::nullopt},
      {"tab\there", std::nullopt},
      {12345, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::to_compact(c.open_id));
    auto account = from({{"open_id", c.open_id}});
    ASSERT_EQ(account.has_value(), c.kept.has_value());
    if (account) {
      EXPECT_EQ(account->open_id, *c.kept);
    }
  }
  EXPECT_FALSE(from({{"union_id", "u"}}));
  EXPECT_FALSE(account_from_json(json::Json(boost::json::array{}), 1));
}

TEST(AccountFromJson, EachOptionalFieldFollowsItsRuleAndNeverSinksTheAccount) {
  struct Case {
    const char* name;
    object fields;
    std::optional<std::string> TiktokAccount::*field;
    std::optional<std::string> expected;
  };
  const std::string avatar_max = std::string(kPng) + std::string(210'000 - kPng.size(), 'A');
  const Case cases[] = {
      {"username trimmed", {{"username", " bob.x_1 "}}, &TiktokAccount::username, "bob.x_1"},
      {"username with @", {{"username", "@bob"}}, &TiktokAccount::username, std::nullopt},
      {"username 64", {{"username", std::string(64, 'b')}}, &TiktokAccount::username, std::string(64, 'b')},
      {"username 65", {{"username", std::string(65, 'b')}}, &TiktokAccount::username, std::nullopt},
      {"username blank inside", {{"username", "bo b"}}, &TiktokAccount::username, std::nullopt},
      {"username accented", {{"username", "j\u00e9r\u00f4me"}}, &TiktokAccount::username, std::nullopt},
      {"display blanks", {{"display_name", "  \u3000 "}}, &TiktokAccount::display_name, std::nullopt},
      {"display cleaned",
       {{"display_name", "  Jo\x01\u200be \u2728 "}},
       &TiktokAccount::display_name,
       "Jo"
       "e \u2728"},
      {"display 80 chars",
       {{"display_name", std::string(100, 'n')}},
       &TiktokAccount::display_name,
       std::string(80, 'n')},
      {"display number", {{"display_name", 5}}, &TiktokAccount::display_name, std::nullopt},
      {"avatar png one char", {{"avatar", std::string(kPng) + "A"}}, &TiktokAccount::avatar, std::string(kPng) + "A"},
      {"avatar jpeg empty", {{"avatar", std::string(kJpeg)}}, &TiktokAccount::avatar, std::nullopt},
      {"avatar webp",
       {{"avatar", "data:image/webp;base64,UklGR+/="}},
       &TiktokAccount::avatar,
       "data:image/webp;base64,UklGR+/="},
      {"avatar gif", {{"avatar", "data:image/gif;base64,R0lGOD"}}, &TiktokAccount::avatar, std::nullopt},
      {"avatar bad char", {{"avatar", std::string(kPng) + "AB\"><script>"}}, &TiktokAccount::avatar, std::nullopt},
      {"avatar leading blank", {{"avatar", " " + std::string(kPng) + "AAAA"}}, &TiktokAccount::avatar, std::nullopt},
      {"avatar https", {{"avatar", "https://p16.example/a.png"}}, &TiktokAccount::avatar, std::nullopt},
      {"avatar 210000", {{"avatar", avatar_max}}, &TiktokAccount::avatar, avatar_max},
      {"avatar 210001", {{"avatar", avatar_max + "A"}}, &TiktokAccount::avatar, std::nullopt},
      {"union id", {{"union_id", " u-1 "}}, &TiktokAccount::union_id, "u-1"},
      {"union id blank inside", {{"union_id", "u 1"}}, &TiktokAccount::union_id, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object fields = c.fields;
    fields["open_id"] = "id";
    auto account = from(fields);
    ASSERT_TRUE(account);
    EXPECT_EQ((*account).*c.field, c.expected);
    EXPECT_EQ(account->linked_at_ms, 42u);
  }
}

TEST(AccountFromJson, CountersAreNonNegativeIntegersUpToTenTrillion) {
  struct Case {
    json::Json value;
    std::optional<std::uint64_t> kept;
  };
  const Case cases[] = {
      {0, 0u},
      {10'000'000'000'000ULL, 10'000'000'000'000ULL},
      {json::Json(std::int64_t{10'000'000'000'000}), 10'000'000'000'000ULL},
      {10'000'000'000'001ULL, std::nullopt},
      {-1, std::nullopt},
      {1.5, std::nullopt},
      {2.0, std::nullopt},
      {"5", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::to_compact(c.value));
    auto account = from({{"open_id", "id"}, {"stats", {{"followers", c.value}, {"videos", 3}}}});
    ASSERT_TRUE(account && account->stats);
    EXPECT_EQ(account->stats->followers, c.kept);
    EXPECT_EQ(account->stats->videos, 3u);
  }
  auto none_valid = from({{"open_id", "id"}, {"stats", {{"followers", -1}, {"likes", "9"}}}});
  EXPECT_FALSE(none_valid->stats) << "no valid counter: no stats at all";
  EXPECT_FALSE(from({{"open_id", "id"}, {"stats", boost::json::array{1, 2}}})->stats);
}

TEST(TiktokAccountJson, AllKeysInOrderWithNullsForWhatIsAbsent) {
  TiktokAccount account;
  account.open_id = "o";
  account.username = "bob";
  account.stats = TiktokStats{5, std::nullopt, std::nullopt, 1};
  account.linked_at_ms = 1'700'000'000'000;
  EXPECT_EQ(json::to_compact(json::to_json(account)),
            R"({"open_id":"o","union_id":null,"display_name":null,"username":"bob","avatar":null,)"
            R"("stats":{"followers":5,"following":null,"likes":null,"videos":1},"linked_at_ms":1700000000000})");
}

struct StoreFixture {
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
  std::shared_ptr<std::chrono::steady_clock::time_point> mono =
      std::make_shared<std::chrono::steady_clock::time_point>();

  fs::path file() const { return dir / "tiktok-account.json"; }

  AccountStoreParts parts() const {
    auto t = mono;
    return AccountStoreParts{std::string(kBase), std::make_shared<UnavailableLinkClient>(), nullptr, clock,
                             [t] { return *t; }};
  }
  AccountStoreLoad load() const { return load_account_store(dir.path(), parts()); }
};

TEST(AccountStoreLoad, MissingFileOrNullAccountGiveNoAccountAndNoWarning) {
  StoreFixture f;
  auto missing = f.load();
  EXPECT_FALSE(missing.store->account());
  EXPECT_FALSE(missing.notice);

  write_file(f.file(), R"({"version": 7, "account": null})");
  auto null_account = f.load();
  EXPECT_FALSE(null_account.store->account());
  EXPECT_FALSE(null_account.notice);
  EXPECT_TRUE(fs::exists(f.file())) << "a readable file stays where it is";
}

TEST(AccountStoreLoad, StoredAccountIsNormalisedByTheAccountRules) {
  StoreFixture f;
  write_file(f.file(), R"({"version": 1, "extra": true, "account": {"open_id": "abc", "union_id": null,
    "display_name": "  Ann\u0007  ", "username": "@ann", "avatar": "data:image/gif;base64,AA", "future": 1,
    "stats": {"followers": 3}, "linked_at_ms": 99}})");
  auto load = f.load();
  EXPECT_FALSE(load.notice);
  auto account = load.store->account();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->open_id, "abc");
  EXPECT_EQ(account->display_name, "Ann");
  EXPECT_FALSE(account->username);
  EXPECT_FALSE(account->avatar);
  EXPECT_EQ(account->stats, (TiktokStats{3, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(account->linked_at_ms, 99u);

  write_file(f.file(), R"({"version": 1, "account": {"open_id": "a b", "linked_at_ms": 5}})");
  auto refused = f.load();
  EXPECT_FALSE(refused.store->account()) << "an open_id that breaks the rule: no account";
  EXPECT_FALSE(refused.notice) << "and no warning";
}

TEST(AccountStoreLoad, UnreadableFilesAreSetAsideAndTheBackupTakenBack) {
  const char* unreadable[] = {
      R"({"version": 1, "account": {"username": "no_open_id"}})",
      R"({"version": 1, "version": 1, "account": null})",
      R"({"version": 1, "account": null} trailing)",
      R"({"version": 1, "account": {"open_id": "a", "linked_at_ms": "soon"}})",
      "",
  };
  for (const char* text : unreadable) {
    SCOPED_TRACE(text);
    StoreFixture f;
    write_file(f.file(), text);
    auto load = f.load();
    EXPECT_FALSE(load.store->account());
    ASSERT_TRUE(load.notice);
    EXPECT_NE(load.notice->find("tiktok-account.json"), std::string::npos);
    EXPECT_NE(load.notice->find("mis de côté"), std::string::npos);
    EXPECT_FALSE(fs::exists(f.file())) << "set aside";
  }

  StoreFixture f;
  testing::LogCapture logs;
  write_file(f.file(), R"({"account": {"display_name": "no id"}})");
  write_file(jsonfile::json_backup_path(f.file()),
             R"({"version": 1, "account": {"open_id": "old", "linked_at_ms": 7}})");
  auto load = f.load();
  ASSERT_TRUE(load.store->account());
  EXPECT_EQ(load.store->account()->open_id, "old");
  EXPECT_EQ(load.notice,
            "Le fichier tiktok-account.json était illisible : sa version précédente a été reprise (le "
            "fichier abîmé est mis de côté).");
  EXPECT_EQ(logs.find(spdlog::level::warn, "illisible : version précédente reprise").size(), 1u);
}

TEST(AccountStoreLoad, AnAccountTakenBackFromTheBackupSurvivesTheNextStart) {
  StoreFixture f;
  write_file(f.file(), "{ damaged");
  write_file(jsonfile::json_backup_path(f.file()),
             R"({"version": 1, "account": {"open_id": "old", "linked_at_ms": 7}})");
  ASSERT_TRUE(f.load().store->account());
  ASSERT_TRUE(fs::exists(f.file())) << "written back at once";
  auto again = f.load();
  ASSERT_TRUE(again.store->account());
  EXPECT_EQ(again.store->account()->open_id, "old");
  EXPECT_FALSE(again.notice);
}

TEST(AccountStore, SaveWritesTheFileAndAFailedSaveKeepsTheAccountInMemory) {
  StoreFixture f;
  auto store = f.load().store;
  TiktokAccount first{"first", std::nullopt, "Ann", "ann", std::nullopt, std::nullopt, 1};
  ASSERT_TRUE(store->save_account(first));
  EXPECT_EQ(store->account(), first);
  EXPECT_EQ(read_file(f.file()), json::to_pretty(parse(R"({"version": 1, "account": {"open_id": "first",
    "union_id": null, "display_name": "Ann", "username": "ann", "avatar": null, "stats": null,
    "linked_at_ms": 1}})")));
  EXPECT_EQ(f.load().store->account(), first) << "read back as written";

  // A folder in the file's place makes the write fail.
  fs::remove(f.file());
  fs::create_directories(f.file() / "x");
  TiktokAccount second = first;
  second.open_id = "second";
  auto failed = store->save_account(second);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Compte TikTok non enregistré : ")) << failed.error();
  EXPECT_EQ(store->account(), first);
}

TEST(AccountStore, PendingLoginIsTakenOnlyWithItsOwnKeyAndExpires) {
  StoreFixture f;
  auto store = f.load().store;
  EXPECT_EQ(store->begin_poll(std::chrono::seconds(600)).kind, PollStart::Kind::idle);
  store->set_pending_login("key-1");
  EXPECT_TRUE(store->is_pending_login("key-1"));
  EXPECT_FALSE(store->is_pending_login("key-"));
  EXPECT_FALSE(store->take_pending_login("key-2"));
  EXPECT_TRUE(store->is_pending_login("key-1")) << "a different key changes nothing";

  *f.mono += std::chrono::seconds(599);
  auto young = store->begin_poll(std::chrono::seconds(600));
  EXPECT_EQ(young.kind, PollStart::Kind::pending);
  EXPECT_EQ(young.key, "key-1");
  *f.mono += std::chrono::seconds(1);
  EXPECT_EQ(store->begin_poll(std::chrono::seconds(600)).kind, PollStart::Kind::expired);
  EXPECT_EQ(store->begin_poll(std::chrono::seconds(600)).kind, PollStart::Kind::idle);

  store->set_pending_login("key-3");
  EXPECT_TRUE(store->take_pending_login("key-3"));
  EXPECT_FALSE(store->take_pending_login("key-3"));
  store->set_pending_login("key-4");
  store->clear_pending_login();
  EXPECT_FALSE(store->is_pending_login("key-4"));
}

TEST(AccountStore, RemovingTheAccountDeletesTheFileItsBackupAndSetAsideCopiesOnly) {
  StoreFixture f;
  auto store = f.load().store;
  EXPECT_TRUE(store->remove_account_files()) << "nothing to delete is fine";

  for (const char* name : {"tiktok-account.json", "tiktok-account.json.bak", "tiktok-account.json.bak-1700000000",
                           "tiktok-account.json.bak-2", "tiktok-account.json.tmp.keep", "tiktok-account.json.bakx",
                           "settings.json", "settings.json.bak-1"}) {
    write_file(f.dir / name, "{}");
  }
  ASSERT_TRUE(store->remove_account_files());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(f.dir.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"settings.json", "settings.json.bak-1", "tiktok-account.json.bakx",
                                            "tiktok-account.json.tmp.keep"}));
}

TEST(AccountStore, RemovalStopsAtTheFirstFailure) {
  StoreFixture f;
  auto store = f.load().store;
  write_file(f.file(), "{}");
  // A non-empty folder under the backup's name cannot be removed.
  fs::create_directories(jsonfile::json_backup_path(f.file()) / "inside");
  write_file(f.dir / "tiktok-account.json.bak-5", "{}");
  auto removed = store->remove_account_files();
  ASSERT_FALSE(removed);
  EXPECT_FALSE(removed.error().empty());
  EXPECT_FALSE(fs::exists(f.file())) << "the file before the failure went";
  EXPECT_TRUE(fs::exists(f.dir / "tiktok-account.json.bak-5")) << "files after it stay";
}

TEST(LoginPageOpener, OnlyTheExactLoginPageReachesTheBrowser) {
  const std::string code(64, 'a');
  const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string good = std::string(kBase) + "login?s=" + hex;
  struct Case {
    std::string address;
    bool opened;
  };
  std::string upper = good;
  upper.back() = 'F';
  const Case cases[] = {
      {good, true},
      {std::string(kBase) + "login?s=" + code, true},
      {std::string(kBase) + "login?s=" + hex.substr(1), false},
      {std::string(kBase) + "login?s=" + hex + "0", false},
      {upper, false},
      {"https://other.example/tiktok/login?s=" + hex, false},
      {"http://comptes.example/tiktok/login?s=" + hex, false},
      {std::string(kBase) + "login?s=" + hex.substr(0, 60) + "&x=1", false},
      {std::string(kBase) + "login?t=" + hex, false},
      {std::string(kBase) + "logon?s=" + hex, false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::vector<std::string> launched;
    BrowserLoginPageOpener opener(std::string(kBase), [&](const std::string& address) -> std::expected<void, int> {
      launched.push_back(address);
      return {};
    });
    auto opened = opener.open_login_page(c.address);
    EXPECT_EQ(opened.has_value(), c.opened);
    if (c.opened) {
      EXPECT_EQ(launched, std::vector<std::string>{c.address});
    } else {
      EXPECT_EQ(opened.error(), "adresse de connexion refusée");
      EXPECT_TRUE(launched.empty());
    }
  }

  BrowserLoginPageOpener failing(std::string(kBase),
                                 [](const std::string&) -> std::expected<void, int> { return std::unexpected(2); });
  EXPECT_EQ(failing.open_login_page(good).error(), "Impossible d'ouvrir le navigateur (code 2).");
}

// The store contract of the linked account's file.
struct AccountStoreFile {
  using Store = AccountStoreLoad;

  static fs::path file_name() { return std::string(kAccountFileName); }
  static std::string sample_text() {
    return R"({"version": 1, "account": {"open_id": "o", "username": "bob", "linked_at_ms": 5}})";
  }
  static Store load(const fs::path& folder) { return load_account_store(folder, AccountStoreParts{}); }
  static bool holds_defaults(const Store& store) { return !store.store->account(); }
  static bool holds_sample(const Store& store) {
    auto account = store.store->account();
    return account && account->open_id == "o" && account->username == "bob";
  }
  static void change_and_save(Store& store) {
    TiktokAccount account;
    account.open_id = "other";
    account.linked_at_ms = 7;
    (void)store.store->save_account(account);
  }
};

}  // namespace
}  // namespace trovalen

TROVALEN_STORE_FILE_CONTRACT(TiktokAccount, trovalen::AccountStoreFile);
