#include "gifts/gift_commands.h"

#include "async/runtime.h"
#include "base/json.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "gifts/gift_setup.h"
#include "gifts/internal/scripted_sources_test.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

namespace trovalen::gifts {
namespace {

using commands::CommandResult;
using commands::Json;
using internal::ScriptedListFetcher;
using internal::wait_until;

struct CommandsFixture : ::testing::Test {
  async::Runtime runtime;
  testing::TempDir dir;
  RecordingUiEvents ui;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  std::shared_ptr<ScriptedListFetcher> list = std::make_shared<ScriptedListFetcher>(std::vector<GiftListAnswer>{});
  std::shared_ptr<GiftCatalogue> catalogue;
  std::shared_ptr<SettingsStore> settings;

  CommandsFixture() {
    GiftCatalogueOptions options;
    options.blocking = runtime.blocking_pool();
    catalogue = load_gift_catalogue(
        std::nullopt, nullptr, list, [this](const GiftsUpdated& u) { emit_gifts_updated(ui, u); }, options);
    catalogue->on_progress.set(
        [this](std::uint64_t done, std::uint64_t total) { emit_gifts_progress(ui, done, total); });
    settings = load_app_settings(dir.path(), nullptr).store;
    register_gift_commands(table, GiftCommandDeps{catalogue, settings});
    ctx->ui = &ui;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }
  ~CommandsFixture() override { runtime.stop_and_join(); }

  CommandResult call(std::string_view name, Json args = boost::json::object{}) {
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }
};

TEST_F(CommandsFixture, GetGiftsListsByPriceThenLowerCasedNameThenId) {
  catalogue->entries.with([](GiftEntries& e) {
    upsert_gift(e, SeenGift{.name = "rose", .id = 3, .diamonds = 1}, GiftSource::zeza);
    upsert_gift(e, SeenGift{.name = "ROSE", .id = 2, .diamonds = 1}, GiftSource::zeza);
    upsert_gift(e,
                SeenGift{.name = "Aile",
                         .image_url = "https://p16.tiktokcdn.com/a.png",
                         .id = 4,
                         .effect_id = 12,
                         .diamonds = 1,
                         .audio = true},
                GiftSource::cache);
    upsert_gift(e, SeenGift{.name = "Gratuit", .id = 1, .diamonds = 0}, GiftSource::zeza);
    e.at(2).image = "data:image/png;base64,AAAA";
  });
  auto reply = call("get_gifts");
  ASSERT_TRUE(reply) << reply.error();
  const auto& list = reply->as_array();
  std::vector<std::int64_t> ids;
  for (const auto& item : list) ids.push_back(item.at("id").to_number<std::int64_t>());
  // 1 (free), then the 1-diamond gifts: Aile, Ailes d'ange, then ROSE/rose/Rose by id.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 4, 15578, 2, 3, 5655, 6369, 9072, 9101}));
  EXPECT_EQ(
      json::to_compact(list[1]),
      R"({"id":4,"name":"Aile","diamonds":1,"image":null,"streakable":false,"source":"cache","effect_id":12,"audio":true})")
      << "never an address, only the picture itself";
  EXPECT_EQ(list[3].at("image"), "data:image/png;base64,AAAA");
}

TEST_F(CommandsFixture, GetGiftsKeepsIdsAboveTheSignedRangeUnchanged) {
  constexpr std::uint64_t kLarge = 18'446'744'073'709'551'000ULL;  // above 2^63
  catalogue->entries.with([](GiftEntries& e) {
    upsert_gift(e, SeenGift{.name = "Grand", .id = kLarge, .effect_id = kLarge - 1, .diamonds = 1}, GiftSource::zeza);
  });
  auto reply = call("get_gifts");
  ASSERT_TRUE(reply) << reply.error();
  bool found = false;
  for (const auto& item : reply->as_array()) {
    if (item.at("name") != "Grand") continue;
    found = true;
    EXPECT_EQ(item.at("id"), boost::json::value(kLarge)) << "not narrowed to a negative number";
    EXPECT_EQ(item.at("effect_id"), boost::json::value(kLarge - 1));
  }
  EXPECT_TRUE(found);
}

TEST_F(CommandsFixture, StatusCountsPicturesAndAddressesAndShowsARunningRefresh) {
  catalogue->entries.with([](GiftEntries& e) {
    e.at(5655).image_url = "https://p16.tiktokcdn.com/r.png";
    e.at(6369).image = "data:image/png;base64,";
  });
  catalogue->updated_at_ms.replace(1234);
  auto status = call("get_gifts_status");
  ASSERT_TRUE(status);
  EXPECT_EQ(json::to_compact(*status),
            R"({"count":5,"images_cached":1,"images_total":2,"updated_at_ms":1234,"updating":false})");

  catalogue->updated_at_ms.replace(std::nullopt);
  auto held = catalogue->refresh_guard.try_acquire();
  EXPECT_EQ(json::to_compact(*call("get_gifts_status")),
            R"({"count":5,"images_cached":1,"images_total":2,"updated_at_ms":null,"updating":true})");
}

TEST_F(CommandsFixture, RefreshResolvesTheUserNameAndRunsOnceAtATime) {
  list->gate.emplace(10);
  struct Case {
    Json args;
    std::optional<std::string> setting;
    std::optional<std::string> fetched_for;
  };
  const Case cases[] = {
      {boost::json::object{{"username", "  @streamer "}}, std::nullopt, "streamer"},
      {boost::json::object{{"username", "@@double"}}, std::nullopt, "@double"},
      {boost::json::object{{"username", " @ "}}, " @réglage ", "réglage"},
      {boost::json::object{{"username", nullptr}}, "réglage", "réglage"},
      {boost::json::object{}, std::nullopt, std::nullopt},
  };
  std::size_t runs = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(settings->update([&](AppSettings& s) { s.tiktok_username = c.setting; }));
    auto started = call("refresh_gifts", c.args);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(json::to_compact(*started), R"({"started":true,"message":"Rafraîchissement des cadeaux lancé."})");
    ++runs;
    ASSERT_TRUE(wait_until([&] { return list->calls() == runs; }));
    EXPECT_EQ(list->users().back(), c.fetched_for);

    auto second = call("refresh_gifts");
    EXPECT_EQ(json::to_compact(*second),
              R"({"started":false,"message":"Rafraîchissement des cadeaux déjà en cours."})");
    EXPECT_EQ(call("get_gifts_status")->at("updating"), true);

    ASSERT_EQ(list->gate->try_send(1), async::SendResult::Ok);
    ASSERT_TRUE(wait_until([&] { return ui.named("gifts_updated").size() == runs; }));
    ASSERT_TRUE(wait_until([&] { return catalogue->refresh_guard.available() == 1; }));
  }
  auto sent = ui.named("gifts_updated");
  EXPECT_EQ(
      json::to_compact(sent.back().payload),
      R"({"reason":"refresh","ok":true,"message":"Liste TikTok non disponible : les cadeaux sont appris pendant vos lives.","count":5,"partial":false,"new_gifts":0})");

  auto wrong = call("refresh_gifts", boost::json::object{{"username", 5}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(list->calls(), runs) << "a wrong argument is refused before anything runs";
}

TEST(GiftSetup, OfflineTheCatalogueLoadsFromTheRoamingFolderAndStartsNoTask) {
  async::Runtime runtime;
  testing::TempDir dir;
  RecordingUiEvents ui;
  testing::write_file(
      dir / "Roaming" / "TrovalenZeza" / "gifts" / "gifts.json",
      R"({"version":1,"updated_at_ms":5,"gifts":[{"id":77,"name":"Gardé","diamonds":3,"confirmed":true}]})");
  GiftSetup setup;
  setup.roaming_folder = dir / "Roaming";
  setup.runtime = &runtime;
  setup.ui = &ui;
  auto catalogue = setup_gift_catalogue(setup);
  EXPECT_EQ(catalogue->folder, dir / "Roaming" / "TrovalenZeza" / "gifts");
  EXPECT_EQ(catalogue->entries.snapshot().at(77).source, GiftSource::cache);
  EXPECT_TRUE(catalogue->wake_rx.snapshot().has_value()) << "no learning task took the channel";
  catalogue->on_progress.call(1, 2);
  ASSERT_EQ(ui.named("gifts_progress").size(), 1u);
  EXPECT_EQ(json::to_compact(ui.named("gifts_progress")[0].payload), R"({"done":1,"total":2})");
}

TEST(GiftEvents, ProgressPayloadKeepsItsKeyOrder) {
  EXPECT_EQ(json::to_compact(gifts_progress_payload(3, 250)), R"({"done":3,"total":250})");
  EXPECT_EQ(json::to_compact(gifts_updated_payload(GiftsUpdated{"m", 2, 1, GiftReason::zeza, false, true})),
            R"({"reason":"zeza","ok":false,"message":"m","count":2,"partial":true,"new_gifts":1})");
}

}  // namespace
}  // namespace trovalen::gifts
