#include "zeza/action_feed.h"

#include "base/text.h"

namespace trovalen::zeza {

void ActionFeed::record(ActionFeedEntry entry) {
  std::lock_guard lock(mutex_);
  entry.seq = ++counter_;
  entries_.push_front(std::move(entry));
  while (entries_.size() > kCapacity) entries_.pop_back();
}

bool ActionFeed::settle(const DispatchReport& report) {
  std::lock_guard lock(mutex_);
  for (ActionFeedEntry& entry : entries_) {
    if (entry.dispatch_id != report.dispatch_id || entry.status != FeedStatus::Pending) continue;
    switch (report.status) {
      case DispatchStatus::Applied: entry.status = FeedStatus::Ok; return true;
      case DispatchStatus::Queued: return false;
      case DispatchStatus::Rejected:
      case DispatchStatus::Unsupported:
      case DispatchStatus::NotReady:
        entry.status = FeedStatus::Failed;
        entry.message = sanitize_text(report.message, 80);
        return true;
    }
    return false;
  }
  return false;
}

std::vector<ActionFeedEntry> ActionFeed::entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

std::uint64_t ActionFeed::counter() const {
  std::lock_guard lock(mutex_);
  return counter_;
}

bool ZezaIndicator::update(std::string_view state, std::uint64_t now_ms) {
  std::lock_guard lock(mutex_);
  bool changed = state_.state != state;
  state_.state = std::string(state);
  if (state == "connected" && !state_.live_start_ms) {
    state_.live_start_ms = now_ms;
    changed = true;
  }
  if (changed) ++state_.version;
  return changed;
}

ZezaIndicatorState ZezaIndicator::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

}  // namespace trovalen::zeza
