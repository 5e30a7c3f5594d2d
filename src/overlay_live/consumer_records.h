// What the live-event consumer queues for the alerts, hearts and cannon overlays: one alert shown
// at a time per alerts overlay, and the latest bursts of hearts and cannon shots that the pages
// play once each.
#pragma once

#include "overlay_store/game_state.h"
#include "overlay_store/settings_feeds.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace trovalen::overlay_live {

// The gift an alert or a cannon shot shows.
struct ShownGift {
  std::string name;
  std::uint64_t gift_id = 0;
  std::uint32_t diamonds = 0;  // per gift
  std::uint32_t count = 1;     // at least 1
  std::uint64_t value = 0;     // diamonds times count
  friend bool operator==(const ShownGift&, const ShownGift&) = default;
};

// One alert of an alerts overlay.
struct Alert {
  overlay_store::Viewer viewer;
  overlay_store::AlertType type = overlay_store::AlertType::gift;
  std::optional<ShownGift> gift;  // gifts only
  std::uint32_t months = 0;       // subscriptions only
  friend bool operator==(const Alert&, const Alert&) = default;
};

// A like burst for the hearts overlays; the viewer is none for likes without one.
struct HeartsBurst {
  std::optional<overlay_store::Viewer> viewer;
  std::uint32_t count = 0;
  std::uint64_t seq = 0;
  std::uint64_t at_ms = 0;
  friend bool operator==(const HeartsBurst&, const HeartsBurst&) = default;
};

// A gift fired by the cannon overlays.
struct CannonShot {
  overlay_store::Viewer viewer;
  ShownGift gift;
  std::uint64_t seq = 0;
  std::uint64_t at_ms = 0;
  friend bool operator==(const CannonShot&, const CannonShot&) = default;
};

inline constexpr std::size_t kMaxHeartsBursts = 30;
inline constexpr std::size_t kMaxCannonShots = 30;

// The latest items, oldest first; `seq_counter` only grows, so a page plays each item once.
template <class Item>
struct LatestItems {
  std::deque<Item> items;
  std::uint64_t seq_counter = 0;
};

}  // namespace trovalen::overlay_live
