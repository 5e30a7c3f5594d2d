#include "overlay_store/jar_state.h"

#include "base/json.h"
#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

JarState jar_with_coins(std::size_t count) {
  JarState jar;
  for (std::size_t i = 0; i < count; ++i) {
    jar.next += 1;
    jar.coins.push_back({jar.next, 1});
  }
  return jar;
}

std::vector<std::uint64_t> serials(const JarState& jar) {
  std::vector<std::uint64_t> found;
  for (const auto& coin : jar.coins) found.push_back(coin.s);
  return found;
}

TEST(JarsFileReading, TakesObjectsOrFieldArraysAndRefusesTheWholeFileForAnyFault) {
  const std::pair<const char*, bool> cases[] = {
      {"{}", true},
      {"[]", true},
      {R"([{"a": [[[1, 2]], 1]}])", true},
      {R"({"jars": {"a": {}}})", true},
      {"\xEF\xBB\xBF{}", true},
      {R"({"jars": {"a": {"coins": [{"s": 1, "g": 2, "x": 3}], "what": null}}, "v": 1})", true},
      {R"({"jars": {"a": {"next": 1}, "a": {"next": 2}}})", true},
      {R"({"jars": {"a": {"coins": [{"s": 1}]}}})", false},
      {R"({"jars": {"a": {"coins": [[1]]}}})", false},
      {R"({"jars": {"a": {"coins": [[1, 2, 3]]}}})", false},
      {R"({"jars": {"a": {"fills": 4294967296}}})", false},
      {R"({"jars": {"a": {"empty_seq": 4294967296}}})", false},
      {R"({"jars": {"a": {"next": 1.0}}})", false},
      {R"({"jars": {"a": {"next": -1}}})", false},
      {R"({"jars": {"a": [[], 0, 0, 0, 0, 0, 0]}})", false},
      {R"({"jars": {}, "jars": {}})", false},
      {R"({"jars": {"a": {"next": 1, "next": 2}}})", false},
      {R"({"jars": {"a": {"coins": [{"s": 1, "s": 2, "g": 3}]}}})", false},
      {R"({"jars": []})", false},
      {R"({"jars": {}} x)", false},
      {R"("jars")", false},
  };
  for (const auto& [text, readable] : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_jars_file(text);
    EXPECT_EQ(parsed.has_value(), readable) << (parsed ? "" : parsed.error());
  }

  auto positional = parse_jars_file(R"([{"a": [[[4, 9]], 4, 10]}])");
  ASSERT_TRUE(positional);
  JarState expected;
  expected.coins = {{4, 9}};
  expected.next = 4;
  expected.total_diamonds = 10;
  EXPECT_EQ(*positional->jars.find("a"), expected);

  auto repeated = parse_jars_file(R"({"jars": {"a": {"next": 1}, "a": {"next": 2}}})");
  EXPECT_EQ(repeated->jars.find("a")->next, 2u) << "a repeated overlay id takes its later value";
}

TEST(JarCoins, FollowTheJarsModeCapacityAndLimit) {
  struct Case {
    const char* name;
    JarState jar;
    std::uint32_t capacity;
    JarWhenFull when_full;
    std::uint64_t coins;
    std::vector<std::uint64_t> serials;
    std::uint32_t fills;
    std::uint32_t empty_seq;
  };
  const Case cases[] = {
      {"empty mode, full jar", jar_with_coins(3), 3, JarWhenFull::empty, 2, {4, 5}, 1, 1},
      {"keep mode, full jar", jar_with_coins(3), 3, JarWhenFull::keep, 2, {1, 2, 3}, 0, 0},
      {"keep mode, room for one", jar_with_coins(2), 3, JarWhenFull::keep, 5, {1, 2, 3}, 0, 0},
      {"keep mode over capacity keeps its length", jar_with_coins(4), 2, JarWhenFull::keep, 1, {1, 2, 3, 4}, 0, 0},
      {"capacity 0, keep mode", JarState{}, 0, JarWhenFull::keep, 3, {}, 0, 0},
      {"capacity 0, empty mode", JarState{}, 0, JarWhenFull::empty, 3, {3}, 3, 3},
      {"no coin counts as one", JarState{}, 5, JarWhenFull::empty, 0, {1}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JarState jar = c.jar;
    add_gift_coins(jar, c.capacity, c.when_full, {.gift_id = 7, .coins = c.coins, .count = 0, .diamonds = 5});
    EXPECT_EQ(serials(jar), c.serials);
    EXPECT_EQ(jar.fills, c.fills);
    EXPECT_EQ(jar.empty_seq, c.empty_seq);
    EXPECT_EQ(jar.total_gifts, 1u) << "a count of 0 counts as one gift";
    EXPECT_EQ(jar.total_diamonds, 5u);
  }

  JarState big = jar_with_coins(499);
  add_gift_coins(big, 2000, JarWhenFull::keep, {.gift_id = 7, .coins = 10, .count = 2, .diamonds = 10});
  ASSERT_EQ(big.coins.size(), kMaxJarCoins);
  EXPECT_EQ(big.coins.front().s, 10u) << "the oldest 9 dropped";
  EXPECT_EQ(big.coins.back(), (JarCoin{509, 7}));

  JarState saturated;
  saturated.total_diamonds = std::numeric_limits<std::uint64_t>::max() - 1;
  saturated.fills = std::numeric_limits<std::uint32_t>::max();
  saturated.coins = {{1, 1}};
  saturated.next = 1;
  add_gift_coins(saturated, 1, JarWhenFull::empty, {.gift_id = 7, .coins = 1, .count = 1, .diamonds = 10});
  EXPECT_EQ(saturated.total_diamonds, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(saturated.fills, std::numeric_limits<std::uint32_t>::max());
}

TEST(JarEmptying, ClearsCoinsAndTotalsButNeverReusesSerials) {
  JarState fresh;
  empty_jar(fresh);
  JarState expected_fresh;
  expected_fresh.empty_seq = 1;
  EXPECT_EQ(fresh, expected_fresh);

  JarState used = jar_with_coins(3);
  used.total_gifts = 3;
  used.total_diamonds = 30;
  used.fills = 2;
  used.empty_seq = std::numeric_limits<std::uint32_t>::max();
  empty_jar(used);
  EXPECT_TRUE(used.coins.empty());
  EXPECT_EQ(used.next, 3u);
  EXPECT_EQ(used.empty_seq, 0u) << "wraps";
  EXPECT_EQ(used.total_gifts + used.total_diamonds + used.fills, 0u);
  add_gift_coins(used, 10, JarWhenFull::empty, {.gift_id = 1, .coins = 1, .count = 1, .diamonds = 1});
  EXPECT_EQ(serials(used), std::vector<std::uint64_t>{4});
}

class JarsFileStore : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path path() const { return dir.path() / kJarsFileName; }
};

TEST_F(JarsFileStore, IsWrittenOnlyWhenChangedWithFieldsInOrderAndJarsInTheirOwnOrder) {
  auto loaded = load_jars(dir.path());
  ASSERT_TRUE(save_jars_file(*loaded.store));
  EXPECT_FALSE(fs::exists(path()));

  loaded.store->change([](JarStates&) {});
  ASSERT_TRUE(save_jars_file(*loaded.store));
  EXPECT_EQ(read_file(path()), "{\n  \"jars\": {}\n}");

  loaded.store->change([](JarStates& jars) {
    add_gift_coins(jars["zz"], 5, JarWhenFull::empty, {.gift_id = 5655, .coins = 1, .count = 1, .diamonds = 1});
    empty_jar(jars["aa"]);
  });
  ASSERT_TRUE(save_jars_file(*loaded.store));
  EXPECT_EQ(read_file(path()), R"({
  "jars": {
    "zz": {
      "coins": [
        {
          "s": 1,
          "g": 5655
        }
      ],
      "next": 1,
      "total_diamonds": 1,
      "total_gifts": 1,
      "fills": 0,
      "empty_seq": 0
    },
    "aa": {
      "coins": [],
      "next": 0,
      "total_diamonds": 0,
      "total_gifts": 0,
      "fills": 0,
      "empty_seq": 1
    }
  }
})");
  auto again = load_jars(dir.path());
  EXPECT_EQ(again.store->read([](const JarStates& jars) { return jars; }),
            loaded.store->read([](const JarStates& jars) { return jars; }));
}

struct JarsStoreFile {
  using Store = LoadedStateFile<JarsStore>;
  static fs::path file_name() { return std::string(kJarsFileName); }
  static std::string sample_text() { return R"({"jars": {"j": {"coins": [{"s": 1, "g": 2}], "next": 1}}})"; }
  static Store load(const fs::path& folder) { return load_jars(folder); }
  static bool holds_defaults(const Store& store) {
    return store.store->read([](const JarStates& jars) { return jars.empty(); });
  }
  static bool holds_sample(const Store& store) {
    return store.store->read(
        [](const JarStates& jars) { return jars.size() == 1 && jars.find("j") && jars.find("j")->next == 1; });
  }
  static void change_and_save(Store& store) {
    store.store->change([](JarStates& jars) { empty_jar(jars["other"]); });
    (void)save_jars_file(*store.store);
  }
};

struct JarsStoreFileWithByteOrderMark : JarsStoreFile {
  static std::string sample_text() { return "\xEF\xBB\xBF" + JarsStoreFile::sample_text(); }
};

}  // namespace
}  // namespace trovalen::overlay_store

TROVALEN_STORE_FILE_CONTRACT(Jars, trovalen::overlay_store::JarsStoreFile);
TROVALEN_STORE_FILE_CONTRACT(JarsWithByteOrderMark, trovalen::overlay_store::JarsStoreFileWithByteOrderMark);
