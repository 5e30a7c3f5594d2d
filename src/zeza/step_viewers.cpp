// The viewer bookkeeping of real events: the points store's handle mapping, the taps, and points
// by the scale. Only events of a viewer with an id reach it.
#include "base/saturating.h"
#include "base/text.h"
#include "zeza/bookkeeping.h"
#include "zeza/live_steps.h"
#include "zeza/recent_keys.h"

#include <mutex>
#include <unordered_set>

namespace trovalen::zeza {
namespace {

using internal::gift_value;
using internal::mid_streak;
using internal::viewer_of;

bool identified(const ZezaEvent& event) { return event.user && !trim_white_space(event.user->id).empty(); }

// Maps the viewer's handle to its id; a new live starts (or carries over) the points board.
class PointsHandles final : public LiveEventConsumer {
 public:
  explicit PointsHandles(std::shared_ptr<PointsStore> points) : points_(std::move(points)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (!identified(event)) return;
    if (auto key = handle_mapping(*event.user)) points_->map_handle(*key, event.user->id);
  }
  void on_new_live(const std::string& account) override { points_->begin_zeza_board(account); }

 private:
  std::shared_ptr<PointsStore> points_;
};

// Points by the scale, with the points guard: viewers whose follow already earned points in
// this live, and the paid-chat cooldown.
class PointsAward final : public LiveEventConsumer {
 public:
  PointsAward(std::shared_ptr<PointsStore> points, PointsScale scale, std::shared_ptr<const Clock> clock)
      : points_(std::move(points)), scale_(scale), clock_(std::move(clock)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (!identified(event)) return;
    const ZezaUser& user = *event.user;
    const std::uint64_t now = clock_->now_ms();
    std::uint64_t amount = 0;
    if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) {
      amount = mid_streak(*gift) ? 0 : mul_saturating(scale_.diamond, gift_value(*gift));
    } else if (const auto* like = event.kind.get_if<ZezaEventKind::Like>()) {
      amount = mul_saturating(scale_.like, like->count);
    } else if (event.kind.is<ZezaEventKind::Follow>()) {
      if (scale_.follow == 0) return;
      std::lock_guard lock(guard_);
      if (!counted_followers_.insert(user.id).second) return;
      amount = scale_.follow;
    } else if (event.kind.is<ZezaEventKind::Share>()) {
      amount = scale_.share;
    } else if (event.kind.is<ZezaEventKind::Subscribe>()) {
      amount = scale_.subscribe;
    } else if (event.kind.is<ZezaEventKind::Chat>()) {
      if (scale_.chat == 0) return;
      std::lock_guard lock(guard_);
      if (!note_recent_key(chat_cooldown_, user.id, now)) return;
      amount = scale_.chat;
    }
    if (amount != 0) points_->award_points(viewer_of(user), amount);
  }

  // Follows count again in a new live; the chat cooldown stays.
  void on_new_live(const std::string&) override {
    std::lock_guard lock(guard_);
    counted_followers_.clear();
  }

 private:
  std::shared_ptr<PointsStore> points_;
  const PointsScale scale_;
  std::shared_ptr<const Clock> clock_;
  std::mutex guard_;
  std::unordered_set<std::string> counted_followers_;
  RecentKeys chat_cooldown_{kChatPointsWindowMs};
};

// The taps that count a viewer's likes.
class Taps final : public LiveEventConsumer {
 public:
  explicit Taps(std::shared_ptr<PointsStore> taps) : taps_(std::move(taps)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (!identified(event)) return;
    if (const auto* like = event.kind.get_if<ZezaEventKind::Like>())
      taps_->award_points(viewer_of(*event.user), like->count);
  }
  void on_new_live(const std::string& account) override { taps_->begin_zeza_board(account); }

 private:
  std::shared_ptr<PointsStore> taps_;
};

}  // namespace

void add_points_steps(LiveConsumers& live, std::shared_ptr<PointsStore> points, PointsScale scale,
                      std::shared_ptr<const Clock> clock) {
  if (!points) return;
  live.add(live_position::viewer_handles, std::make_shared<PointsHandles>(points), SimulatedEvents::kept_out);
  live.add(live_position::viewer_points, std::make_shared<PointsAward>(std::move(points), scale, std::move(clock)),
           SimulatedEvents::kept_out);
}

void add_taps_step(LiveConsumers& live, std::shared_ptr<PointsStore> taps) {
  if (!taps) return;
  live.add(live_position::viewer_profiles, std::make_shared<Taps>(std::move(taps)), SimulatedEvents::kept_out);
}

}  // namespace trovalen::zeza
