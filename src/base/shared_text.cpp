#include "base/shared_text.h"

#include <boost/unordered/unordered_flat_set.hpp>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace trovalen {
namespace {

// The texts are spread over shards by their hash, each with its own lock, so that stores taking
// texts on different threads rarely wait for each other. A slot number holds the shard in its low
// bits and the place in the shard above them; place 0 is never used, so slot 0 is the empty text.
constexpr std::uint32_t kShardBits = 4;
constexpr std::uint32_t kShards = 1u << kShardBits;
constexpr std::uint32_t kChunkSlots = 4096;
constexpr std::uint32_t kChunks = 1u << 14;

// Texts up to this size (viewer ids, most nicks and handles) are kept in their slot: no block of
// their own to allocate, and a look-up that finds them reads one place less.
constexpr std::uint32_t kInlineSize = 24;

struct Slot {
  std::atomic<std::uint32_t> refs{0};
  std::uint32_t size = 0;
  std::size_t hash = 0;
  union {
    char* data = nullptr;  // a longer text's own block
    char inline_text[kInlineSize];
  };
  std::uint32_t next_free = 0;
  bool deferred = false;  // on the list of texts kept for a pin

  [[nodiscard]] const char* chars() const { return size <= kInlineSize ? inline_text : data; }
  void hold(std::string_view text) {
    size = static_cast<std::uint32_t>(text.size());
    if (text.size() > kInlineSize) data = new char[text.size()];
    std::memcpy(size <= kInlineSize ? inline_text : data, text.data(), text.size());
  }
  void let_go() {
    if (size > kInlineSize) delete[] data;
    data = nullptr;
    size = 0;
  }
};

std::size_t hash_text(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::atomic<int>& pins() {
  static std::atomic<int> count{0};
  return count;
}

class Shard {
 public:
  // Chunks of slots that never move once made, so that a text is read without the lock.
  Slot& at(std::uint32_t place) const {
    return chunks_[place / kChunkSlots].load(std::memory_order_acquire)[place % kChunkSlots];
  }

  // Under the lock: the place of `text`, one more holder counted; stored when new.
  std::uint32_t take(std::string_view text, std::size_t hash) {
    std::lock_guard lock(mutex_);
    if (auto found = index_.find(Key{text, hash}); found != index_.end()) {
      at(*found).refs.fetch_add(1, std::memory_order_relaxed);
      return *found;
    }
    const std::uint32_t place = new_place();
    Slot& slot = at(place);
    slot.hash = hash;
    slot.hold(text);
    slot.refs.store(1, std::memory_order_relaxed);
    index_.insert(place);
    return place;
  }

  // The place of a text someone holds, one more holder counted; 0 when nobody does.
  std::uint32_t find(std::string_view text, std::size_t hash) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(Key{text, hash});
    if (found == index_.end()) return 0;
    Slot& slot = at(*found);
    if (slot.refs.load(std::memory_order_relaxed) == 0) return 0;  // kept only for a pin
    slot.refs.fetch_add(1, std::memory_order_relaxed);
    return *found;
  }

  // The last holder of `place` may be going: the text is freed unless someone took it again
  // meanwhile, or kept while a pin lives.
  void release_last(std::uint32_t place) {
    std::lock_guard lock(mutex_);
    Slot& slot = at(place);
    if (slot.refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (pins().load() > 0) {
      if (!std::exchange(slot.deferred, true)) deferred_.push_back(place);
    } else {
      free_place(place);
    }
  }

  // After the last pin: the texts kept for it that nobody took again are freed.
  void free_deferred() {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> kept;
    for (std::uint32_t place : deferred_) {
      Slot& slot = at(place);
      // Freed already (taken again, then let go with no pin), maybe holding another text since.
      if (!slot.deferred) continue;
      if (pins().load() > 0) {
        kept.push_back(place);
      } else if (slot.refs.load(std::memory_order_relaxed) == 0) {
        free_place(place);
      } else {
        slot.deferred = false;  // taken again: it lives on
      }
    }
    deferred_ = std::move(kept);
  }

  std::size_t stored() {
    std::lock_guard lock(mutex_);
    return index_.size();
  }

 private:
  struct Key {
    std::string_view text;
    std::size_t hash;
  };
  struct Hash {
    using is_transparent = void;
    using is_avalanching = void;
    const Shard* shard;
    std::size_t operator()(std::uint32_t place) const { return shard->at(place).hash; }
    std::size_t operator()(const Key& key) const { return key.hash; }
  };
  struct Equal {
    using is_transparent = void;
    const Shard* shard;
    std::string_view text(std::uint32_t place) const {
      const Slot& slot = shard->at(place);
      return {slot.chars(), slot.size};
    }
    bool operator()(std::uint32_t a, std::uint32_t b) const { return a == b; }
    bool operator()(const Key& key, std::uint32_t place) const { return key.text == text(place); }
    bool operator()(std::uint32_t place, const Key& key) const { return key.text == text(place); }
  };

  std::uint32_t new_place() {
    if (free_head_ != 0) {
      const std::uint32_t place = free_head_;
      free_head_ = at(place).next_free;
      return place;
    }
    const std::uint32_t place = next_place_++;
    const std::uint32_t chunk = place / kChunkSlots;
    if (chunks_[chunk].load(std::memory_order_relaxed) == nullptr) {
      owned_.push_back(std::make_unique<Slot[]>(kChunkSlots));
      chunks_[chunk].store(owned_.back().get(), std::memory_order_release);
    }
    return place;
  }

  void free_place(std::uint32_t place) {
    index_.erase(place);
    Slot& slot = at(place);
    slot.let_go();
    slot.deferred = false;
    slot.next_free = free_head_;
    free_head_ = place;
  }

  std::mutex mutex_;
  std::unique_ptr<std::atomic<Slot*>[]> chunks_ = std::make_unique<std::atomic<Slot*>[]>(kChunks);
  std::vector<std::unique_ptr<Slot[]>> owned_;
  std::uint32_t next_place_ = 1;
  std::uint32_t free_head_ = 0;
  std::vector<std::uint32_t> deferred_;
  boost::unordered_flat_set<std::uint32_t, Hash, Equal> index_{0, Hash{this}, Equal{this}};
};

// Never destroyed: holders in static objects may let their texts go at exit.
std::array<Shard, kShards>& shards() {
  static auto* all = new std::array<Shard, kShards>();
  return *all;
}

Shard& shard_of(std::uint32_t slot) { return shards()[slot & (kShards - 1)]; }
std::uint32_t place_of(std::uint32_t slot) { return slot >> kShardBits; }
std::uint32_t slot_of(std::uint32_t shard, std::uint32_t place) { return (place << kShardBits) | shard; }

}  // namespace

SharedText::SharedText(std::string_view text) {
  if (text.empty()) return;
  const std::size_t hash = hash_text(text);
  const auto shard = static_cast<std::uint32_t>(hash >> 7) & (kShards - 1);
  slot_ = slot_of(shard, shards()[shard].take(text, hash));
}

std::optional<SharedText> SharedText::find(std::string_view text) {
  if (text.empty()) return SharedText();
  const std::size_t hash = hash_text(text);
  const auto shard = static_cast<std::uint32_t>(hash >> 7) & (kShards - 1);
  const std::uint32_t place = shards()[shard].find(text, hash);
  if (place == 0) return std::nullopt;
  SharedText found;
  found.slot_ = slot_of(shard, place);
  return found;
}

SharedText::SharedText(const SharedText& other) noexcept : slot_(other.slot_) {
  if (slot_ != 0) shard_of(slot_).at(place_of(slot_)).refs.fetch_add(1, std::memory_order_relaxed);
}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
  if (slot_ != other.slot_) {
    SharedText copy(other);
    std::swap(slot_, copy.slot_);
  }
  return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    other.slot_ = 0;
  }
  return *this;
}

void SharedText::release() noexcept {
  if (slot_ == 0) return;
  Shard& shard = shard_of(slot_);
  const std::uint32_t place = place_of(slot_);
  std::atomic<std::uint32_t>& refs = shard.at(place).refs;
  std::uint32_t count = refs.load(std::memory_order_relaxed);
  // Not the last holder: one fewer, without the lock. The last one goes under it, so that a text
  // found again meanwhile is not freed.
  while (count > 1) {
    if (refs.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
      slot_ = 0;
      return;
    }
  }
  shard.release_last(place);
  slot_ = 0;
}

std::string_view SharedText::view() const { return view_of(slot_); }

std::string_view SharedText::view_of(std::uint32_t slot) {
  if (slot == 0) return {};
  const Slot& found = shard_of(slot).at(place_of(slot));
  return {found.chars(), found.size};
}

std::size_t SharedText::content_hash() const {
  if (slot_ == 0) return hash_text({});
  return shard_of(slot_).at(place_of(slot_)).hash;
}

std::size_t SharedText::stored_for_testing() {
  std::size_t count = 0;
  for (Shard& shard : shards()) count += shard.stored();
  return count;
}

SharedText::Pin::Pin() { pins().fetch_add(1); }

SharedText::Pin::~Pin() {
  if (pins().fetch_sub(1) != 1) return;
  for (Shard& shard : shards()) shard.free_deferred();
}

}  // namespace trovalen
