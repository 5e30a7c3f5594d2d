#include "top_boards/preview_board.h"

#include "base/saturating.h"

#include <string>

namespace trovalen::top_boards {
namespace {

constexpr std::uint64_t kRoseId = 5655;
constexpr std::uint64_t kTappers = 10;

// Simulated viewer number i: "apercu-<i>", "Viewer <i>", no picture.
overlay_store::Viewer preview_viewer(std::uint64_t i) {
  return {"apercu-" + std::to_string(i), "Viewer " + std::to_string(i), std::nullopt};
}

}  // namespace

PreviewGifts preview_gifts_of(const gifts::GiftEntries& entries) {
  PreviewGifts out;
  const gifts::GiftEntry* dearest = nullptr;
  for (const auto& [id, entry] : entries) {
    if (!dearest || entry.diamonds > dearest->diamonds || (entry.diamonds == dearest->diamonds && id < dearest->id))
      dearest = &entry;
  }
  if (dearest) {
    out.top_gift_name = dearest->name;
    out.top_gift_id = dearest->id;
    out.top_gift_price = dearest->diamonds;
  }
  if (auto rose = entries.find(kRoseId); rose != entries.end()) {
    out.rose_name = rose->second.name;
    out.rose_price = rose->second.diamonds;
  }
  return out;
}

void simulate_preview(StatsPreviewBoard& board, PreviewSimulation kind) {
  const PreviewGifts& gifts = board.gifts();
  board.data().with([&](PreviewBoardData& data) {
    const std::uint64_t n = ++data.sequence;
    switch (kind) {
      case PreviewSimulation::gift:
        data.gift = PreviewGiftSlot{preview_viewer(n % 9 + 1), gifts.top_gift_name, gifts.top_gift_price, n};
        break;
      case PreviewSimulation::combo:
        data.combo = PreviewComboSlot{preview_viewer(n % 9 + 1), gifts.rose_name, gifts.rose_price, n,
                                      static_cast<std::uint32_t>(50 * (n % 6) + 50)};
        break;
      case PreviewSimulation::likes:
        for (std::uint64_t i = 1; i <= kTappers; ++i) {
          overlay_store::Viewer viewer = preview_viewer(i);
          auto [entry, added] = data.taps.try_emplace(viewer.id, PreviewTaps{viewer, 0});
          // Viewer 1 gains the most and viewer 10 the least, so the order stays while the numbers grow.
          entry->second.taps = add_saturating(entry->second.taps, 10 * (11 - i) + (i * n) % 7);
        }
        break;
    }
  });
  board.changes().notify();
}

void clear_preview(StatsPreviewBoard& board) {
  board.data().with([](PreviewBoardData& data) {
    data.gift.reset();
    data.combo.reset();
    data.taps = {};
    data.donors = {};
  });
  board.changes().notify();
}

overlay_live::Board preview_stats_board(const StatsPreviewBoard& board) {
  const PreviewGifts& gifts = board.gifts();
  overlay_live::Board out;
  board.data().with([&](const PreviewBoardData& data) {
    for (const auto& [id, entry] : data.taps) out.likes.emplace(id, overlay_live::Liker{entry.viewer, entry.taps});
    for (const auto& [id, entry] : data.donors)
      out.donors.emplace(id, overlay_live::Donor{entry.viewer, entry.taps, std::nullopt});
    if (data.gift)
      out.top_gift =
          overlay_live::BestGift{data.gift->viewer, {gifts.top_gift_id, data.gift->gift_name, data.gift->price}, 0};
    if (data.combo)
      out.top_combo = overlay_live::BestCombo{
          data.combo->viewer, {gifts.rose_id, data.combo->gift_name, data.combo->price}, data.combo->count, 0};
  });
  return out;
}

}  // namespace trovalen::top_boards
