#include "top_boards/preview_board.h"

#include "async/runtime.h"
#include "commands/command_table.h"
#include "top_boards/preview_commands.h"

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::top_boards {
namespace {

using commands::Json;

struct PreviewCommands {
  async::Runtime runtime;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  std::shared_ptr<StatsPreviewBoard> board = std::make_shared<StatsPreviewBoard>();

  PreviewCommands() {
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    register_top_board_commands(table, board);
  }
  commands::CommandResult call(std::string_view name, Json args = boost::json::object{}) {
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }
  commands::CommandResult simulate(Json kind) { return call("overlay_simulate", boost::json::object{{"kind", kind}}); }
  PreviewBoardData data() const { return board->data().snapshot(); }
};

std::string gift_viewer(const PreviewBoardData& data) { return data.gift ? data.gift->viewer.id : "none"; }

TEST(PreviewSimulation, EachKindFillsItsSlotFromTheSequence) {
  struct Case {
    std::vector<std::string> kinds;  // "clear" empties the board
    std::string gift_viewer;
    std::optional<std::uint32_t> combo_count;
    std::uint64_t sequence;
  };
  const std::vector<Case> cases = {
      {{"gift"}, "apercu-2", std::nullopt, 1},
      {{"gift", "gift", "gift", "gift", "gift", "gift", "gift", "gift"}, "apercu-9", std::nullopt, 8},
      {{"gift", "gift", "gift", "gift", "gift", "gift", "gift", "gift", "gift"}, "apercu-1", std::nullopt, 9},
      {{"gift", "gift", "gift", "gift", "combo"}, "apercu-5", 300, 5},
      {{"gift", "gift", "gift", "gift", "gift", "combo"}, "apercu-6", 50, 6},
      {{"combo"}, "none", 100, 1},
      // The sequence goes on after a clear: the next gift is number 4, hence viewer 5.
      {{"gift", "combo", "likes", "clear", "gift"}, "apercu-5", std::nullopt, 4},
  };
  for (const Case& c : cases) {
    PreviewCommands f;
    for (const std::string& kind : c.kinds) {
      auto result = kind == "clear" ? f.call("overlay_preview_clear") : f.simulate(Json(kind));
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_TRUE(result->is_null());
    }
    const PreviewBoardData data = f.data();
    SCOPED_TRACE(c.kinds.size());
    EXPECT_EQ(gift_viewer(data), c.gift_viewer);
    EXPECT_EQ(data.combo ? std::optional(data.combo->count) : std::nullopt, c.combo_count);
    EXPECT_EQ(data.sequence, c.sequence);
    if (data.gift) {
      EXPECT_EQ(data.gift->gift_name, "Lion");
      EXPECT_EQ(data.gift->price, 29999u);
      EXPECT_EQ(data.gift->viewer.nick, "Viewer " + data.gift->viewer.id.substr(7));
    }
    if (data.combo) {
      EXPECT_EQ(data.combo->gift_name, "Rose");
      EXPECT_EQ(data.combo->price, 1u);
    }
  }
}

TEST(PreviewSimulation, LikesGrowEveryTapperAndKeepTheirOrder) {
  PreviewCommands f;
  ASSERT_TRUE(f.simulate("likes").has_value());
  PreviewBoardData data = f.data();
  ASSERT_EQ(data.taps.size(), 10u);
  EXPECT_EQ(data.taps.at("apercu-1").taps, 101u);  // 100 + (1 × 1 mod 7)
  EXPECT_EQ(data.taps.at("apercu-10").taps, 13u);  // 10 + (10 × 1 mod 7)
  EXPECT_EQ(data.taps.at("apercu-10").viewer.nick, "Viewer 10");
  // The object form names the kind as well; a second call adds 100 + (2 mod 7) to viewer 1.
  ASSERT_TRUE(f.simulate(boost::json::object{{"likes", nullptr}}).has_value());
  data = f.data();
  EXPECT_EQ(data.taps.at("apercu-1").taps, 101u + 102u);
  EXPECT_EQ(data.taps.at("apercu-10").taps, 13u + 16u);  // 10 + (20 mod 7)
  for (int i = 1; i < 10; ++i) {
    EXPECT_GT(data.taps.at("apercu-" + std::to_string(i)).taps, data.taps.at("apercu-" + std::to_string(i + 1)).taps);
  }
}

TEST(PreviewSimulation, OtherKindsAreRefusedBeforeTheBoardIsTouched) {
  const std::vector<Json> refused = {Json("like"),
                                     Json("Gift"),
                                     Json(""),
                                     Json(3),
                                     Json(nullptr),
                                     boost::json::object{{"gift", 1}},
                                     boost::json::object{},
                                     boost::json::object{{"gift", nullptr}, {"combo", nullptr}}};
  for (const Json& kind : refused) {
    PreviewCommands f;
    auto version = f.board->changes().version();
    auto result = f.simulate(kind);
    ASSERT_FALSE(result.has_value()) << boost::json::serialize(kind);
    EXPECT_TRUE(result.error().starts_with("Demande de la page refusée : il faut « gift », « combo » ou « likes »"))
        << result.error();
    EXPECT_EQ(f.data(), PreviewBoardData{});
    EXPECT_EQ(f.board->changes().version(), version);
  }
  PreviewCommands f;
  auto missing = f.call("overlay_simulate");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Demande de la page refusée : il manque une valeur.");
  EXPECT_EQ(f.simulate("like").error(),
            "Demande de la page refusée : il faut « gift », « combo » ou « likes », pas « like ».");
}

TEST(PreviewSimulation, EveryChangeRaisesTheSignalAfterTheLockIsReleased) {
  PreviewCommands f;
  // A reader woken by the signal takes the lock at once: the signal is never raised under it.
  auto sub = f.board->changes().subscribe();
  for (const char* kind : {"gift", "combo", "likes"}) {
    ASSERT_TRUE(f.simulate(kind).has_value());
    EXPECT_TRUE(f.runtime.run_blocking(sub.changed())) << kind;
  }
  ASSERT_TRUE(f.call("overlay_preview_clear").has_value());
  EXPECT_TRUE(f.runtime.run_blocking(sub.changed()));
  EXPECT_EQ(f.data().sequence, 3u);
  EXPECT_TRUE(f.data().taps.empty());
}

TEST(PreviewBoard, ReadAsAStatisticsBoard) {
  StatsPreviewBoard board(PreviewGifts{"Univers", 7934, 44999, "Rose rouge", 5655, 2});
  EXPECT_EQ(preview_stats_board(board), overlay_live::Board{});
  simulate_preview(board, PreviewSimulation::gift);
  simulate_preview(board, PreviewSimulation::combo);
  simulate_preview(board, PreviewSimulation::likes);
  board.data().with([](PreviewBoardData& data) { data.donors["d"] = PreviewTaps{{"d", "Donor", std::nullopt}, 40}; });
  const overlay_live::Board stats = preview_stats_board(board);
  ASSERT_TRUE(stats.top_gift && stats.top_combo);
  EXPECT_EQ(stats.top_gift->viewer.id, "apercu-2");
  EXPECT_EQ(stats.top_gift->gift, (overlay_store::GiftRef{7934, "Univers", 44999}));
  EXPECT_EQ(stats.top_combo->viewer.id, "apercu-3");
  EXPECT_EQ(stats.top_combo->gift, (overlay_store::GiftRef{5655, "Rose rouge", 2}));
  EXPECT_EQ(stats.top_combo->count, 150u);  // 50 × (2 mod 6) + 50
  ASSERT_EQ(stats.likes.size(), 10u);
  EXPECT_EQ(stats.likes.at("apercu-1").likes, 103u);  // 100 + (3 mod 7)
  EXPECT_EQ(stats.donors.at("d").diamonds, 40u);
}

TEST(PreviewBoard, GiftsComeFromTheCatalogueAtStartUp) {
  auto entry = [](std::uint64_t id, std::string name, std::uint32_t diamonds) {
    gifts::GiftEntry gift;
    gift.id = id;
    gift.name = std::move(name);
    gift.diamonds = diamonds;
    return std::pair{id, gift};
  };
  const PreviewGifts defaults = preview_gifts_of({});
  EXPECT_EQ(defaults.top_gift_name, "Lion");
  EXPECT_EQ(defaults.top_gift_id, 6369u);
  EXPECT_EQ(defaults.top_gift_price, 29999u);
  EXPECT_EQ(defaults.rose_name, "Rose");
  EXPECT_EQ(defaults.rose_price, 1u);

  // Two gifts share the highest price: the lower id, whatever the table's order.
  const PreviewGifts chosen = preview_gifts_of(
      {entry(9001, "Galaxie", 1000), entry(42, "Univers", 44999), entry(41, "Baleine", 44999), entry(5655, "Rosa", 3)});
  EXPECT_EQ(chosen.top_gift_name, "Baleine");
  EXPECT_EQ(chosen.top_gift_id, 41u);
  EXPECT_EQ(chosen.top_gift_price, 44999u);
  EXPECT_EQ(chosen.rose_name, "Rosa");
  EXPECT_EQ(chosen.rose_id, 5655u);
  EXPECT_EQ(chosen.rose_price, 3u);
}

}  // namespace
}  // namespace trovalen::top_boards
