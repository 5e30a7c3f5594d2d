// The shared creations that overlay pages and moderation previews show, by share id, with the
// change counter that wakes whoever watches them.
#pragma once

#include "async/change_channel.h"
#include "creation_kit/records.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::sharing {

class SharedCreations {
 public:
  struct Entry {
    std::optional<creations::Creation> creation;
    std::chrono::steady_clock::time_point stored;
    bool moderation = false;  // a moderator's preview, perhaps of a hidden version
  };

  [[nodiscard]] std::optional<Entry> find(std::string_view id) const;
  // Stores (or replaces) the entry of `id`, then moves the counter when the creation `changed`.
  void put(const std::string& id, Entry entry, bool changed = true);
  // Removes the entry of `id` when there is one, then moves the counter in every case.
  void drop(std::string_view id);

  // Moves by one with every change.
  [[nodiscard]] const async::ChangeSignal& changed() const { return changes_; }
  [[nodiscard]] std::uint64_t change_count() const { return changes_.version(); }

 private:
  void advance() const;

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  mutable std::mutex count_mutex_;
  async::ChangeSignal changes_;
};

}  // namespace trovalen::sharing
