// The statistics preview board: one board, kept apart from the live's statistics, that the
// interface fills with made-up gifts, combos and taps so that the top boards can be previewed
// before a live. The boards' preview pages read it as top gift, top combo and likers.
#pragma once

#include "async/change_channel.h"
#include "base/locked.h"
#include "gifts/catalogue_types.h"
#include "overlay_live/stats_board.h"
#include "overlay_store/game_state.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace trovalen::top_boards {

// The gifts the simulations show: the dearest gift of the catalogue and the rose.
struct PreviewGifts {
  std::string top_gift_name = "Lion";
  std::uint64_t top_gift_id = 6369;
  std::uint32_t top_gift_price = 29999;
  std::string rose_name = "Rose";
  std::uint64_t rose_id = 5655;
  std::uint32_t rose_price = 1;
};

// The gifts of a catalogue: a gift of the highest price (the lowest id among equals, so that the
// choice does not depend on the table's order) and gift 5655; the defaults for what it lacks.
[[nodiscard]] PreviewGifts preview_gifts_of(const gifts::GiftEntries& entries);

struct PreviewGiftSlot {
  overlay_store::Viewer viewer;
  std::string gift_name;
  std::uint32_t price = 0;
  std::uint64_t sequence = 0;
  friend bool operator==(const PreviewGiftSlot&, const PreviewGiftSlot&) = default;
};

struct PreviewComboSlot {
  overlay_store::Viewer viewer;
  std::string gift_name;
  std::uint32_t price = 0;
  std::uint64_t sequence = 0;
  std::uint32_t count = 0;
  friend bool operator==(const PreviewComboSlot&, const PreviewComboSlot&) = default;
};

struct PreviewTaps {
  overlay_store::Viewer viewer;
  std::uint64_t taps = 0;
  friend bool operator==(const PreviewTaps&, const PreviewTaps&) = default;
};

using PreviewTapMap = std::map<std::string, PreviewTaps, std::less<>>;

struct PreviewBoardData {
  std::optional<PreviewGiftSlot> gift;
  std::optional<PreviewComboSlot> combo;
  PreviewTapMap taps;          // by viewer id
  PreviewTapMap donors;        // by viewer id; read as the board's donors (diamonds), only ever emptied here
  std::uint64_t sequence = 0;  // simulations since start; never reset
  friend bool operator==(const PreviewBoardData&, const PreviewBoardData&) = default;
};

// One per application; shared by the commands that fill it and the streams that read it.
class StatsPreviewBoard {
 public:
  explicit StatsPreviewBoard(PreviewGifts gifts = {}) : gifts_(std::move(gifts)) {}

  [[nodiscard]] const PreviewGifts& gifts() const { return gifts_; }
  // Raised after every change, once the board's lock is released.
  [[nodiscard]] async::ChangeSignal changes() const { return changes_; }
  Locked<PreviewBoardData>& data() { return data_; }
  const Locked<PreviewBoardData>& data() const { return data_; }

 private:
  PreviewGifts gifts_;
  async::ChangeSignal changes_;
  Locked<PreviewBoardData> data_;
};

enum class PreviewSimulation : std::uint8_t { gift, combo, likes };

// Adds one made-up event of `kind` to the board, then raises its signal.
void simulate_preview(StatsPreviewBoard& board, PreviewSimulation kind);
// Empties the board (the sequence goes on), then raises its signal.
void clear_preview(StatsPreviewBoard& board);

// The board as a statistics board: the gift slot as the top gift, the combo slot as the top
// combo, the taps as the likers. Copied under the board's lock.
[[nodiscard]] overlay_live::Board preview_stats_board(const StatsPreviewBoard& board);

}  // namespace trovalen::top_boards
