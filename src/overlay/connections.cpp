#include "overlay/connections.h"

#include <utility>

namespace trovalen::overlay {

struct ConnectionTable::Shared {
  std::mutex mutex;
  std::list<Entry*> idle;   // oldest first
  std::size_t closing = 0;  // closed to make room, not yet ended: no longer counted against the cap
  Counts counts;
};

ConnectionTable::ConnectionTable(ConnectionSettings settings)
    : settings_(settings), shared_(std::make_shared<Shared>()) {}

ConnectionTable::Entry::Entry(std::shared_ptr<Shared> shared, std::function<void()> close)
    : shared_(std::move(shared)), close_(std::move(close)) {}

ConnectionTable::Entry::~Entry() {
  std::lock_guard lock(shared_->mutex);
  if (idle_) shared_->idle.erase(in_idle_);
  if (closing_) --shared_->closing;
  --shared_->counts.open;
}

void ConnectionTable::Entry::idle() {
  std::lock_guard lock(shared_->mutex);
  if (idle_ || closing_) return;
  in_idle_ = shared_->idle.insert(shared_->idle.end(), this);
  idle_ = true;
}

void ConnectionTable::Entry::busy() {
  std::lock_guard lock(shared_->mutex);
  if (!idle_) return;
  shared_->idle.erase(in_idle_);
  idle_ = false;
}

std::function<void()> ConnectionTable::take_oldest_idle() {
  if (shared_->idle.empty()) return {};
  Entry* oldest = shared_->idle.front();
  shared_->idle.pop_front();
  oldest->idle_ = false;
  oldest->closing_ = true;
  ++shared_->closing;
  ++shared_->counts.evicted;
  // A copy: the entry may end on its own thread as soon as the mutex is released.
  return oldest->close_;
}

std::unique_ptr<ConnectionTable::Entry> ConnectionTable::admit(std::function<void()> close) {
  std::function<void()> make_room;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->counts.open - shared_->closing >= settings_.max_open) {
      make_room = take_oldest_idle();
      if (!make_room) {
        ++shared_->counts.turned_away;
        return nullptr;
      }
    }
    ++shared_->counts.open;
    ++shared_->counts.admitted;
  }
  if (make_room) make_room();
  return std::make_unique<Entry>(shared_, std::move(close));
}

void ConnectionTable::accepting() {
  std::lock_guard lock(shared_->mutex);
  ++shared_->counts.accept_attempts;
}

void ConnectionTable::set_out_of_descriptors_for_testing(bool on) { failing_for_testing_ = on; }

bool ConnectionTable::out_of_descriptors_for_testing() const { return failing_for_testing_; }

void ConnectionTable::out_of_descriptors() {
  std::function<void()> make_room;
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->counts.accept_pauses;
    make_room = take_oldest_idle();
  }
  if (make_room) make_room();
}

ConnectionTable::Counts ConnectionTable::counts() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->counts;
}

}  // namespace trovalen::overlay
