// The gift tallies with their change logs: a big registry or a big day's totals append what
// changed beside the file at each pass instead of rewriting it; a start reads them back, and
// whatever a crash stops the next start finds what the last pass held.
#include "base/clock.h"
#include "fakes/temp_dir.h"
#include "giftboards/boards.h"
#include "giftboards/feed.h"
#include "giftboards/giftboards_setup.h"
#include "live_records/zeza_event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace trovalen::giftboards {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;

constexpr std::uint64_t kNoon = 1'773'230'400'000;  // Wednesday 11 March 2026, noon UTC
constexpr std::uint64_t kDay = 24 * 3'600'000;

// Every pass of these tallies appends, whatever the size of the files.
constexpr change_log::FoldPolicy kAlwaysLog{
    .log_above_bytes = 0, .fold_divisor = 1'000'000, .fold_every_ms = 1'000'000'000};

// What the tallies hold that their files keep: the counted days and the registry.
struct Held {
  std::map<std::string, Tally> days;
  std::map<std::string, ViewerInfo> viewers;
  friend bool operator==(const Held&, const Held&) = default;
};

struct TallyLogFixture {
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNoon);
  std::shared_ptr<GiftBoardsState> state;
  std::mt19937 random{9};

  TallyLogFixture() { start(kAlwaysLog); }
  void start(change_log::FoldPolicy policy) {
    state = load_gift_boards(dir.path(), clock, clock).state;
    state->tallies.with([&](TallyState& t) { t.fold_policy = policy; });
  }
  Held held() const {
    Held out;
    state->tallies.with([&](const TallyState& t) {
      out.days = t.days;
      for (const auto& [key, info] : t.viewers) out.viewers.emplace(key.str(), info.info());
    });
    return out;
  }
  void gift(const std::string& viewer, std::uint64_t gift_id, std::uint32_t count, std::uint32_t diamonds,
            const std::string& nick) {
    ZezaEvent event;
    event.user = ZezaUser{};
    event.user->id = viewer;
    event.user->nick = nick;
    if (random() % 2 == 0) event.user->avatar = "https://p16-webcast.tiktokcdn.com/" + viewer + ".png";
    ZezaEventKind::Gift g;
    g.gift_id = gift_id;
    g.count = count;
    g.diamonds = diamonds;
    event.kind = g;
    count_zeza_gift(*state, event);
  }
};

// Sequences of the tallies' life: gifts (g), the registry at its bound so that a new viewer
// pushes the oldest out (b), the next day (d), writing passes (p), the exit's whole pass (x), a
// crash after a pass then a start (k), and whole passes stopped by a crash after their first,
// second or third step (1, 2, 3: stopped before the file changed, the pass never happened).
// After each crash the start holds what the last pass wrote.
TEST(GiftTalliesLog, EverySequenceOfPassesCrashesAndStartsReadsBackTheLastPass) {
  const std::vector<std::string> sequences = {
      "gpk",    "gpgpk",    "gpgxgpk", "gp1k",   "gp2k",    "gp3k",       "gpgdgpk",
      "gpbgpk", "gpgpkgpk", "gxgpk",   "gpgg1k", "gpgg2gk", "gpbbgpdgpk", "ggp3kgp2k",
  };
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence);
    TallyLogFixture f;
    Held written = f.held();
    for (char op : sequence) {
      switch (op) {
        case 'g':
          for (int i = 0; i < 8; ++i) {
            const std::string viewer = std::to_string(f.random() % 12);
            f.gift(viewer, 1 + f.random() % 3, 1 + f.random() % 5, f.random() % 20,
                   (f.random() % 3 == 0 ? "Élise " : "v") + viewer);
            f.clock->advance(1'000);
          }
          break;
        case 'b':
          f.state->tallies.with([](TallyState& t) { t.max_viewers = std::max<std::size_t>(t.viewers.size(), 1); });
          f.gift("new" + std::to_string(f.random()), 1, 1, 1, "nouveau");
          break;
        case 'd': f.clock->advance(kDay); break;
        case 'p':
        case 'x':
          flush_tallies(*f.state, op == 'x');
          written = f.held();
          break;
        case '1':
        case '2':
        case '3': {
          const auto stop = static_cast<change_log::FoldStep>(op - '1');
          change_log::ChangeLog::set_fold_hook_for_testing([&](change_log::FoldStep step) { return step != stop; });
          flush_tallies(*f.state, true);
          change_log::ChangeLog::set_fold_hook_for_testing({});
          if (stop != change_log::FoldStep::marked) written = f.held();
          f.state.reset();
          f.start(kAlwaysLog);
          EXPECT_EQ(f.held(), written) << "a whole pass stopped after step " << op;
          break;
        }
        case 'k':
          f.state.reset();
          f.start(kAlwaysLog);
          EXPECT_EQ(f.held(), written);
          break;
      }
    }
  }
}

// Mended: every pass after a gift rewrote the whole registry of up to 200,000 viewers (15 MB) and
// the day's totals. Now a pass appends the viewer and the totals that changed.
TEST(GiftTalliesLog, BigFilesAppendTheirChangesInsteadOfBeingRewrittenAtEveryPass) {
  TallyLogFixture f;
  f.start({});
  for (int i = 0; i < 1'000; ++i) f.gift(std::to_string(9'000 + i), 5655, 1, 1, "viewer" + std::to_string(i));
  flush_tallies(*f.state);
  const fs::path viewers = f.dir / "gift-tallies" / "viewers.json";
  const fs::path day = f.dir / "gift-tallies" / "days" / "2026-03-11.json";
  const std::string viewers_before = read_file(viewers);
  const std::string day_before = read_file(day);
  for (int pass = 0; pass < 3; ++pass) {
    f.clock->advance(3'000);
    f.gift("9500", 5655, 2, 1, "viewer500");
    flush_tallies(*f.state);
  }
  EXPECT_EQ(read_file(viewers), viewers_before) << "the registry is not written again";
  EXPECT_EQ(read_file(day), day_before) << "nor the day";
  EXPECT_LT(fs::file_size(change_log::log_path(viewers)), 1'000u);
  EXPECT_LT(fs::file_size(change_log::log_path(day)), 1'000u);
  f.state.reset();
  f.start({});
  f.state->tallies.with([](const TallyState& t) {
    EXPECT_EQ(t.days.at("2026-03-11").gifts.at(5655).at("9500").count, 7u);
    EXPECT_EQ(t.viewers.at("9500").seen_ms, kNoon + 9'000);
  });
}

}  // namespace
}  // namespace trovalen::giftboards
