#include "top_boards/top_stream.h"

#include "async/runtime.h"
#include "overlay_engine/leaderboard_source.h"
#include "top_boards/preview_board.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace trovalen::top_boards {
namespace {

namespace asio = boost::asio;
using overlay::TopBoard;
using overlay_live::Board;
using overlay_store::LeaderboardPeriod;
using overlay_store::Viewer;
using namespace std::chrono_literals;

constexpr std::string_view kTbCdn = "https://p16-sign.tiktokcdn.com/a.png";

// A monotonic clock that only the test moves; it records the times the stream waited for.
class TbPacingClock final : public PacingClock {
 public:
  TimePoint now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  asio::awaitable<bool> sleep_until(async::CancellationToken token, TimePoint at) const override {
    for (;;) {
      auto moved = moved_.subscribe();
      {
        std::lock_guard lock(mutex_);
        if (now_ >= at) co_return true;
        waits_.push_back(at);
      }
      if (!co_await async::run_until_cancelled(token, moved.changed())) co_return false;
    }
  }
  void advance(std::chrono::microseconds by) {
    {
      std::lock_guard lock(mutex_);
      now_ += by;
    }
    moved_.notify();
  }
  std::vector<TimePoint> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  const TimePoint start{std::chrono::hours(1)};

 private:
  mutable std::mutex mutex_;
  TimePoint now_ = start;
  mutable std::vector<TimePoint> waits_;
  async::ChangeSignal moved_;
};

// The statistics' boards by period; the day and week boards may fail to build.
class TbStats final : public overlay_engine::LeaderboardSource {
 public:
  void visit_board(LeaderboardPeriod period, const BoardReceiver& receive) const override {
    std::lock_guard lock(mutex_);
    visited_.push_back(period);
    if (fail_periods_ && period != LeaderboardPeriod::zeza) throw std::runtime_error("day file unreadable");
    auto it = boards_.find(period);
    receive(it == boards_.end() ? Board{} : it->second);
  }
  template <class F>
  void change(LeaderboardPeriod period, F edit) {
    {
      std::lock_guard lock(mutex_);
      edit(boards_[period]);
    }
    changes_.notify();
  }
  void close() { changes_.close(); }
  void fail_periods(bool fail) {
    std::lock_guard lock(mutex_);
    fail_periods_ = fail;
  }
  std::vector<LeaderboardPeriod> visited() const {
    std::lock_guard lock(mutex_);
    return visited_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<LeaderboardPeriod, Board> boards_;
  mutable std::vector<LeaderboardPeriod> visited_;
  bool fail_periods_ = false;
};

Viewer tb_viewer(std::string id, std::string nick, std::optional<std::string> avatar = std::nullopt) {
  return {std::move(id), std::move(nick), std::move(avatar)};
}

void tb_like(Board& board, const Viewer& viewer, std::uint64_t likes) {
  board.likes[viewer.id] = overlay_live::Liker{viewer, likes};
}

// One stream driven on a single-threaded context: each step runs what is ready and no more, so
// what the stream waits for is exactly what the test has not done yet.
struct TbDriver {
  asio::io_context io;
  std::shared_ptr<TbStats> stats = std::make_shared<TbStats>();
  std::shared_ptr<TbPacingClock> clock = std::make_shared<TbPacingClock>();
  std::shared_ptr<StatsPreviewBoard> preview = std::make_shared<StatsPreviewBoard>();
  async::CancellationToken token;
  std::unique_ptr<TopBoardStream> stream;
  std::optional<std::optional<std::string>> got;  // the last answer of next_snapshot, once it came

  TopBoardSources sources() {
    TopBoardSources out{.stats = stats, .preview = preview, .clock = clock};
    out.gift_image = [](std::uint64_t id) -> std::optional<std::string> {
      if (id == 5655) return "data:image/png;base64,Um9zZQ==";
      return std::nullopt;
    };
    return out;
  }
  void open(TopBoard board, const overlay::QueryMap& query = {}) {
    stream = std::make_unique<TopBoardStream>(sources(), board, overlay::top_page_query(query), io.get_executor());
  }
  // Asks for the next snapshot and runs what is ready.
  void ask() {
    got.reset();
    asio::co_spawn(
        io, [this]() -> asio::awaitable<void> { got = co_await stream->next_snapshot(token); }, asio::detached);
    settle();
  }
  void settle() {
    io.restart();
    io.poll();
  }
  std::string first(TopBoard board, const overlay::QueryMap& query = {}) {
    open(board, query);
    ask();
    if (!got || !*got) {
      ADD_FAILURE() << "no first snapshot";
      return {};
    }
    return **got;
  }
};

TEST(TopBoardStream, TheFirstSnapshotShowsTheBoardOfThePeriodAndTheRowsAsked) {
  struct Case {
    TopBoard board;
    overlay::QueryMap query;
    LeaderboardPeriod visited;
    std::string json;
  };
  const std::string no_gift = R"("gifteur":null,"combo":null)";
  auto liker_row = [](int rank, int n) {
    return fmt::format(R"({{"rank":{},"user":{{"nick":"V{:02}","avatar":null}},"likes":{}}})", rank, n, 100 - n);
  };
  auto rows = [&](int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += (i > 1 ? "," : "") + liker_row(i, i);
    return out;
  };
  const std::vector<Case> cases = {
      {TopBoard::gifteur,
       {},
       LeaderboardPeriod::zeza,
       R"({"board":"gifteur","periode":"zeza",)" + no_gift + R"(,"tapoteurs":[]})"},
      {TopBoard::tapoteurs,
       {{"lignes", "3"}},
       LeaderboardPeriod::zeza,
       R"({"board":"tapoteurs","periode":"zeza",)" + no_gift + R"(,"tapoteurs":[)" + rows(3) + "]}"},
      {TopBoard::tapoteurs,
       {},
       LeaderboardPeriod::zeza,
       R"({"board":"tapoteurs","periode":"zeza",)" + no_gift + R"(,"tapoteurs":[)" + rows(5) + "]}"},
      {TopBoard::tapoteurs,
       {{"lignes", "0"}},
       LeaderboardPeriod::zeza,
       R"({"board":"tapoteurs","periode":"zeza",)" + no_gift + R"(,"tapoteurs":[)" + rows(5) + "]}"},
      {TopBoard::tapoteurs,
       {{"lignes", "11"}},
       LeaderboardPeriod::zeza,
       R"({"board":"tapoteurs","periode":"zeza",)" + no_gift + R"(,"tapoteurs":[)" + rows(5) + "]}"},
      {TopBoard::tapoteurs,
       {{"lignes", "dix"}},
       LeaderboardPeriod::zeza,
       R"({"board":"tapoteurs","periode":"zeza",)" + no_gift + R"(,"tapoteurs":[)" + rows(5) + "]}"},
      {TopBoard::tapoteurs,
       {{"lignes", "+7"}},
       LeaderboardPeriod::zeza,
       R"({"board":"tapoteurs","periode":"zeza",)" + no_gift + R"(,"tapoteurs":[)" + rows(7) + "]}"},
      {TopBoard::tapoteurs,
       {{"lignes", "10"}},
       LeaderboardPeriod::zeza,
       R"({"board":"tapoteurs","periode":"zeza",)" + no_gift + R"(,"tapoteurs":[)" + rows(10) + "]}"},
      // Other periods are the live's; the day's and the week's boards are their own.
      {TopBoard::gifteur,
       {{"periode", "toujours"}},
       LeaderboardPeriod::zeza,
       R"({"board":"gifteur","periode":"zeza",)" + no_gift + R"(,"tapoteurs":[]})"},
      {TopBoard::gifteur,
       {{"periode", "Semaine"}},
       LeaderboardPeriod::zeza,
       R"({"board":"gifteur","periode":"zeza",)" + no_gift + R"(,"tapoteurs":[]})"},
      {TopBoard::gifteur,
       {{"periode", "jour"}},
       LeaderboardPeriod::jour,
       R"({"board":"gifteur","periode":"jour","gifteur":{"user":{"nick":"Day","avatar":")" + std::string(kTbCdn) +
           R"("},"gift":{"id":7934,"name":"Lion <3","image":null,"diamonds":29999}},"combo":null,"tapoteurs":[]})"},
      {TopBoard::combo,
       {{"periode", "semaine"}},
       LeaderboardPeriod::semaine,
       R"({"board":"combo","periode":"semaine","gifteur":null,"combo":{"user":{"nick":"Week","avatar":null},)"
       R"("gift":{"id":5655,"name":"Rose","image":"data:image/png;base64,Um9zZQ==","diamonds":1},"count":300},"tapoteurs":[]})"},
      // A board that has no combo of the week shows none, whatever the other boards hold.
      {TopBoard::combo,
       {{"periode", "jour"}},
       LeaderboardPeriod::jour,
       R"({"board":"combo","periode":"jour",)" + no_gift + R"(,"tapoteurs":[]})"},
  };
  for (const Case& c : cases) {
    TbDriver d;
    d.stats->change(LeaderboardPeriod::zeza, [](Board& board) {
      // Twelve likers given in the reverse of their ranking.
      for (int n = 12; n >= 1; --n)
        tb_like(board, tb_viewer(fmt::format("id{}", n), fmt::format("V{:02}", n)), 100 - n);
    });
    d.stats->change(LeaderboardPeriod::jour, [](Board& board) {
      board.top_gift = overlay_live::BestGift{tb_viewer("d", "Day", std::string(kTbCdn)), {7934, "Lion <3", 29999}, 5};
    });
    d.stats->change(LeaderboardPeriod::semaine, [](Board& board) {
      board.top_combo =
          overlay_live::BestCombo{tb_viewer("w", "Week", "http://evil.example/a.png"), {5655, "Rose", 1}, 300, 9};
    });
    const std::string json = d.first(c.board, c.query);
    SCOPED_TRACE(json);
    EXPECT_EQ(json, c.json);
    EXPECT_EQ(d.stats->visited(), std::vector<LeaderboardPeriod>{c.visited});
  }
}

TEST(TopBoardStream, TappersAreRankedByLikesThenNameBytesThenId) {
  Board board;
  tb_like(board, tb_viewer("b", "alice"), 50);
  tb_like(board, tb_viewer("c", "Bob"), 50);
  tb_like(board, tb_viewer("z", "Bob"), 50);
  tb_like(board, tb_viewer("a", "Bob"), 50);
  tb_like(board, tb_viewer("e", "Bo"), 50);
  tb_like(board, tb_viewer("f", "zed"), 80);
  const TopBoardView view = top_board_view(board, TopBoard::tapoteurs, LeaderboardPeriod::zeza, 10);
  std::vector<std::string> ids;
  for (const auto& liker : view.tapoteurs) ids.push_back(liker.viewer.id);
  // Upper-case letters before lower-case ones; a shorter prefix first; equal names by id.
  EXPECT_EQ(ids, (std::vector<std::string>{"f", "e", "a", "c", "z", "b"}));

  // Nicks are cleaned and cut to 64 characters; pictures off the platform's servers are dropped.
  Board long_names;
  tb_like(long_names, tb_viewer("x", std::string(100, 'n') + "\x01", "https://example.com/a.png"), 1);
  const std::string json =
      write_top_board(top_board_view(long_names, TopBoard::tapoteurs, LeaderboardPeriod::jour, 5), {});
  EXPECT_NE(json.find(R"("nick":")" + std::string(64, 'n') + R"(","avatar":null})"), std::string::npos) << json;
}

TEST(TopBoardStream, ALikeThatLeavesTheBoardAsItWasSendsNothing) {
  TbDriver d;
  ASSERT_EQ(d.first(TopBoard::gifteur),
            R"({"board":"gifteur","periode":"zeza","gifteur":null,"combo":null,"tapoteurs":[]})");
  d.ask();
  EXPECT_FALSE(d.got) << "nothing changed yet";
  d.stats->change(LeaderboardPeriod::zeza, [](Board& board) { tb_like(board, tb_viewer("a", "A"), 1); });
  d.settle();
  d.clock->advance(100ms);
  d.settle();
  EXPECT_FALSE(d.got) << "the statistics changed, the gift board did not";
  EXPECT_EQ(d.stats->visited().size(), 2u);
  // The next change that alters it is sent, after the pacing from the unchanged turn.
  d.stats->change(LeaderboardPeriod::zeza, [](Board& board) {
    board.top_gift = overlay_live::BestGift{tb_viewer("a", "A"), {1, "Rose", 1}, 1};
  });
  d.settle();
  EXPECT_FALSE(d.got);
  EXPECT_EQ(d.clock->waits().back(), d.clock->start + 200ms);
  d.clock->advance(100ms);
  d.settle();
  ASSERT_TRUE(d.got && *d.got);
  EXPECT_NE((*d.got)->find(R"("gifteur":{"user":{"nick":"A")"), std::string::npos);
}

TEST(TopBoardStream, ABurstOfLikesGivesOneComputationPerPacingInterval) {
  TbDriver d;
  d.first(TopBoard::tapoteurs);
  d.ask();
  // Fifty likes within 20 ms.
  for (int i = 1; i <= 50; ++i) {
    d.stats->change(LeaderboardPeriod::zeza, [i](Board& board) { tb_like(board, tb_viewer("a", "A"), i); });
    d.clock->advance(400us);
    d.settle();
  }
  EXPECT_FALSE(d.got) << "no computation before 100 ms after the previous one";
  EXPECT_EQ(d.stats->visited().size(), 1u) << "the next computation waits for its time, however many changes came";
  EXPECT_EQ(d.clock->waits().back(), d.clock->start + 100ms);
  d.clock->advance(80ms);
  d.settle();
  ASSERT_TRUE(d.got && *d.got);
  EXPECT_NE((*d.got)->find(R"("likes":50})"), std::string::npos) << **d.got;
  EXPECT_EQ(d.stats->visited().size(), 2u);
  // Quiet statistics: the next snapshot waits for a change.
  d.ask();
  d.clock->advance(1s);
  d.settle();
  EXPECT_FALSE(d.got);
  EXPECT_EQ(d.stats->visited().size(), 2u);
}

TEST(TopBoardStream, EndsWhenTheCounterClosesOrTheServerStops) {
  for (bool close : {true, false}) {
    TbDriver d;
    d.first(TopBoard::combo);
    d.ask();
    EXPECT_FALSE(d.got);
    if (close) {
      d.stats->close();
    } else {
      d.token.cancel();
    }
    d.settle();
    ASSERT_TRUE(d.got) << close;
    EXPECT_FALSE(*d.got) << close;
  }
}

TEST(TopBoardStream, APreviewReadsThePreviewBoardWhateverThePeriod) {
  TbDriver d;
  d.stats->change(LeaderboardPeriod::semaine, [](Board& board) { tb_like(board, tb_viewer("s", "Stats"), 9); });
  const std::string first = d.first(TopBoard::tapoteurs, {{"apercu", "1"}, {"periode", "semaine"}, {"lignes", "2"}});
  EXPECT_EQ(first, R"({"board":"tapoteurs","periode":"semaine","gifteur":null,"combo":null,"tapoteurs":[]})");
  EXPECT_TRUE(d.stats->visited().empty());
  d.ask();
  d.stats->change(LeaderboardPeriod::semaine, [](Board& board) { tb_like(board, tb_viewer("t", "T"), 99); });
  d.clock->advance(1s);
  d.settle();
  EXPECT_FALSE(d.got) << "the live's statistics do not move a preview";
  simulate_preview(*d.preview, PreviewSimulation::likes);
  d.settle();
  ASSERT_TRUE(d.got && *d.got);
  EXPECT_EQ(**d.got, R"({"board":"tapoteurs","periode":"semaine","gifteur":null,"combo":null,"tapoteurs":[)"
                     R"({"rank":1,"user":{"nick":"Viewer 1","avatar":null},"likes":101},)"
                     R"({"rank":2,"user":{"nick":"Viewer 2","avatar":null},"likes":92}]})");
  EXPECT_TRUE(d.stats->visited().empty());
}

TEST(TopBoardStream, ADayBoardThatCannotBeBuiltShowsEmptyUntilTheNextChange) {
  TbDriver d;
  d.stats->change(LeaderboardPeriod::jour, [](Board& board) { tb_like(board, tb_viewer("a", "A"), 3); });
  d.stats->fail_periods(true);
  EXPECT_EQ(d.first(TopBoard::tapoteurs, {{"periode", "jour"}}),
            R"({"board":"tapoteurs","periode":"jour","gifteur":null,"combo":null,"tapoteurs":[]})");
  d.ask();
  d.stats->fail_periods(false);
  d.stats->change(LeaderboardPeriod::jour, [](Board& board) { tb_like(board, tb_viewer("a", "A"), 4); });
  d.clock->advance(100ms);
  d.settle();
  ASSERT_TRUE(d.got && *d.got);
  EXPECT_NE((*d.got)->find(R"("likes":4})"), std::string::npos) << **d.got;
}

}  // namespace
}  // namespace trovalen::top_boards
