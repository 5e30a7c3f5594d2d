#include "zeza/bookkeeping.h"

#include "fakes/log_capture.h"
#include "zeza/gift_steps.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace trovalen::zeza {
namespace {

using K = ZezaEventKind;

// ----- handles --------------------------------------------------------------------------------------

TEST(ViewerHandle, OnlyNumericIdsOfUpTo24DigitsAreMapped) {
  struct Case {
    const char* id;
    std::optional<std::string> handle;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"007", "lea", "lea"},
      {" 42 ", "@lea", "lea"},
      {"000", "lea", std::nullopt},
      {"1234567890123456789012345", "lea", std::nullopt},
      {"12a", "lea", std::nullopt},
      {"", "lea", std::nullopt},
      {"42", std::nullopt, std::nullopt},
      {"42", "@", std::nullopt},
  };
  for (const Case& c : cases) {
    ZezaUser user;
    user.id = c.id;
    user.handle = c.handle;
    EXPECT_EQ(handle_mapping(user), c.key) << c.id;
  }
}

TEST(ViewerHandle, HandlesDifferingOnlyInLetterCaseMapToOneKey) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"Lea", "lea"},
      {" @Léa ", "léa"},
      {"LEA", "lea"},
      {"@@lea", std::nullopt},
      {"le a", std::nullopt},
      {std::string(64, 'A'), std::string(64, 'a')},
      {std::string(65, 'a'), std::nullopt},
      {"lea\x01", std::nullopt},
  };
  for (const auto& [handle, key] : cases) {
    ZezaUser user;
    user.id = "42";
    user.handle = handle;
    EXPECT_EQ(handle_mapping(user), key) << *handle;
  }
}

// ----- ZEZA Fest ----------------------------------------------------------------------------------

struct SupporterEntry {
  Viewer viewer;
  std::uint64_t amount = 0;
};
using Supporters = std::map<std::string, SupporterEntry>;

struct Supporter {
  std::string id, nick;
  std::optional<std::string> avatar;
};

void add_supporter(Supporters& map, const Viewer& v, std::uint64_t amount) {
  SupporterEntry& e = map[v.id];
  e.viewer = v;
  e.amount += amount;
}
std::optional<Supporter> top_supporter(const Supporters& map) {
  const SupporterEntry* best = nullptr;
  for (auto& [id, e] : map) {
    if (!best || e.amount > best->amount) best = &e;
  }
  if (!best) return std::nullopt;
  return Supporter{best->viewer.id, best->viewer.nick, best->viewer.avatar};
}
std::optional<Supporter> pick_weighted_supporter(const Supporters& map, std::uint64_t position) {
  for (auto& [id, e] : map) {
    if (position < e.amount) return Supporter{e.viewer.id, e.viewer.nick, e.viewer.avatar};
    position -= e.amount;
  }
  return std::nullopt;
}

struct Ball {
  std::uint64_t charge = 0;
  Supporters by;
};
struct Win {
  std::string nick;
  std::optional<std::string> avatar;
  std::optional<std::string> lot;
  std::uint64_t until_ms = 0;
};
struct FestOverlay {
  std::string key, name, kind, comptes;
  std::uint64_t seuil = 0, multiplicateur = 1, duree_victoire_s = 10;
  std::vector<std::string> lots;
};
struct Fest {
  std::uint64_t total = 0, zeza_total = 0;
  std::map<std::string, std::uint64_t> days;
  Supporters supporters;
  std::map<std::uint64_t, Supporters> senders;
  std::map<std::uint64_t, Viewer> last_donor;
  std::map<std::string, Ball> balls;
  std::map<std::string, Win> wins;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> leader;
  bool changed = false;
  std::vector<FestOverlay> overlays;
};

TEST(Livefest, FestGiftsCountDoubleAndFillTheBallsThatBurstWithAWinner) {
  trovalen::testing::LogCapture logs;
  Fest fest;
  fest.overlays = {FestOverlay{"pop1", "Boule", "pop", "fest", 60, 3, 10, {"T-shirt"}},
                   FestOverlay{"pop2", "Tous", "pop", "tous", 1000, 1, 10, {}},
                   FestOverlay{"g", "Guide", "guide", "tous", 0, 1, 10, {}}};
  const Viewer lea{"42", "Léa", std::nullopt};
  const RandomSource zero = [] { return std::uint64_t{0}; };
  apply_livefest_gift(fest, lea, 8503, 1, 10, 5'000, "2024-05-01", zero);
  EXPECT_EQ(fest.total, 20u);
  EXPECT_EQ(fest.zeza_total, 20u);
  EXPECT_EQ(fest.days.at("2024-05-01"), 20u);
  EXPECT_EQ(fest.balls.at("pop1").charge, 30u) << "multiplicateur 3 x raw 10";
  EXPECT_EQ(fest.balls.at("pop2").charge, 10u);
  EXPECT_EQ(fest.leader, (std::pair<std::uint64_t, std::uint64_t>(8503, 11'000)));
  EXPECT_EQ(fest.last_donor.at(8503).id, "42");

  apply_livefest_gift(fest, lea, 5655, 2, 10, 6'000, "2024-05-01", zero);  // not a fest gift
  EXPECT_EQ(fest.balls.at("pop1").charge, 30u) << "a `fest` ball takes fest gifts only";
  EXPECT_EQ(fest.balls.at("pop2").charge, 30u);

  apply_livefest_gift(fest, lea, 1444186, 1, 10, 7'000, "2024-05-02", zero);
  EXPECT_EQ(fest.balls.at("pop1").charge, 0u) << "60 reached: the ball bursts and resets";
  EXPECT_TRUE(fest.balls.at("pop1").by.empty());
  ASSERT_TRUE(fest.wins.contains("pop1"));
  EXPECT_EQ(fest.wins.at("pop1").nick, "Léa");
  EXPECT_EQ(fest.wins.at("pop1").lot, "T-shirt");
  EXPECT_EQ(fest.wins.at("pop1").until_ms, 17'000u);
  EXPECT_EQ(logs.find(spdlog::level::info, "ZEZA Fest : la boule « Boule » éclate, gagnant Léa").size(), 1u);
}

TEST(Livefest, DaysAreKeptFor120DaysAndAnEmptyBallBurstsWithoutWinner) {
  Fest fest;
  fest.overlays = {FestOverlay{"pop", "Boule", "pop", "tous", 0, 1, 10, {}}};
  const RandomSource zero = [] { return std::uint64_t{0}; };
  for (int d = 0; d < 121; ++d) {
    apply_livefest_gift(fest, Viewer{"1", "a", std::nullopt}, 5655, 1, 0, 1, fmt::format("2024-{:03}", d), zero);
  }
  EXPECT_EQ(fest.days.size(), 120u);
  EXPECT_FALSE(fest.days.contains("2024-000")) << "the oldest day went";
  EXPECT_TRUE(fest.wins.empty()) << "no amount above 0: no winner";
  EXPECT_EQ(fest.balls.at("pop").charge, 0u);
}

TEST(Livefest, FestGiftsAreKnownById) {
  EXPECT_TRUE(is_zeza_fest_gift(8503));
  EXPECT_TRUE(is_zeza_fest_gift(1444208));
  EXPECT_FALSE(is_zeza_fest_gift(1444187));
}

}  // namespace
}  // namespace trovalen::zeza
