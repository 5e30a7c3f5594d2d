#include "points/card_boards.h"

#include "overlay_live/launch.h"
#include "points/store.h"

namespace trovalen::points {
namespace {

overlay_store::Viewer card_viewer(const BoardRow& row) { return {row.viewer.id, row.viewer.nick, row.viewer.avatar}; }

class StoresCardBoards final : public overlay_live::CardBoards {
 public:
  StoresCardBoards(std::shared_ptr<const PointsStore> points, std::shared_ptr<const PointsStore> taps)
      : points_(std::move(points)), taps_(std::move(taps)) {}

  std::optional<overlay_store::Viewer> top(Board board) override {
    const auto rows = board_rows(store(board), BoardPeriod::toujours, 1);
    if (rows.empty()) return std::nullopt;
    return card_viewer(rows.front());
  }
  std::vector<overlay_store::Viewer> search(Board board, std::string_view nick, std::size_t limit) override {
    std::vector<overlay_store::Viewer> viewers;
    for (const BoardRow& row : search_board_rows(store(board), BoardPeriod::toujours, nick, limit))
      viewers.push_back(card_viewer(row));
    return viewers;
  }

 private:
  const PointsStore& store(Board board) const { return board == Board::points ? *points_ : *taps_; }
  std::shared_ptr<const PointsStore> points_;
  std::shared_ptr<const PointsStore> taps_;
};

}  // namespace

std::shared_ptr<overlay_live::CardBoards> card_boards(std::shared_ptr<const PointsStore> points,
                                                      std::shared_ptr<const PointsStore> taps) {
  return std::make_shared<StoresCardBoards>(std::move(points), std::move(taps));
}

}  // namespace trovalen::points
