#include "points/live_awards.h"

#include "base/clock.h"
#include "base/recent_keys.h"
#include "base/saturating.h"
#include "base/text.h"
#include "live_records/gift_value.h"
#include "live_records/zeza_event.h"
#include "points/store.h"
#include "startup/live_consumers.h"

#include <mutex>
#include <unordered_set>

namespace trovalen::points {
namespace {

bool identified(const ZezaEvent& event) { return event.user && !trim_white_space(event.user->id).empty(); }

// The live adapter already cleaned the nick (64 characters) and kept only a platform avatar.
Viewer viewer_of(const ZezaUser& user) { return Viewer{user.id, user.nick, user.avatar}; }

// Maps the viewer's handle to its id; a new live starts (or carries over) the points board.
class HandlesConsumer final : public LiveEventConsumer {
 public:
  explicit HandlesConsumer(std::shared_ptr<PointsStore> points) : points_(std::move(points)) {}
  void on_live_event(const ZezaEvent& event) override {
    if (identified(event) && event.user->handle) record_handle(*points_, *event.user->handle, event.user->id);
  }
  void on_new_live(const std::string& account) override { begin_zeza(*points_, account); }

 private:
  std::shared_ptr<PointsStore> points_;
};

// The likes of each viewer.
class TapsConsumer final : public LiveEventConsumer {
 public:
  explicit TapsConsumer(std::shared_ptr<PointsStore> taps) : taps_(std::move(taps)) {}
  void on_live_event(const ZezaEvent& event) override {
    if (!identified(event)) return;
    if (const auto* like = event.kind.get_if<ZezaEventKind::Like>())
      award_points(*taps_, viewer_of(*event.user), like->count);
  }
  void on_new_live(const std::string& account) override { begin_zeza(*taps_, account); }

 private:
  std::shared_ptr<PointsStore> taps_;
};

// Points by the scale: a follow earns once per connection, a paid chat message once per window.
class PointsConsumer final : public LiveEventConsumer {
 public:
  PointsConsumer(std::shared_ptr<PointsStore> points, PointsScale scale, std::shared_ptr<const Clock> clock)
      : points_(std::move(points)), scale_(scale), clock_(std::move(clock)) {}

  void on_live_event(const ZezaEvent& event) override {
    if (!identified(event)) return;
    const std::string& id = event.user->id;
    if (event.kind.is<ZezaEventKind::Follow>()) {
      if (scale_.follow == 0) return;
      std::lock_guard lock(guard_);
      if (!followers_.insert(id).second) return;
    } else if (event.kind.is<ZezaEventKind::Chat>()) {
      if (scale_.chat == 0) return;
      std::lock_guard lock(guard_);
      if (!note_recent_key(chat_cooldown_, id, clock_->now_ms())) return;
    }
    award_points(*points_, viewer_of(*event.user), scaled_amount(event, scale_));
  }

  void on_new_live(const std::string&) override {
    std::lock_guard lock(guard_);
    followers_.clear();
  }

 private:
  std::shared_ptr<PointsStore> points_;
  const PointsScale scale_;
  std::shared_ptr<const Clock> clock_;
  std::mutex guard_;
  std::unordered_set<std::string> followers_;  // credited for a follow since the connection began
  RecentKeys chat_cooldown_{kChatPointsWindowMs};
};

}  // namespace

std::uint64_t scaled_amount(const ZezaEvent& event, const PointsScale& scale) {
  const ZezaEventKind& kind = event.kind;
  if (const auto* gift = kind.get_if<ZezaEventKind::Gift>()) {
    if (mid_streak(*gift)) return 0;
    return mul_saturating(scale.diamond, gift_value(*gift));
  }
  if (const auto* like = kind.get_if<ZezaEventKind::Like>()) return mul_saturating(scale.like, like->count);
  if (kind.is<ZezaEventKind::Follow>()) return scale.follow;
  if (kind.is<ZezaEventKind::Share>()) return scale.share;
  if (kind.is<ZezaEventKind::Subscribe>()) return scale.subscribe;
  if (kind.is<ZezaEventKind::Chat>()) return scale.chat;
  return 0;
}

void add_points_consumers(LiveConsumers& live, std::shared_ptr<PointsStore> points, std::shared_ptr<PointsStore> taps,
                          PointsScale scale, std::shared_ptr<const Clock> clock) {
  if (points)
    live.add(live_position::viewer_handles, std::make_shared<HandlesConsumer>(points), SimulatedEvents::kept_out);
  if (taps)
    live.add(live_position::viewer_profiles, std::make_shared<TapsConsumer>(std::move(taps)),
             SimulatedEvents::kept_out);
  if (points)
    live.add(live_position::viewer_points, std::make_shared<PointsConsumer>(std::move(points), scale, std::move(clock)),
             SimulatedEvents::kept_out);
}

}  // namespace trovalen::points
