// The effect list cache over a scripted effect source: freshness at the 7-day edge and from the
// future, one sorted call for the missing ids, known-without-animation entries, a failing source
// leaving everything as it was, refreshes that overlap (one request; an interactive one passing a
// bulk refresh that holds the lock), the file's form, and the store-file contract.
#include "gift_fx/effect_cache.h"

#include "async/runtime.h"
#include "base/store_contract_test.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace trovalen::gift_fx {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

EffectAsset asset_of(std::uint64_t id) {
  return {.id = id,
          .md5 = std::nullopt,
          .url = "https://p16-webcast.tiktokcdn.com/" + std::to_string(id) + ".zip",
          .size = 10};
}

// Answers with an asset for every asked id in `known`; a call can be held until the test opens it.
class ScriptedSource final : public EffectSource {
 public:
  std::set<std::uint64_t> known;
  std::optional<std::string> failure;
  mutable std::mutex mutex;
  mutable std::vector<std::vector<std::uint64_t>> calls;
  std::atomic<bool> hold{false};
  mutable std::atomic<int> held{0};
  std::shared_ptr<asio::steady_timer> gate;

  asio::awaitable<std::expected<std::vector<EffectAsset>, std::string>> fetch_effects(
      std::vector<std::uint64_t> ids) const override {
    {
      std::lock_guard lock(mutex);
      calls.push_back(ids);
    }
    if (hold.load() && gate) {
      ++held;
      boost::system::error_code ignored;
      co_await gate->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    if (failure) co_return std::unexpected(*failure);
    std::vector<EffectAsset> out;
    for (auto id : ids) {
      if (known.contains(id)) out.push_back(asset_of(id));
    }
    out.push_back(asset_of(999'999));  // not asked for: dropped
    co_return out;
  }
  std::size_t call_count() const {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

struct CacheFixture {
  trovalen::testing::TempDir dir;
  async::Runtime runtime;
  std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
  std::atomic<std::int64_t> now{1'000'000'000'000};
  std::shared_ptr<EffectCache> cache = make();

  std::shared_ptr<EffectCache> make() {
    return std::make_shared<EffectCache>(dir / "effects.json", source, runtime.blocking_pool(),
                                         [this] { return now.load(); });
  }
  std::expected<void, std::string> refresh(std::vector<std::uint64_t> ids, RefreshKind kind = RefreshKind::background) {
    return runtime.run_blocking(cache->refresh(std::move(ids), kind));
  }
  ~CacheFixture() { runtime.stop_and_join(); }
};

TEST(EffectListCache, MissingIdsGoInOneSortedCallAndUnknownOnesAreKnownWithoutAnimation) {
  CacheFixture f;
  f.source->known = {3};
  ASSERT_TRUE(f.refresh({5, 5, 3, 0}));
  ASSERT_EQ(f.source->calls, (std::vector<std::vector<std::uint64_t>>{{3, 5}}));
  EXPECT_EQ(std::get<EffectAsset>(f.cache->cached_effect(3)), asset_of(3));
  EXPECT_TRUE(std::holds_alternative<NoAnimation>(f.cache->cached_effect(5)));
  EXPECT_TRUE(std::holds_alternative<NotCached>(f.cache->cached_effect(999'999)));
  EXPECT_EQ(trovalen::testing::read_file(f.dir / "effects.json"), R"({
  "effects": {
    "3": {
      "at_ms": 1000000000000,
      "asset": {
        "id": 3,
        "url": "https://p16-webcast.tiktokcdn.com/3.zip",
        "size": 10
      }
    },
    "5": {
      "at_ms": 1000000000000
    }
  }
})");
  // Fresh for 7 days: no request, no write.
  fs::remove(f.dir / "effects.json");
  f.now += kEffectFreshMs - 1;
  ASSERT_TRUE(f.refresh({3, 5}));
  EXPECT_EQ(f.source->call_count(), 1u);
  EXPECT_FALSE(fs::exists(f.dir / "effects.json"));
  f.now += 1;
  ASSERT_TRUE(f.refresh({5}));
  EXPECT_EQ(f.source->call_count(), 2u);
  // A restart reads the file back, entries of every age included.
  auto again = f.make();
  EXPECT_TRUE(std::holds_alternative<NoAnimation>(again->cached_effect(5, f.now)));
  EXPECT_TRUE(std::holds_alternative<NotCached>(again->cached_effect(5, f.now - 1000)));  // from the future
}

TEST(EffectListCache, AFailingSourceLeavesMapAndFileAsTheyWere) {
  CacheFixture f;
  f.source->failure = "HTTP 403";
  EXPECT_EQ(f.refresh({4}).error(), "HTTP 403");
  EXPECT_FALSE(fs::exists(f.dir / "effects.json"));
  EXPECT_TRUE(std::holds_alternative<NotCached>(f.cache->cached_effect(4)));
  f.source->failure.reset();
  ASSERT_TRUE(f.refresh({4}));
  EXPECT_EQ(f.source->call_count(), 2u);
}

TEST(EffectListCache, TheFileReadsByItsRules) {
  const struct {
    const char* text;
    bool readable;
  } cases[] = {
      {R"({})", true},
      {R"({"effects":{"9":{"at_ms":-5,"asset":null},"10":{"at_ms":1}}})", true},
      {R"({"effects":{"9":{"at_ms":1},"9":{"at_ms":2}}})", true},
      {R"({"effects":{"9":{"asset":null}}})", false},
      {R"({"effects":{"9":{"at_ms":1,"asset":{"id":9,"size":1}}}})", false},
      {R"({"effects":{"x":{"at_ms":1}}})", false},
      {R"({"effects":{"9":{"at_ms":1,"at_ms":2}}})", false},
      {R"({"effects":{},"effects":{}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_effect_list(c.text).has_value(), c.readable) << c.text;
  EXPECT_EQ(parse_effect_list(R"({"effects":{"9":{"at_ms":1},"9":{"at_ms":2}}})")->at(9).at_ms, 2);
  MetaMap map;
  map[10] = {.at_ms = 1, .asset = std::nullopt};
  map[9] = {.at_ms = 2, .asset = asset_of(9)};
  const auto text = effect_list_text(map);
  EXPECT_LT(text.find("\"9\""), text.find("\"10\""));
  EXPECT_EQ(*parse_effect_list(text), map);
}

TEST(EffectListCache, RefreshesThatOverlap) {
  CacheFixture f;
  f.source->known = {1, 2};
  f.source->gate = std::make_shared<asio::steady_timer>(f.runtime.executor(), asio::steady_timer::time_point::max());
  f.source->hold = true;
  std::atomic<int> done{0};
  for (int i = 0; i < 2; ++i) {
    asio::co_spawn(
        f.runtime.executor(),
        [&]() -> asio::awaitable<void> {
          std::vector<std::uint64_t> ids(1, 1);
          (void)co_await f.cache->refresh(std::move(ids));
          ++done;
        },
        asio::detached);
  }
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return f.source->held.load() == 1; }));
  // A play's one-id refresh does not queue behind the bulk refresh holding the lock.
  f.source->hold = false;
  ASSERT_TRUE(f.refresh({2}, RefreshKind::interactive));
  EXPECT_EQ(done.load(), 0);
  EXPECT_TRUE(std::holds_alternative<EffectAsset>(f.cache->cached_effect(2)));
  asio::post(f.runtime.executor(), [gate = f.source->gate] { gate->cancel(); });
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return done.load() == 2; }));
  // The second bulk refresh found the first one's entry: one request for id 1.
  EXPECT_EQ(f.source->calls, (std::vector<std::vector<std::uint64_t>>{{1}, {2}}));
  const auto reloaded = f.make();
  EXPECT_TRUE(std::holds_alternative<EffectAsset>(reloaded->cached_effect(1, f.now)));
  EXPECT_TRUE(std::holds_alternative<EffectAsset>(reloaded->cached_effect(2, f.now)));
}

namespace store_contract_test {

struct EffectListFile {
  struct Handle {
    std::shared_ptr<async::Runtime> runtime;
    std::shared_ptr<ScriptedSource> source;
    std::shared_ptr<EffectCache> cache;
    ~Handle() {
      if (runtime.use_count() == 1) runtime->stop_and_join();
    }
  };
  using Store = std::shared_ptr<Handle>;
  static fs::path file_name() { return "effects.json"; }
  static std::string sample_text() { return R"({"effects": {"9": {"at_ms": 5}}})"; }
  static Store load(const fs::path& folder) {
    auto handle = std::make_shared<Handle>();
    handle->runtime = std::make_shared<async::Runtime>();
    handle->source = std::make_shared<ScriptedSource>();
    handle->cache = std::make_shared<EffectCache>(folder / file_name(), handle->source,
                                                  handle->runtime->blocking_pool(), [] { return std::int64_t{10}; });
    return handle;
  }
  static bool holds_defaults(const Store& store) { return store->cache->entries().empty(); }
  static bool holds_sample(const Store& store) {
    const auto entries = store->cache->entries();
    return entries.size() == 1 && entries.contains(9) && entries.at(9).at_ms == 5;
  }
  static void change_and_save(Store& store) { (void)store->runtime->run_blocking(store->cache->refresh({77})); }
};

}  // namespace store_contract_test
}  // namespace
}  // namespace trovalen::gift_fx

TROVALEN_STORE_FILE_CONTRACT(EffectList, trovalen::gift_fx::store_contract_test::EffectListFile);
