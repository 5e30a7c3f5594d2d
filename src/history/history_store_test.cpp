#include "history/history_store.h"

#include "base/clock.h"
#include "base/store_contract_test.h"
#include "fakes/log_capture.h"
#include "fakes/zeza_test_data.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::history::history_store_test {
namespace {

namespace fs = std::filesystem;
using K = ZezaEventKind;
using trovalen::testing::read_file;
using trovalen::testing::write_file;

// Paris, 2024-05-01 at 20:00 local time.
constexpr std::int64_t kEight = 1714586400000;
constexpr std::int64_t kMinute = 60'000;

using trovalen::testing::gift;

ZezaEvent by(std::string id, ZezaEventKind kind) {
  return trovalen::testing::viewer_event(std::move(id), "Léa", std::move(kind));
}

const ActiveScene kSceneA{"Scène A", "a", "Minecraft"};
const ActiveScene kSceneB{"Scène B", "b", std::nullopt};

struct HistoryFixture : trovalen::testing::DataFolderFixture {
  HistoryFixture() : DataFolderFixture(kEight, *LocalZone::named("Europe/Paris")) {}
  fs::path lives() const { return dir / "history" / "lives"; }
  HistoryStore::Loaded load() { return HistoryStore::load(lives(), HistoryClock(clock, clock->zone())); }
  void at(std::int64_t ms) { clock->set(static_cast<std::uint64_t>(ms)); }
  static ZezaRecord newest(const HistoryStore& store) { return *store.lives_snapshot().front(); }
};

// The dashboard's index of the lives it received sits beside them: read as a live, it was set
// aside ("identifiant incohérent") and every live went out again.
TEST_F(HistoryFixture, TheDashboardsIndexBesideTheLivesIsNoLiveAndStaysInPlace) {
  fs::create_directories(lives());
  const std::string index = "{\n  \"sent\": {\n    \"1714586400000-0a1b2c3d\": 18446744073709551615\n  }\n}";
  ASSERT_TRUE(files::write_file(lives() / "cockpit-uploaded.json", index));
  HistoryStore::Loaded loaded = load();
  EXPECT_TRUE(loaded.warnings.empty());
  EXPECT_TRUE(loaded.store->lives_snapshot().empty());
  EXPECT_EQ(*files::read_file(lives() / "cockpit-uploaded.json"), index);
  EXPECT_EQ(std::distance(fs::directory_iterator(lives()), fs::directory_iterator()), 1);
}

TEST_F(HistoryFixture, EventsFillTheLiveInProgressItsScenesDaysDonorsAndMinutes) {
  auto store = load().store;
  store->record_zeza_event(by("1", K::Like{5, 0}), kSceneA);
  EXPECT_TRUE(store->lives_snapshot().empty()) << "no live in progress: nothing is recorded";
  store->start_zeza("@Streamer ");
  store->record_zeza_event(by("1", gift(3, 5, true, false)), kSceneA);  // mid-streak: nothing
  store->record_zeza_event(by("1", gift(0, 5, true, true)), kSceneA);   // its end, count 0 counts once
  at(kEight + 59'999);
  store->record_zeza_event(by("2", gift(2, 10)), kSceneB);
  ZezaEvent nameless = by("2", gift(1, 1));
  nameless.user->nick = "";
  store->record_zeza_event(nameless, kSceneB);
  ZezaEvent anonymous = by("", gift(9, 100));
  anonymous.user.reset();
  store->record_zeza_event(anonymous, kSceneB);
  at(kEight + kMinute);
  store->record_zeza_event(by("3", K::Like{7, 70}), kSceneA);
  store->record_zeza_event(by("3", K::Follow{}), kSceneA);
  at(kEight + 3 * kMinute);
  store->record_zeza_event(by("4", K::Share{}), kSceneA);
  store->record_zeza_event(by("4", K::Chat{"salut"}), kSceneA);
  store->record_zeza_event(by("4", K::Join{}), kSceneA);
  store->record_zeza_event(by("4", K::ViewerTotal{500}), kSceneA);
  store->record_zeza_event(by("4", K::ViewerTotal{300}), kSceneA);
  store->record_zeza_event(by("4", K::ViewerTotal{0}), kSceneA);

  const ZezaRecord live = newest(*store);
  EXPECT_EQ(live.username, "@Streamer ");
  EXPECT_EQ(live.id.substr(0, live.id.find('-')), std::to_string(kEight));
  EXPECT_EQ(live.id.size(), std::to_string(kEight).size() + 9);
  EXPECT_EQ(live.totals, (Totals{5 + 20 + 1, 7, 1, 1 + 2 + 1, 0, 0}));
  ASSERT_EQ(live.scenes.size(), 2u);
  EXPECT_EQ(live.scenes[0].scene_name, "Scène A");
  EXPECT_EQ(live.scenes[0].game, "Minecraft");
  EXPECT_EQ(live.scenes[0].totals.likes, 7u);
  EXPECT_EQ(live.scenes[1].totals.diamonds, 21u);
  EXPECT_EQ(live.days.at("2024-05-01").diamonds, 26u);
  EXPECT_EQ(live.donors.at("2").nick, "Léa") << "an empty nick keeps the one before";
  EXPECT_EQ(live.donors.at("2").gifts, 3u);
  ASSERT_EQ(live.timeline.size(), 3u) << "59,999 ms apart share a minute; quiet minutes have none";
  EXPECT_EQ(live.timeline[0].at_ms, kEight);
  EXPECT_EQ(live.timeline[0].diamonds, 26u);
  EXPECT_EQ(live.timeline[1].likes, 7u);
  EXPECT_EQ(live.timeline[2].shares + live.timeline[2].comments + live.timeline[2].joins, 3u);
  EXPECT_EQ(live.views, 500u) << "the highest total, 0 ignored";
  EXPECT_EQ(live.seen_viewers, 4u);
  EXPECT_EQ(live.last_ms, kEight + 3 * kMinute) << "viewer totals move it, shares, chats and arrivals do not";
}

// The saver sleeps once it hears the history has nothing to write; the first change after that
// wakes it, once, and connected time keeps it coming while it runs.
TEST_F(HistoryFixture, TheFirstChangeAfterTheSaverHeardNothingWakesItOnce) {
  auto store = load().store;
  int wakes = 0;
  store->saver_wake.hook.set([&] { ++wakes; });
  EXPECT_FALSE(store->has_pending());
  store->start_zeza("lea");
  EXPECT_EQ(wakes, 1);
  EXPECT_FALSE(store->has_pending()) << "an empty new live has nothing to write yet";
  store->resume_booking(no_active_scene());
  EXPECT_EQ(wakes, 2);
  store->record_zeza_event(trovalen::testing::viewer_event("1", "Léa", ZezaEventKind::Like{3, 0}), no_active_scene());
  EXPECT_EQ(wakes, 2);
  EXPECT_TRUE(store->has_pending()) << "connected time runs";
  store->finish_zeza_now();
  ASSERT_TRUE(store->save_zeza_history());
  EXPECT_FALSE(store->has_pending()) << "the finished live written";

  const std::string id = store->lives_snapshot().front()->id;
  const auto seen = [](ZezaRecord& live) {
    live.seen_viewers = 4;
    return true;
  };
  ASSERT_EQ(store->edit_zeza(id, seen), HistoryStore::Edit::booked);
  EXPECT_EQ(wakes, 3);
  EXPECT_TRUE(store->has_pending());
  ASSERT_TRUE(store->save_zeza_history());
  EXPECT_FALSE(store->has_pending());
}

TEST_F(HistoryFixture, ViewerCountsWeighTheAudienceAndTheLimitsHold) {
  auto store = load().store;
  store->start_zeza("alice");
  store->record_zeza_event(by("1", K::RoomStats{100}), kSceneA);
  at(kEight + 90'000);
  store->record_zeza_event(by("1", K::RoomStats{200}), kSceneA);
  ZezaRecord live = newest(*store);
  EXPECT_EQ(live.viewers_ms, 60'000u) << "a count covers at most a minute";
  EXPECT_EQ(live.viewers_ms_sum, 6'000'000u);
  EXPECT_EQ(live.timeline.back().viewers, 200u);
  EXPECT_EQ(live.totals.peak_viewers, 200u);
  store->pause_booking();
  at(kEight + 200'000);
  store->record_zeza_event(by("1", K::RoomStats{50}), kSceneA);
  EXPECT_EQ(newest(*store).viewers_ms, 60'000u) << "the time of a pause is not counted";

  store->start_zeza("bob");
  for (int m = 0; m < 1445; ++m) {
    at(kEight + m * kMinute);
    store->record_zeza_event(by(fmt::format("v{}", m), K::Like{1, 0}), kSceneA);
  }
  live = newest(*store);
  ASSERT_EQ(live.timeline.size(), kMaxTimelineMinutes);
  EXPECT_EQ(live.timeline.back().at_ms, kEight + 1439 * kMinute);
  EXPECT_EQ(live.timeline.back().likes, 6u) << "the last minute keeps counting";
  for (std::size_t i = 0; i < kSeenLimit; ++i) store->record_zeza_event(by(fmt::format("w{}", i), K::Join{}), kSceneA);
  EXPECT_EQ(newest(*store).seen_viewers, kSeenLimit) << "new viewers are no longer counted once it is full";
}

TEST_F(HistoryFixture, ConnectedTimeIsBookedWhileConnectedSplitBetweenScenesAndDays) {
  auto store = load().store;
  store->start_zeza("alice");
  at(kEight + 10 * kMinute);
  store->resume_booking(kSceneA);
  at(kEight + 30 * kMinute);
  store->set_active_scene(kSceneB);
  at(kEight + 40 * kMinute);
  store->pause_booking();  // reconnecting
  at(kEight + 50 * kMinute);
  store->resume_booking(kSceneB);  // connected again: nothing for the 10 minutes between
  const std::int64_t ten_to_midnight = 1714600200000;
  at(ten_to_midnight + 20 * kMinute);  // 00:10 the next day
  const ZezaRecord snap = newest(*store);
  EXPECT_EQ(snap.totals.connected_ms,
            static_cast<std::uint64_t>(30 * kMinute + (ten_to_midnight + 20 * kMinute - kEight - 50 * kMinute)));
  EXPECT_EQ(snap.scenes[0].totals.connected_ms, static_cast<std::uint64_t>(20 * kMinute));
  EXPECT_EQ(snap.days.at("2024-05-02").connected_ms, static_cast<std::uint64_t>(10 * kMinute)) << "split at midnight";
  EXPECT_EQ(snap.last_ms, ten_to_midnight + 20 * kMinute);
  EXPECT_FALSE(snap.ended_ms);

  store->finish_zeza_now();
  const ZezaRecord ended = newest(*store);
  EXPECT_EQ(ended.totals.connected_ms, snap.totals.connected_ms) << "the snapshot had booked up to its moment";
  EXPECT_EQ(ended.ended_ms, ten_to_midnight + 20 * kMinute);
  ASSERT_TRUE(store->save_zeza_history());
  EXPECT_TRUE(fs::exists(lives() / (ended.id + ".json")));

  // An empty live never written leaves nothing; one ended before its start ends at its start.
  store->start_zeza("alice");
  store->finish_zeza_now();
  EXPECT_EQ(store->lives_snapshot().size(), 1u);
  store->start_zeza("alice");
  store->record_zeza_event(by("1", K::Follow{}), kSceneA);
  at(kEight);
  store->finish_zeza_now();
  const ZezaRecord early = newest(*store);
  EXPECT_EQ(early.ended_ms, early.started_ms);
}

TEST_F(HistoryFixture, TheLiveInProgressIsWrittenAtMostEveryTenSecondsAndEditsAreQueued) {
  auto store = load().store;
  store->start_zeza("alice");
  ASSERT_TRUE(store->save_zeza_history());
  EXPECT_FALSE(fs::exists(lives())) << "an unchanged new live is not written";
  store->record_zeza_event(by("1", K::Follow{}), kSceneA);
  ASSERT_TRUE(store->save_zeza_history());
  const std::string id = newest(*store).id;
  const fs::path file = lives() / (id + ".json");
  ASSERT_TRUE(fs::exists(file));
  store->record_zeza_event(by("1", K::Follow{}), kSceneA);
  at(kEight + 9999);
  ASSERT_TRUE(store->save_zeza_history());
  EXPECT_EQ(parse_zeza_record(read_file(file))->totals.follows, 1u) << "9,999 ms later: not yet";
  at(kEight + 10'000);
  ASSERT_TRUE(store->save_zeza_history());
  EXPECT_EQ(parse_zeza_record(read_file(file))->totals.follows, 2u);
  store->record_zeza_event(by("1", K::Follow{}), kSceneA);
  at(kEight + 5000);  // the clock went back
  ASSERT_TRUE(store->save_zeza_history());
  EXPECT_EQ(parse_zeza_record(read_file(file))->totals.follows, 3u);
  EXPECT_FALSE(parse_zeza_record(read_file(file))->ended_ms) << "in progress";

  store->finish_zeza_now();
  ASSERT_TRUE(store->save_zeza_history());
  EXPECT_TRUE(parse_zeza_record(read_file(file))->ended_ms);
  // An edit of a stored live queues it; the next save writes it.
  EXPECT_EQ(store->edit_zeza(id,
                             [](ZezaRecord& live) {
                               live.impressions = 1200;
                               return true;
                             }),
            HistoryStore::Edit::booked);
  EXPECT_EQ(store->edit_zeza(id,
                             [](ZezaRecord& live) {
                               live.impressions = 1;
                               return false;
                             }),
            HistoryStore::Edit::left);
  EXPECT_EQ(store->edit_zeza("nope", [](ZezaRecord&) { return true; }), HistoryStore::Edit::missing);
  EXPECT_EQ(newest(*store).impressions, 1200u);
  ASSERT_TRUE(store->save_zeza_history());
  EXPECT_EQ(parse_zeza_record(read_file(file))->impressions, 1200u);
}

TEST_F(HistoryFixture, LoadingClosesUnfinishedLivesSetsAsideOddFilesAndWritesBackWhatItTookBack) {
  fs::create_directories(lives());
  ZezaRecord unfinished;
  unfinished.id = "1000-aaaaaaaa";
  unfinished.started_ms = 1000;
  unfinished.last_ms = 900;  // before its start
  write_file(lives() / "1000-aaaaaaaa.json", write_zeza_record(unfinished));
  ZezaRecord saved;
  saved.id = "2000-bbbbbbbb";
  saved.started_ms = 2000;
  saved.ended_ms = 3000;
  saved.totals.likes = 4;
  write_file(lives() / "2000-bbbbbbbb.json", "{\"id\": ");
  write_file(lives() / "2000-bbbbbbbb.json.bak", write_zeza_record(saved));
  write_file(lives() / "empty.json", "{}");
  write_file(lives() / "3000-cccccccc.JSON", write_zeza_record(saved));
  write_file(lives() / ".json", write_zeza_record(saved));
  write_file(lives() / "4000-dddddddd.json", R"({"id": "4000-dddddddd", "id": "4000-dddddddd"})");
  trovalen::testing::LogCapture logs;
  auto loaded = load();
  const auto snapshot = loaded.store->lives_snapshot();
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot[0]->id, "2000-bbbbbbbb");
  EXPECT_EQ(snapshot[0]->totals.likes, 4u);
  EXPECT_EQ(snapshot[1]->ended_ms, 1000) << "closed at its last known instant";
  EXPECT_EQ(snapshot[1]->last_ms, 1000);
  EXPECT_EQ(parse_zeza_record(read_file(lives() / "1000-aaaaaaaa.json"))->ended_ms, 1000) << "rewritten at once";
  EXPECT_EQ(parse_zeza_record(read_file(lives() / "2000-bbbbbbbb.json"))->totals.likes, 4u)
      << "the live taken back has its own file again";
  EXPECT_EQ(logs.find(spdlog::level::info, "zeza 1000-aaaaaaaa non terminé : clos à son dernier instant connu").size(),
            1u);
  EXPECT_EQ(loaded.warnings.size(), 3u);
  EXPECT_TRUE(std::any_of(loaded.warnings.begin(), loaded.warnings.end(), [](const std::string& w) {
    return w.starts_with(
        "Le fichier empty.json a été ignoré : identifiant incohérent avec son nom. Il a été mis de côté");
  }));
  EXPECT_TRUE(std::any_of(loaded.warnings.begin(), loaded.warnings.end(), [](const std::string& w) {
    return w ==
           "Le fichier 2000-bbbbbbbb.json était illisible : sa version précédente a été reprise (le fichier abîmé "
           "est mis de côté).";
  }));
  EXPECT_TRUE(std::any_of(loaded.warnings.begin(), loaded.warnings.end(), [](const std::string& w) {
    return w.starts_with("Le fichier 4000-dddddddd.json était illisible");
  })) << "a key given twice";
  EXPECT_TRUE(fs::exists(lives() / "3000-cccccccc.JSON")) << "not a live: left alone";
}

TEST_F(HistoryFixture, SnapshotsListNewestFirstAndSeenViewersCanComeFromTheProfiles) {
  fs::create_directories(lives());
  // 20:00 to 21:00 (fixed UTC instants, so the case reads the same in any zone).
  const std::int64_t start = 72'000'000;
  for (const auto& [id, started] : {std::pair{"100-a", 100}, {"72000000-a", start}, {"72000000-b", start}}) {
    ZezaRecord live;
    live.id = id;
    live.started_ms = started;
    live.ended_ms = started + 3'600'000;
    write_file(lives() / (std::string(id) + ".json"), write_zeza_record(live));
  }
  auto store = load().store;
  const auto snapshot = store->lives_snapshot();
  ASSERT_EQ(snapshot.size(), 3u);
  EXPECT_EQ(snapshot[0]->id, "72000000-b") << "equal starts: the greater id first";
  EXPECT_EQ(snapshot[2]->id, "100-a");

  const std::uint64_t s = static_cast<std::uint64_t>(start);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans{
      {s - 7'200'000, s + 1'800'000}, {s, s + 3'630'000}, {s, s - 3'600'000}};
  auto with_late = spans;
  with_late.push_back({s, s + 3'661'000});
  EXPECT_FALSE(store->backfill_seen_viewers(with_late)) << "someone seen after the live: no count";
  const auto filled = store->backfill_seen_viewers(spans);
  ASSERT_TRUE(filled);
  EXPECT_EQ(*filled, (std::pair<std::string, std::uint64_t>{"72000000-b", 2}));
  EXPECT_EQ(newest(*store).seen_viewers, 2u);
  EXPECT_FALSE(store->backfill_seen_viewers(spans)) << "it has one now";
  ASSERT_TRUE(store->save_zeza_history());
  EXPECT_EQ(parse_zeza_record(read_file(lives() / "72000000-b.json"))->seen_viewers, 2u) << "queued and written";
}

}  // namespace
}  // namespace trovalen::history::history_store_test

namespace trovalen::history::history_store_test {

// One live's file under the store-file contract.
struct LiveFile {
  using Store = std::shared_ptr<HistoryStore>;
  static std::filesystem::path file_name() { return "lives/1714586400000-0a1b2c3d.json"; }
  static std::string sample_text() {
    return R"({"id": "1714586400000-0a1b2c3d", "started_ms": 1714586400000, "ended_ms": 1714590000000, "totals": {"likes": 9}})";
  }
  static Store load(const std::filesystem::path& folder) {
    auto clock = std::make_shared<ManualClock>(1714586400000);
    return HistoryStore::load(folder / "lives", HistoryClock(clock, clock->zone())).store;
  }
  static bool holds_defaults(const Store& store) { return store->lives_snapshot().empty(); }
  static bool holds_sample(const Store& store) {
    const auto lives = store->lives_snapshot();
    return lives.size() == 1 && lives[0]->totals.likes == 9;
  }
  static void change_and_save(Store& store) {
    (void)store->edit_zeza("1714586400000-0a1b2c3d", [](ZezaRecord& live) {
      live.boost_ms = 1;
      return true;
    });
    store->start_zeza("alice");
    store->record_zeza_event(ZezaEvent{}, no_active_scene());
    (void)store->save_zeza_history();
  }
};

}  // namespace trovalen::history::history_store_test

TROVALEN_STORE_FILE_CONTRACT(LiveFiles, trovalen::history::history_store_test::LiveFile);
