// The live's gifts in the ZEZA Fest: what counts, the points, the caps, the records, the balls.
#include "livefest/fest_live.h"

#include "fakes/log_capture.h"
#include "live_records/zeza_event.h"
#include "livefest/fest_store.h"
#include "startup/live_consumers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>

namespace trovalen::livefest {
namespace {

// A clock at 2026-12-01 10:00 UTC whose day key follows its time.
std::shared_ptr<ManualClock> fest_clock() { return std::make_shared<ManualClock>(1'796'119'200'000); }

// A store without a file, with a clock and a random source the test moves by hand.
struct Fest {
  std::shared_ptr<ManualClock> clock = fest_clock();
  std::shared_ptr<std::deque<std::uint64_t>> draws = std::make_shared<std::deque<std::uint64_t>>();
  ZezaFest fest{FestOptions{.path = "/nonexistent/livefest.json",
                            .clock = clock,
                            .day_clock = clock,
                            .random =
                                [draws = draws] {
                                  if (draws->empty()) return std::uint64_t{0};
                                  const std::uint64_t next = draws->front();
                                  draws->pop_front();
                                  return next;
                                }},
                FestFile{}};

  explicit Fest(std::vector<FestOverlay> overlays = {}) {
    fest.with_data([&](FestData& d) { d.overlays = normalize_overlays(std::move(overlays)); });
  }
  void gift(std::string id, std::string nick, std::uint64_t gift_id, std::uint32_t count, std::uint32_t diamonds) {
    fest.record_gift(FestViewer{std::move(id), std::move(nick), std::nullopt}, gift_id, count, diamonds);
  }
  FestData data() const {
    return fest.with_data([](const FestData& d) { return d; });
  }
};

FestOverlay pop(std::string key, std::uint64_t seuil, FestCounting comptes = FestCounting::fest,
                std::uint32_t multiplicateur = 1, std::vector<std::string> lots = {}) {
  FestOverlay o;
  o.key = std::move(key);
  o.kind = FestKind::pop;
  o.name = "Boule " + o.key;
  o.seuil = seuil;
  o.comptes = comptes;
  o.multiplicateur = multiplicateur;
  o.lots = std::move(lots);
  return o;
}

ZezaEvent gift_event(ZezaEventKind::Gift gift, std::optional<std::string> user_id = "42", std::string nick = "Léa") {
  ZezaEvent e;
  e.kind = ZezaEventKind(std::move(gift));
  if (user_id) {
    e.user = ZezaUser{};
    e.user->id = *user_id;
    e.user->nick = std::move(nick);
  }
  return e;
}

TEST(FestGifts, TheEightFestGiftsCountDoubleAndFillEveryBallOthersOnlyTheTousBalls) {
  for (const FestGift& g : kZezaFestGifts) EXPECT_TRUE(is_zeza_fest_gift(g.id)) << g.name;
  EXPECT_FALSE(is_zeza_fest_gift(1444187));
  EXPECT_FALSE(is_zeza_fest_gift(5655));

  Fest f({pop("aaaaaaa1", 100'000, FestCounting::fest, 3), pop("aaaaaaa2", 100'000, FestCounting::tous, 3)});
  f.gift("42", "Léa", 1444208, 1, 9999);  // Univers FEST
  FestData d = f.data();
  EXPECT_EQ(d.zeza, 19998u);
  EXPECT_EQ(d.counts.total, 19998u);
  EXPECT_EQ(d.counts.days.at("2026-12-01"), 19998u);
  EXPECT_EQ(d.counts.supporters.at("42").points, 19998u);
  EXPECT_EQ(d.counts.senders.at(1444208).at("42").points, 1u) << "senders count gifts";
  EXPECT_EQ(d.counts.balls.at("aaaaaaa1").charge, 29997u) << "multiplicateur times the value, not doubled";
  EXPECT_EQ(d.counts.balls.at("aaaaaaa2").charge, 29997u);
  EXPECT_EQ(d.counts.last_donor.at(1444208).nick, "Léa");
  ASSERT_TRUE(d.record_banner);
  EXPECT_EQ(d.record_banner->gift_id, 1444208u);
  EXPECT_EQ(d.record_banner->until_ms, f.clock->now_ms() + 6000);

  f.gift("43", "Max", 5655, 10, 5);  // a rose, ten times
  d = f.data();
  EXPECT_EQ(d.counts.total, 20048u);
  EXPECT_EQ(d.counts.balls.at("aaaaaaa1").charge, 29997u) << "a fest ball takes the fest gifts only";
  EXPECT_EQ(d.counts.balls.at("aaaaaaa2").charge, 30047u);
  EXPECT_FALSE(d.counts.senders.contains(5655));
  EXPECT_FALSE(d.counts.last_donor.contains(5655));
}

TEST(FestGifts, OnlyFinishedGiftsOfIdentifiedViewersCount) {
  ZezaEventKind::Gift gift{.gift_id = 8503, .count = 3, .diamonds = 10, .streak_finished = false, .streakable = true};
  EXPECT_FALSE(counted_gift(gift_event(gift))) << "a streak counts once, when it ends";
  gift.streak_finished = true;
  auto counted = counted_gift(gift_event(gift, "42", std::string("\x01\x02")));
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->count, 3u);
  EXPECT_EQ(counted->viewer.nick, "Anonyme");
  EXPECT_FALSE(counted_gift(gift_event(gift, std::nullopt)));
  EXPECT_FALSE(counted_gift(gift_event(gift, "")));
  gift.count = 0;
  EXPECT_FALSE(counted_gift(gift_event(gift)));
  ZezaEvent chat;
  chat.kind = ZezaEventKind(ZezaEventKind::Chat{"bonjour"});
  EXPECT_FALSE(counted_gift(chat));

  ZezaEvent with_avatar = gift_event(ZezaEventKind::Gift{.gift_id = 8503, .count = 1, .diamonds = 1});
  with_avatar.user->avatar = "https://evil.example/a.png";
  EXPECT_EQ(counted_gift(with_avatar)->viewer.avatar, std::nullopt);
  with_avatar.user->avatar = "https://p16-sign.tiktokcdn.com/a.jpeg";
  EXPECT_EQ(counted_gift(with_avatar)->viewer.avatar, "https://p16-sign.tiktokcdn.com/a.jpeg");
}

TEST(FestGifts, TheLiveStepKeepsSimulationsOutAndANewLiveStartsItsPointsAgain) {
  auto f = std::make_shared<Fest>();
  std::shared_ptr<ZezaFest> fest(f, &f->fest);
  LiveConsumers live;
  add_livefest_step(live, fest);
  const auto list = live.list();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->at(0).position, live_position::livefest);
  EXPECT_FALSE(list->at(0).takes_simulated);
  list->at(0).consumer->on_live_event(gift_event(ZezaEventKind::Gift{.gift_id = 5655, .count = 2, .diamonds = 5}));
  EXPECT_EQ(f->data().zeza, 10u);
  list->at(0).consumer->on_new_live("streamer");
  EXPECT_EQ(f->data().zeza, 0u);
  EXPECT_EQ(f->data().counts.total, 10u) << "only the live's points start again";
}

TEST(FestGifts, DaysKeep120AndEveryMapKeeps3000NeverDroppingTheSender) {
  Fest f({pop("aaaaaaa1", 10'000'000, FestCounting::tous)});
  for (int d = 0; d < 121; ++d) {
    f.clock->set(1'796'119'200'000 + static_cast<std::uint64_t>(d) * 86'400'000);
    f.gift("1", "a", 5655, 1, 0);
  }
  FestData d = f.data();
  EXPECT_EQ(d.counts.days.size(), 120u);
  EXPECT_FALSE(d.counts.days.contains("2026-12-01")) << "the oldest day went";
  EXPECT_TRUE(d.counts.supporters.contains("1")) << "a gift of 0 diamonds still names its viewer";

  for (int i = 0; i < 3000; ++i) f.gift(fmt::format("v{}", i), "v", 8503, 1, 10 + static_cast<std::uint32_t>(i));
  f.gift("new", "Nouveau", 8503, 1, 1);
  d = f.data();
  EXPECT_EQ(d.counts.supporters.size(), 3000u);
  EXPECT_TRUE(d.counts.supporters.contains("new")) << "the sender stays";
  EXPECT_FALSE(d.counts.supporters.contains("1")) << "the fewest points went";
  EXPECT_EQ(d.counts.senders.at(8503).size(), 3000u);
  EXPECT_TRUE(d.counts.senders.at(8503).contains("new"));
  EXPECT_EQ(d.counts.balls.at("aaaaaaa1").by.size(), 3000u);
}

TEST(FestGifts, ABallBurstsAtItsThresholdWithAWinnerDrawnByWeightAndALot) {
  trovalen::testing::LogCapture logs;
  Fest f({pop("aaaaaaa1", 2000, FestCounting::tous, 1, {"T-shirt", "Choisir la musique", "Un dessin"})});
  f.gift("b", "Bob", 5655, 1, 1000);
  f.gift("a", "Ana", 5655, 1, 990);
  EXPECT_EQ(f.data().counts.balls.at("aaaaaaa1").charge, 1990u);
  // Candidates by user id: "a" (990 + 99), then "b" (1000); 1089 falls on "b".
  *f.draws = {1089, 4};
  f.gift("a", "Ana", 5655, 1, 99);
  FestData d = f.data();
  EXPECT_EQ(d.counts.balls.at("aaaaaaa1").charge, 0u) << "a charge past the threshold is not carried over";
  EXPECT_TRUE(d.counts.balls.at("aaaaaaa1").by.empty());
  ASSERT_TRUE(d.wins.contains("aaaaaaa1"));
  EXPECT_EQ(d.wins.at("aaaaaaa1"), (BallWin{"Bob", std::nullopt, "Choisir la musique", f.clock->now_ms() + 6000}));
  EXPECT_EQ(logs.find(spdlog::level::info, "ZEZA Fest : la boule « Boule aaaaaaa1 » éclate, gagnant Bob").size(), 1u);

  EXPECT_EQ(draw_winner({{"a", {"Ana", {}, 1089}}, {"b", {"Bob", {}, 1000}}}, 1088)->nick, "Ana");
  EXPECT_EQ(draw_winner({{"a", {"Ana", {}, 1089}}, {"b", {"Bob", {}, 1000}}, {"c", {"Cy", {}, 0}}}, 5000)->nick, "Bob")
      << "past the sum, the last candidate";
  EXPECT_FALSE(draw_winner({{"c", {"Cy", {}, 0}}}, 0));
}

TEST(FestGifts, OneGiftBurstsEveryBallItFillsAndABallOfNoPointsResetsWithoutAWinner) {
  trovalen::testing::LogCapture logs;
  Fest f({pop("aaaaaaa1", 10), pop("aaaaaaa2", 10), pop("aaaaaaa3", 10, FestCounting::tous)});
  f.gift("a", "Ana", 8503, 1, 10999);
  FestData d = f.data();
  EXPECT_EQ(d.wins.size(), 3u);
  EXPECT_EQ(logs.find(spdlog::level::info, "éclate, gagnant Ana").size(), 3u);

  // A threshold lowered under a charge of 0 points: the next gift of 0 diamonds bursts it empty.
  f.fest.with_data([](FestData& data) {
    data.wins.clear();
    data.counts.balls["aaaaaaa3"].charge = 50;
  });
  f.gift("b", "Bob", 5655, 1, 0);
  d = f.data();
  EXPECT_EQ(d.counts.balls.at("aaaaaaa3").charge, 0u);
  EXPECT_TRUE(d.wins.empty());
}

TEST(FestGifts, AFirstGiftIsARecordAndOnlyMoreThanTheHolderTakesItEvenAfterARename) {
  Fest f;
  f.gift("1", "bea", 8503, 5, 1);
  ASSERT_TRUE(f.data().record_banner);
  EXPECT_EQ(f.data().holders.at(8503), "1");
  f.fest.with_data([](FestData& d) { d.record_banner.reset(); });
  f.gift("2", "cyril", 8503, 4, 1);
  EXPECT_FALSE(f.data().record_banner);
  // A tied viewer whose new nick sorts first took the record (and raised the banner) by name alone.
  f.gift("2", "aaron", 8503, 1, 1);
  EXPECT_FALSE(f.data().record_banner) << "a tie keeps the holder";
  EXPECT_EQ(f.data().holders.at(8503), "1");
  f.gift("2", "aaron", 8503, 1, 1);
  ASSERT_TRUE(f.data().record_banner);
  EXPECT_EQ(f.data().holders.at(8503), "2");
  f.gift("1", "bea", 8503, 1, 1);
  EXPECT_EQ(f.data().holders.at(8503), "2") << "6 against 6: still the holder";
}

TEST(FestGifts, TheHoldersAfterAStartComeFromTheCounters) {
  FestFile file;
  file.counts.senders[8503] = {{"1", {"bea", {}, 5}}, {"2", {"aaron", {}, 5}}, {"3", {"cy", {}, 4}}};
  ZezaFest fest(FestOptions{.clock = fest_clock()}, std::move(file));
  fest.with_data([](const FestData& d) { EXPECT_EQ(d.holders.at(8503), "2") << "equal counts: the smaller nick"; });
}

}  // namespace
}  // namespace trovalen::livefest
