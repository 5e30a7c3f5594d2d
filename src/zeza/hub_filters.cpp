#include "zeza/hub_filters.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include <limits>

namespace trovalen::zeza {
namespace {

// Age of an entry; 0 when the clock went back.
std::uint64_t age(std::uint64_t now_ms, std::uint64_t at_ms) { return now_ms > at_ms ? now_ms - at_ms : 0; }

}  // namespace

bool EventDeduplicator::admit(std::string_view id, std::uint64_t now_ms) {
  while (!order_.empty() && age(now_ms, order_.front().first) >= window_ms_) {
    ids_.erase(order_.front().second);
    order_.pop_front();
  }
  std::string key(id);
  if (ids_.contains(key)) return false;
  if (capacity_ == 0) return true;
  while (order_.size() >= capacity_) {
    ids_.erase(order_.front().second);
    order_.pop_front();
  }
  ids_.insert(key);
  order_.emplace_back(now_ms, std::move(key));
  return true;
}

RateDecision DispatchRateLimiter::admit(const std::string& dispatch_id) {
  const std::uint64_t now = clock_->now_ms();
  while (!remembered_order_.empty() && age(now, remembered_order_.front().first) >= id_memory_ms_) {
    auto found = remembered_.find(remembered_order_.front().second);
    // The map holds the newest time of the id; an older queue entry of it goes alone.
    if (found != remembered_.end() && found->second == remembered_order_.front().first) remembered_.erase(found);
    remembered_order_.pop_front();
  }
  if (auto found = remembered_.find(dispatch_id); found != remembered_.end()) {
    if (age(now, found->second) < id_memory_ms_) return RateDecision::Remembered;
    remembered_.erase(found);
  }
  while (!recent_.empty() && age(now, recent_.front()) >= window_ms_) recent_.pop_front();
  if (recent_.size() < limit_) {
    recent_.push_back(now);
    remembered_.insert_or_assign(dispatch_id, now);
    remembered_order_.emplace_back(now, dispatch_id);
    return RateDecision::Accepted;
  }
  if (refused_ != std::numeric_limits<std::uint32_t>::max()) ++refused_;
  return RateDecision::Refused;
}

std::optional<std::uint32_t> DispatchRateLimiter::take_refusal_warning() {
  const std::uint64_t now = clock_->now_ms();
  if (refused_ == 0) return std::nullopt;
  if (last_warning_ms_ && age(now, *last_warning_ms_) < kRefusalWarningSpacingMs) return std::nullopt;
  last_warning_ms_ = now;
  return std::exchange(refused_, 0);
}

std::string make_dispatch_id(const std::optional<std::string>& source_id, std::size_t position) {
  if (source_id) return fmt::format("{}#{}", *source_id, position);
  thread_local boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

}  // namespace trovalen::zeza
