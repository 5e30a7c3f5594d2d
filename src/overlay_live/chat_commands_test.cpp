#include "overlay_live/chat_commands.h"

#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "overlay_live/consumer.h"
#include "overlay_live/overlay_fixture_for_test.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/games_store.h"
#include "overlay_store/goals.h"
#include "overlay_store/jar_state.h"
#include "overlay_store/overlay_store_setup.h"
#include "overlay_store/store.h"
#include "overlay_store/word_boards.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

namespace trovalen::overlay_live {
namespace {

using overlay_store::IdCardSettings;
using overlay_store::OverlayInstance;
using overlay_store::OverlayKind;
using overlay_store::ScoreSettings;
using overlay_store::TapCardSettings;
using overlay_store::WordBoards;
using overlay_store::WordBoardSettings;
using overlay_store::WordState;

constexpr std::uint64_t kCcStartMs = 1'700'000'000'000;

OverlayInstance cc_word_board(std::string id, std::string words, bool round_enabled = false) {
  return overlay_for_test<WordBoardSettings>(std::move(id), OverlayKind::word_board, [&](WordBoardSettings& board) {
    board.words = words;
    board.round_enabled = round_enabled;
  });
}

RuleSound cc_sound(std::string file) {
  RuleSound sound;
  sound.file = std::move(file);
  return sound;
}

// The all-time taps board, a plain map.
class CcFakeTaps final : public PointsValues {
 public:
  std::map<std::string, std::uint64_t, std::less<>> all_time;
  std::chrono::year_month_day today() const override { return {}; }
  std::uint64_t live_value(std::string_view) const override { return 0; }
  std::uint64_t all_time_value(std::string_view id) const override {
    const auto found = all_time.find(id);
    return found == all_time.end() ? 0 : found->second;
  }
  std::uint64_t day_value(std::chrono::year_month_day, std::string_view) const override { return 0; }
  std::optional<std::uint32_t> period_rank(PointsPeriod, std::string_view) const override { return std::nullopt; }
};

struct ChatCardsFixture {
  explicit ChatCardsFixture(overlay_store::InstanceList list) {
    auto stores = std::make_shared<overlay_store::OverlayStores>();
    stores->instances =
        std::make_shared<overlay_store::OverlayInstanceStore>(dir.path() / "overlays.json", std::move(list), false);
    stores->state.goals =
        std::make_shared<overlay_store::GoalsStore>(dir.path() / "goals.json", overlay_store::Goals{});
    stores->state.jars =
        std::make_shared<overlay_store::JarsStore>(dir.path() / "jars.json", overlay_store::JarStates{});
    stores->state.games =
        std::make_shared<overlay_store::GamesStore>(dir.path() / "games.json", overlay_store::GameStates{});
    stores->state.word_boards =
        std::make_shared<overlay_store::WordBoardStore>(dir.path() / "overlay-wordboards.json", WordBoards{});
    state = std::make_shared<OverlaysState>(stores, clock, 7);
    set_tap_totals(*state, taps);
  }

  static ZezaUser user(std::string id) { return ZezaUser{.id = id, .nick = "Nick " + id}; }

  OverlayEffects send(ZezaEventKind kind, std::optional<ZezaUser> author) {
    ZezaEvent event;
    event.kind = std::move(kind);
    event.user = std::move(author);
    return apply_zeza_event(*state, event, *clock);
  }
  OverlayEffects chat(std::string text, std::string user_id = "u1") {
    return send(ZezaEventKind::Chat{std::move(text)}, user(std::move(user_id)));
  }
  // Likes of a viewer whose all-time taps the live has already raised to `total`.
  OverlayEffects likes(std::uint32_t count, std::uint64_t total, std::string user_id = "u1") {
    taps->all_time[user_id] = total;
    return send(ZezaEventKind::Like{count, 0}, user(std::move(user_id)));
  }

  // The overlay's cards: the one shown (none: ""), then the waiting ones, by viewer id and milestone.
  std::vector<std::string> cards(const std::string& overlay_id) {
    return state->live.with([&](LiveData& live) {
      std::vector<std::string> out;
      const auto found = live.cards.find(overlay_id);
      if (found == live.cards.end()) return out;
      const auto text = [](const CardRequest& card) {
        return card.milestone ? fmt::format("{}@{}", card.viewer.id, *card.milestone) : card.viewer.id;
      };
      const auto& queue = found->second.cards;
      out.push_back(queue.current ? text(queue.current->item) : "");
      for (const auto& waiting : queue.waiting) out.push_back(text(waiting.item));
      return out;
    });
  }
  bool has_cards(const std::string& overlay_id) {
    return state->live.with([&](LiveData& live) { return live.cards.contains(overlay_id); });
  }
  template <class F>
  auto boards(F&& f) {
    return state->stores->state.word_boards->with(std::forward<F>(f));
  }
  // The board's tally as "key=total" by rank order of entry, with its list key first.
  std::vector<std::string> tally(const std::string& overlay_id) {
    return boards([&](WordBoards& stored) {
      std::vector<std::string> out;
      const auto found = stored.boards.find(overlay_id);
      if (found == stored.boards.end()) return out;
      out.push_back(found->second.key);
      for (const auto& entry : found->second.entries) out.push_back(fmt::format("{}={}", entry.id, entry.total));
      return out;
    });
  }

  testing::TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kCcStartMs);
  std::shared_ptr<CcFakeTaps> taps = std::make_shared<CcFakeTaps>();
  std::shared_ptr<OverlaysState> state;
};

TEST(ChatCommandMatches, ComparesTheFirstWordFolded) {
  struct Case {
    std::string_view command;
    std::string_view text;
    bool matches;
  };
  const Case cases[] = {
      {"!score", "!score", true},
      {"!score", "!Score", true},
      {"!score", "!SCOR\xC3\x89", true},                            // precomposed É
      {"!score", "!SCORE\xCC\x81", true},                           // E and a combining acute accent
      {"!score", "\xEF\xBC\x81score et la suite", true},            // full-width "!"
      {"!score", "\xEF\xBC\x81\xEF\xBD\x93\xEF\xBD\x83ore", true},  // full-width letters
      {"!score", "  !score\tplease", true},
      {"!score", "!score\xC2\xA0please", true},  // a no-break space ends the word
      {"!score", "!scores", false},
      {"!score", "score", false},
      {"!score", "mon !score", false},
      {"!score", "", false},
      {"!score", "   ", false},
      {"carte", "Carte moi", true},  // a command needs no "!"
      {"", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chat_command_matches(c.command, c.text), c.matches) << c.command << " / " << c.text;
}

TEST(WordBoardViewerKey, FallsBackFromTheIdToTheHandleThenTheNick) {
  struct Case {
    ZezaUser user;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {{.id = " 42 ", .nick = "Léa", .handle = "lea"}, "42"},
      {{.id = "0", .nick = "Léa", .handle = "lea"}, "@lea"},
      {{.id = "", .nick = "Léa", .handle = "\xE2\x80\x8B"}, "~Léa"},  // a handle of a zero-width space
      {{.id = "0", .nick = "Léa"}, "~Léa"},
      {{.id = "0", .nick = "\xE2\x80\x8B", .handle = ""}, std::nullopt},
      {{.id = "0", .nick = std::string(80, 'n')}, "~" + std::string(64, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(word_board_viewer_key(c.user), c.key) << c.user.id << " " << c.user.nick;
}

TEST(CountWordHits, CountsEveryPlaceOfEveryWord) {
  using overlay_store::word_key;
  using overlay_store::word_list_keys;
  struct Case {
    std::string_view words;
    std::string_view text;
    std::uint64_t hits;
  };
  const Case cases[] = {
      {"Bonne année, bravo", "BONNE ANNEE à tous bravo bravo", 3},
      {"ha ha", "ha ha ha", 2},  // overlapping places count each
      {"bravo", "bravissimo", 0},
      {"bonne année", "année bonne", 0},
      {"Straße; cœur", "STRASSE!!! coeur,coeur", 3},
      {"gg", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_word_hits(word_list_keys(c.words), word_key(c.text)), c.hits) << c.words << " / " << c.text;
  }
}

TEST(ScoreCards, EveryMatchingOverlayQueuesACardAndBadCommandsFallBack) {
  ChatCardsFixture f(
      {overlay_for_test("a", OverlayKind::score), overlay_for_test("b", OverlayKind::score),
       overlay_for_test<ScoreSettings>("spaced", OverlayKind::score,
                                       [](ScoreSettings& score) { score.command = "mon score"; }),
       overlay_for_test<ScoreSettings>("long", OverlayKind::score,
                                       [](ScoreSettings& score) { score.command = "!" + std::string(20, 'x'); }),
       overlay_for_test<ScoreSettings>("own", OverlayKind::score,
                                       [](ScoreSettings& score) { score.command = "!points"; })});
  EXPECT_TRUE(f.chat("!Score svp").sounds.empty());
  for (const char* id : {"a", "b", "spaced", "long"}) EXPECT_EQ(f.cards(id), std::vector<std::string>{"u1"}) << id;
  EXPECT_FALSE(f.has_cards("own"));
  (void)f.chat("!points", "u2");
  EXPECT_EQ(f.cards("own"), std::vector<std::string>{"u2"});
  EXPECT_EQ(f.cards("a"), std::vector<std::string>{"u1"});
}

TEST(ScoreCards, CooldownsPerViewerAndBetweenCards) {
  ChatCardsFixture f({overlay_for_test<ScoreSettings>("s", OverlayKind::score, [](ScoreSettings& score) {
    score.duration_s = 10;
    score.viewer_cooldown_s = 30;
    score.global_cooldown_s = 3;
  })});
  struct Step {
    std::uint64_t at_s;  // since the start
    std::string viewer;  // "" only moves the queue on
    std::vector<std::string> cards;
  };
  const Step steps[] = {
      {0, "u1", {"u1"}},
      {5, "u1", {"u1"}},             // within the viewer's 30 s: refused
      {6, "u2", {"u1", "u2"}},       // another viewer waits for the card on screen
      {10, "u3", {"", "u2", "u3"}},  // the first card is over: the next one waits the 3 s gap
      {12, "", {"", "u2", "u3"}},
      {13, "", {"u2", "u3"}},
      {29, "u1", {"u2", "u3"}},      // still within the window that opened at 0 s
      {30, "u1", {"", "u3", "u1"}},  // the window is over; u2's end noticed now
  };
  for (const Step& step : steps) {
    f.clock->set(kCcStartMs + step.at_s * 1000);
    if (step.viewer.empty()) {
      f.state->live.with([&](LiveData& live) { (void)advance_cards(live.cards.at("s"), f.clock->now_ms()); });
    } else {
      (void)f.chat("!score", step.viewer);
    }
    EXPECT_EQ(f.cards("s"), step.cards) << "at " << step.at_s << " s";
  }
}

TEST(ScoreCards, ElevenWaitingDropTheOldest) {
  ChatCardsFixture f({overlay_for_test("s", OverlayKind::score)});
  for (int i = 0; i <= 11; ++i) (void)f.chat("!score", fmt::format("v{}", i));
  std::vector<std::string> expected = {"v0"};
  for (int i = 2; i <= 11; ++i) expected.push_back(fmt::format("v{}", i));
  EXPECT_EQ(f.cards("s"), expected);
  EXPECT_EQ(f.state->live.with([](LiveData& live) { return live.cards.at("s").cards.dropped; }), 1u);
}

TEST(IdentityCards, LogTheirRequestsAndPlayTheSoundOfACardShownAtOnce) {
  ChatCardsFixture f({overlay_for_test<IdCardSettings>("id", OverlayKind::id_card,
                                                       [](IdCardSettings& card) {
                                                         card.sound = cc_sound("carte.mp3");
                                                         card.viewer_cooldown_s = 60;
                                                       }),
                      overlay_for_test<IdCardSettings>("off", OverlayKind::id_card,
                                                       [](IdCardSettings& card) { card.command_enabled = false; })});
  trovalen::testing::LogCapture logs;
  struct Step {
    std::string viewer;
    std::vector<std::string> sounds;
    std::vector<std::string> cards;
    std::string log;
  };
  const Step steps[] = {
      {"u1", {"carte.mp3"}, {"u1"}, "carte d'identité demandée par Nick u1"},
      {"u2", {}, {"u1", "u2"}, "carte d'identité demandée par Nick u2"},
      {"u1",
       {},
       {"u1", "u2"},
       "carte d'identité : commande de Nick u1 reçue mais en attente (délai par spectateur ou entre deux cartes)"},
  };
  for (const Step& step : steps) {
    logs.clear();
    const OverlayEffects effects = f.chat("!CARTE", step.viewer);
    std::vector<std::string> sounds;
    for (const RuleSound& sound : effects.sounds) sounds.push_back(sound.file);
    EXPECT_EQ(sounds, step.sounds) << step.log;
    EXPECT_EQ(f.cards("id"), step.cards) << step.log;
    const auto lines = logs.find(spdlog::level::info, "carte d'identité");
    ASSERT_EQ(lines.size(), 1u) << step.log;
    EXPECT_EQ(lines[0].message, step.log);
  }
  EXPECT_FALSE(f.has_cards("off"));
}

TEST(TapCards, LikesCrossingMilestonesQueueOneCardForTheLargest) {
  ChatCardsFixture f({overlay_for_test<TapCardSettings>("tap", OverlayKind::tap_card,
                                                        [](TapCardSettings& card) {
                                                          card.milestones = {120, 100, 1000};  // in any order
                                                          card.sound = cc_sound("tap.mp3");
                                                        }),
                      overlay_for_test<TapCardSettings>("quiet", OverlayKind::tap_card, [](TapCardSettings& card) {
                        card.milestones = {100};
                        card.milestones_enabled = false;
                      })});
  struct Step {
    std::uint32_t count;
    std::uint64_t total;  // the viewer's all-time taps with this like
    std::vector<std::string> cards;
    std::size_t sounds;
  };
  const Step steps[] = {
      {35, 130, {"u1@120"}, 1},                           // 95 to 130: 100 and 120 crossed, one card
      {5, 135, {"u1@120"}, 0},                            // none crossed
      {0, 2000, {"u1@120"}, 0},                           // a like of no count
      {10, 1005, {"u1@120", "u1@1000"}, 0},               // no viewer cooldown for a milestone; it waits its turn
      {3000, 1500, {"u1@120", "u1@1000", "u1@1000"}, 0},  // fewer taps than likes: counted from 0
  };
  for (const Step& step : steps) {
    const OverlayEffects effects = f.likes(step.count, step.total);
    EXPECT_EQ(f.cards("tap"), step.cards) << step.total;
    EXPECT_EQ(effects.sounds.size(), step.sounds) << step.total;
  }
  EXPECT_FALSE(f.has_cards("quiet"));
}

TEST(TapCards, TheCommandAsksForACardWhenEnabled) {
  ChatCardsFixture f({overlay_for_test("tap", OverlayKind::tap_card),
                      overlay_for_test<TapCardSettings>("off", OverlayKind::tap_card,
                                                        [](TapCardSettings& card) { card.command_enabled = false; })});
  (void)f.chat("!TAP");
  (void)f.chat("!tap", "u2");
  (void)f.chat("!tap");  // within the viewer's cooldown
  EXPECT_EQ(f.cards("tap"), (std::vector<std::string>{"u1", "u2"}));
  EXPECT_FALSE(f.has_cards("off"));
}

TEST(ChatCards, AViewerNamedByNothingIsASpectatorAndAUserWithoutIdGetsNothing) {
  ChatCardsFixture f({overlay_for_test("s", OverlayKind::score), cc_word_board("w", "gg")});
  (void)f.send(ZezaEventKind::Chat{"!score gg"}, ZezaUser{.id = "0", .nick = "\xE2\x80\x8B", .handle = " "});
  const std::string nick =
      f.state->live.with([](LiveData& live) { return live.cards.at("s").cards.current->item.viewer.nick; });
  EXPECT_EQ(nick, "Spectateur");
  EXPECT_TRUE(f.tally("w").empty()) << "no key to count under";

  ChatCardsFixture g({overlay_for_test("s", OverlayKind::score), cc_word_board("w", "gg")});
  (void)g.send(ZezaEventKind::Chat{"!score gg"}, ZezaUser{.id = "", .nick = "Léa", .handle = "lea"});
  EXPECT_FALSE(g.has_cards("s"));
  EXPECT_TRUE(g.tally("w").empty());
}

TEST(WordBoards, CountHitsPerViewerWhateverTheCaseAndAccents) {
  ChatCardsFixture f({cc_word_board("w", "Bonne année, bravo"), cc_word_board("other", "salut"),
                      cc_word_board("empty", " ,;" + std::string(31, 'x'))});
  struct Step {
    std::string text;
    std::string viewer;
    std::vector<std::string> tally;
  };
  const Step steps[] = {
      {"BONNE ANNEE à tous bravo bravo", "u1", {"bonne annee|bravo", "u1=3"}},
      {"rien à voir", "u2", {"bonne annee|bravo", "u1=3"}},
      {"Brávo !", "u2", {"bonne annee|bravo", "u1=3", "u2=1"}},
      {"bonne\nannée", "u1", {"bonne annee|bravo", "u1=4", "u2=1"}},
  };
  for (const Step& step : steps) {
    (void)f.chat(step.text, step.viewer);
    EXPECT_EQ(f.tally("w"), step.tally) << step.text;
  }
  EXPECT_TRUE(f.tally("other").empty());
  EXPECT_TRUE(f.tally("empty").empty());
  EXPECT_TRUE(f.boards([](WordBoards& stored) { return stored.dirty; }));
}

TEST(WordBoards, AChangedWordListStartsANewTally) {
  ChatCardsFixture f({cc_word_board("w", "bravo, merci")});
  f.boards([](WordBoards& stored) {
    WordState& board = overlay_store::word_board_entry(stored, "w");
    board.key = "bravo";
    overlay_store::record_word_hit(board, "old", "Ancien", std::nullopt, 9);
  });
  (void)f.chat("merci merci");
  EXPECT_EQ(f.tally("w"), (std::vector<std::string>{"bravo|merci", "u1=2"}));
}

TEST(WordBoards, ATimedRoundCountsOnlyWhileItRuns) {
  ChatCardsFixture f({cc_word_board("w", "gg", true)});
  struct Step {
    std::optional<std::int64_t> ends_in_ms;  // the round's end from now; none: no round started
    bool counted;
  };
  const Step steps[] = {{std::nullopt, false}, {1, true}, {0, false}, {-5000, false}, {60'000, true}};
  std::uint64_t total = 0;
  for (const Step& step : steps) {
    f.boards([&](WordBoards& stored) {
      if (!step.ends_in_ms) return;
      overlay_store::word_board_entry(stored, "w").ends_at =
          static_cast<std::uint64_t>(static_cast<std::int64_t>(f.clock->now_ms()) + *step.ends_in_ms);
    });
    (void)f.chat("GG");
    if (step.counted) ++total;
    const auto tally = f.tally("w");
    EXPECT_EQ(tally.size() > 1 ? tally[1] : "", total == 0 ? "" : fmt::format("u1={}", total))
        << (step.ends_in_ms ? *step.ends_in_ms : -1);
  }
}

TEST(WordBoards, AFullBoardKeepsTenThousandViewers) {
  ChatCardsFixture f({cc_word_board("w", "gg")});
  f.boards([](WordBoards& stored) {
    WordState& board = overlay_store::word_board_entry(stored, "w");
    board.key = "gg";
    for (std::size_t i = 0; i < overlay_store::kMaxWordEntries; ++i)
      overlay_store::record_word_hit(board, fmt::format("v{}", i), "V", std::nullopt, i == 0 ? 1 : 2);
  });
  (void)f.chat("gg gg gg", "newcomer");
  f.boards([](WordBoards& stored) {
    const WordState& board = stored.boards.at("w");
    EXPECT_EQ(board.entries.size(), overlay_store::kMaxWordEntries);
    const auto has = [&](std::string_view id) {
      return std::any_of(board.entries.begin(), board.entries.end(), [&](const auto& e) { return e.id == id; });
    };
    EXPECT_TRUE(has("newcomer"));
    EXPECT_FALSE(has("v0")) << "the weakest gave way";
  });
}

}  // namespace
}  // namespace trovalen::overlay_live
