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
constexpr std::uint32_t kShardBits = 6;
constexpr std::uint32_t kShards = 1u << kShardBits;
constexpr std::uint32_t kChunkSlots = 1024;
constexpr std::uint32_t kChunks = 1u << 12;

// Texts up to this size (viewer ids, most nicks and handles) are kept in their slot: no block of
// their own to allocate, and a look-up that finds them reads one place less.
constexpr std::uint32_t kInlineSize = 20;

// Half a line of the cache, never across two: one read finds a short text whole with the high
// half of its hash, which the index and the tables keyed by content use (see content_hash). The
// bytes hold the text, or where a longer one lies, or, in a free slot, the next free one.
struct alignas(32) Slot {
  std::atomic<std::uint32_t> refs{0};
  std::uint32_t size = 0;
  std::uint32_t tag = 0;
  char bytes[kInlineSize];

  [[nodiscard]] const char* chars() const { return size <= kInlineSize ? bytes : block(); }
  [[nodiscard]] char* block() const {
    char* data = nullptr;
    std::memcpy(&data, bytes, sizeof data);
    return data;
  }
  void hold(std::string_view text, std::uint32_t text_tag) {
    size = static_cast<std::uint32_t>(text.size());
    tag = text_tag;
    if (text.size() <= kInlineSize) {
      std::memcpy(bytes, text.data(), text.size());
      return;
    }
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    std::memcpy(bytes, &data, sizeof data);
  }
  void let_go() {
    if (size > kInlineSize) delete[] block();
    size = 0;
  }
  [[nodiscard]] std::uint32_t next_free() const {
    std::uint32_t next = 0;
    std::memcpy(&next, bytes, sizeof next);
    return next;
  }
  void set_next_free(std::uint32_t next) { std::memcpy(bytes, &next, sizeof next); }
};
static_assert(sizeof(Slot) == 32);

std::size_t hash_text(std::string_view text) { return std::hash<std::string_view>{}(text); }
// The high half of a text's hash: what the index keeps of it, and the text's content hash.
std::uint32_t tag_of(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

std::atomic<int>& pins() {
  static std::atomic<int> count{0};
  return count;
}

// A line of the cache of its own: a lock taken on one shard does not slow the threads using the next.
class alignas(64) Shard {
 public:
  // Chunks of slots that never move once made, so that a text is read without the lock.
  Slot& at(std::uint32_t place) const {
    return chunks_[place / kChunkSlots].load(std::memory_order_acquire)[place % kChunkSlots];
  }

  // Under the lock: the place of `text`, one more holder counted; stored when new.
  std::uint32_t take(std::string_view text, std::size_t hash) {
    std::lock_guard lock(mutex_);
    const Probe probe = probe_for(text, hash);
    if (probe.place != 0) {
      at(probe.place).refs.fetch_add(1, std::memory_order_relaxed);
      return probe.place;
    }
    const std::uint32_t place = new_place();
    Slot& slot = at(place);
    slot.hold(text, tag_of(hash));
    slot.refs.store(1, std::memory_order_relaxed);
    add_to_index(probe.at, tag_of(hash), place);
    return place;
  }

  // Asks the processor for what taking `text` will read, without waiting for it: the index entry
  // its hash names and, when that entry already holds a text with the same bits of hash (read by
  // a call of a few texts before), that text's slot.
  // The first needs no lock: a prefetch of an index already replaced reads nothing and fails
  // nothing, so the index's place and size are only published for it.
  void prefetch(std::size_t hash) const {
    const std::uintptr_t table = published_table_.load(std::memory_order_relaxed);
    const std::size_t mask = published_mask_.load(std::memory_order_relaxed);
    if (table == 0) return;
    __builtin_prefetch(reinterpret_cast<const void*>(table + (tag_of(hash) & mask) * sizeof(Entry)));
  }
  void prefetch_slot(std::size_t hash) {
    std::lock_guard lock(mutex_);
    if (entries_.empty()) return;
    const Entry entry = entries_[home_of(tag_of(hash))];
    if (entry.place == 0 || entry.tag != tag_of(hash)) return;
    __builtin_prefetch(&at(entry.place));
  }

  // The place of a text someone holds, one more holder counted; 0 when nobody does.
  std::uint32_t find(std::string_view text, std::size_t hash) {
    std::lock_guard lock(mutex_);
    const std::uint32_t place = probe_for(text, hash).place;
    if (place == 0) return 0;
    Slot& slot = at(place);
    if (slot.refs.load(std::memory_order_relaxed) == 0) return 0;  // kept only for a pin
    slot.refs.fetch_add(1, std::memory_order_relaxed);
    return place;
  }

  // The last holder of `place` may be going: the text is freed unless someone took it again
  // meanwhile, or kept while a pin lives.
  void release_last(std::uint32_t place) {
    std::lock_guard lock(mutex_);
    Slot& slot = at(place);
    if (slot.refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (pins().load() > 0) {
      deferred_.insert(place);
    } else {
      free_place(place);
    }
  }

  // After the last pin: the texts kept for it that nobody took again are freed.
  void free_deferred() {
    std::lock_guard lock(mutex_);
    // A text taken again, then let go with no pin, was freed already and left the set.
    const std::vector<std::uint32_t> places(deferred_.begin(), deferred_.end());
    deferred_.clear();
    for (std::uint32_t place : places) {
      if (pins().load() > 0) {
        deferred_.insert(place);
      } else if (at(place).refs.load(std::memory_order_relaxed) == 0) {
        free_place(place);
      }  // else taken again: it lives on
    }
  }

  std::size_t stored() {
    std::lock_guard lock(mutex_);
    return indexed_;
  }

 private:
  // The index: open addressing over entries that hold the place of a text with 32 bits of its
  // hash, probed one after the other from the entry the hash names. A look-up reads one entry's
  // line and, when the bits agree, the slot's text; the table never reads a slot to move entries.
  struct Entry {
    std::uint32_t tag = 0;
    std::uint32_t place = 0;  // 0: a free entry
  };
  struct Probe {
    std::uint32_t place = 0;  // the text's, or 0 when it is not indexed
    std::size_t at = 0;       // where it is, or the free entry that would take it
  };
  std::size_t home_of(std::uint32_t tag) const { return tag & (entries_.size() - 1); }

  Probe probe_for(std::string_view text, std::size_t hash) const {
    if (entries_.empty()) return {};
    const std::uint32_t tag = tag_of(hash);
    const std::size_t mask = entries_.size() - 1;
    for (std::size_t i = home_of(tag);; i = (i + 1) & mask) {
      const Entry entry = entries_[i];
      if (entry.place == 0) return {0, i};
      if (entry.tag == tag) {
        const Slot& slot = at(entry.place);
        if (std::string_view(slot.chars(), slot.size) == text) return {entry.place, i};
      }
    }
  }

  void add_to_index(std::size_t free_at, std::uint32_t tag, std::uint32_t place) {
    // At most four entries in five taken: probes stay short, and the index stays smaller than the
    // texts it finds.
    if ((indexed_ + 1) * 5 > entries_.size() * 4) {
      grow();
      const std::size_t mask = entries_.size() - 1;
      free_at = home_of(tag);
      while (entries_[free_at].place != 0) free_at = (free_at + 1) & mask;
    }
    entries_[free_at] = Entry{tag, place};
    ++indexed_;
  }

  void grow() {
    std::vector<Entry> old =
        std::exchange(entries_, std::vector<Entry>(std::max<std::size_t>(64, entries_.size() * 2)));
    const std::size_t mask = entries_.size() - 1;
    for (const Entry entry : old) {
      if (entry.place == 0) continue;
      std::size_t i = home_of(entry.tag);
      while (entries_[i].place != 0) i = (i + 1) & mask;
      entries_[i] = entry;
    }
    published_table_.store(reinterpret_cast<std::uintptr_t>(entries_.data()), std::memory_order_relaxed);
    published_mask_.store(mask, std::memory_order_relaxed);
  }

  // Takes the entry of `place` out, moving back the entries after it that their probe would no
  // longer reach, so that no look-up stops early at the hole.
  void remove_from_index(std::uint32_t place) {
    const std::size_t mask = entries_.size() - 1;
    const Slot& slot = at(place);
    std::size_t hole = home_of(slot.tag);
    while (entries_[hole].place != place) hole = (hole + 1) & mask;
    for (std::size_t next = (hole + 1) & mask; entries_[next].place != 0; next = (next + 1) & mask) {
      const std::size_t home = home_of(entries_[next].tag);
      // Whether `home` lies cyclically in (hole, next]: then the entry stays where it is.
      const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      entries_[hole] = entries_[next];
      hole = next;
    }
    entries_[hole] = Entry{};
    --indexed_;
  }

  std::uint32_t new_place() {
    if (free_head_ != 0) {
      const std::uint32_t place = free_head_;
      free_head_ = at(place).next_free();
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
    remove_from_index(place);
    Slot& slot = at(place);
    slot.let_go();
    deferred_.erase(place);
    slot.set_next_free(free_head_);
    free_head_ = place;
  }

  std::mutex mutex_;
  std::unique_ptr<std::atomic<Slot*>[]> chunks_ = std::make_unique<std::atomic<Slot*>[]>(kChunks);
  std::vector<std::unique_ptr<Slot[]>> owned_;
  std::uint32_t next_place_ = 1;
  std::uint32_t free_head_ = 0;
  boost::unordered_flat_set<std::uint32_t> deferred_;  // texts kept for a pin
  std::vector<Entry> entries_;
  std::size_t indexed_ = 0;
  std::atomic<std::uintptr_t> published_table_{0};
  std::atomic<std::size_t> published_mask_{0};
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

std::vector<SharedText> SharedText::take_all(std::span<const std::string_view> texts) {
  // The texts are taken in order; what taking the texts a little further on will read is asked
  // for first, so that their reads from memory overlap instead of each waiting for the last.
  constexpr std::size_t kAhead = 16;
  std::vector<std::size_t> hashes(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) hashes[i] = hash_text(texts[i]);
  const auto shard_of_hash = [](std::size_t hash) { return static_cast<std::uint32_t>(hash >> 7) & (kShards - 1); };
  std::vector<SharedText> taken(texts.size());
  for (std::size_t i = 0; i < texts.size() + 2 * kAhead; ++i) {
    if (i < texts.size() && !texts[i].empty()) shards()[shard_of_hash(hashes[i])].prefetch(hashes[i]);
    if (i >= kAhead && i - kAhead < texts.size() && !texts[i - kAhead].empty()) {
      const std::size_t hash = hashes[i - kAhead];
      shards()[shard_of_hash(hash)].prefetch_slot(hash);
    }
    if (i >= 2 * kAhead && i - 2 * kAhead < texts.size()) {
      const std::size_t at = i - 2 * kAhead;
      if (texts[at].empty()) continue;
      const std::uint32_t shard = shard_of_hash(hashes[at]);
      taken[at].slot_ = slot_of(shard, shards()[shard].take(texts[at], hashes[at]));
    }
  }
  return taken;
}

std::vector<SharedText> SharedTextBatch::take_all() {
  std::vector<std::string_view> texts;
  texts.reserve(spans_.size());
  for (const auto& [at, size] : spans_) texts.emplace_back(chars_.data() + at, size);
  std::vector<SharedText> taken = SharedText::take_all(texts);
  chars_.clear();
  spans_.clear();
  return taken;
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
  if (slot_ == 0) return content_hash_of({});
  return shard_of(slot_).at(place_of(slot_)).tag;
}

std::size_t SharedText::content_hash_of(std::string_view text) { return tag_of(hash_text(text)); }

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
