// One period's board of the live statistics as the leaderboards read it: every viewer's likes,
// every donor's diamonds and best gift, and the period's best gift and best combo.
#pragma once

#include "overlay_store/game_state.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace trovalen::overlay_live {

struct Liker {
  overlay_store::Viewer viewer;
  std::uint64_t likes = 0;
  friend bool operator==(const Liker&, const Liker&) = default;
};

struct Donor {
  overlay_store::Viewer viewer;
  std::uint64_t diamonds = 0;
  std::optional<overlay_store::GiftRef> best;  // the dearest gift they sent
  friend bool operator==(const Donor&, const Donor&) = default;
};

struct BestCombo {
  overlay_store::Viewer viewer;
  overlay_store::GiftRef gift;
  std::uint32_t count = 0;
  std::uint64_t at_ms = 0;
  friend bool operator==(const BestCombo&, const BestCombo&) = default;
};

struct BestGift {
  overlay_store::Viewer viewer;
  overlay_store::GiftRef gift;
  std::uint64_t at_ms = 0;
  friend bool operator==(const BestGift&, const BestGift&) = default;
};

// Keyed by the viewer's key.
struct Board {
  std::map<std::string, Liker, std::less<>> likes;
  std::map<std::string, Donor, std::less<>> donors;
  std::optional<BestCombo> top_combo;
  std::optional<BestGift> top_gift;
  friend bool operator==(const Board&, const Board&) = default;
};

}  // namespace trovalen::overlay_live
