#include "sharing/shared_creations.h"

namespace trovalen::sharing {

std::optional<SharedCreations::Entry> SharedCreations::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(id); it != entries_.end()) return it->second;
  return std::nullopt;
}

void SharedCreations::put(const std::string& id, Entry entry, bool changed) {
  {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(id, std::move(entry));
  }
  if (changed) advance();
}

void SharedCreations::drop(std::string_view id) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(id); it != entries_.end()) entries_.erase(it);
  }
  advance();
}

void SharedCreations::advance() const {
  // One step at a time: two changes never give one count.
  std::lock_guard lock(count_mutex_);
  changes_.notify();
}

}  // namespace trovalen::sharing
