// Texts held once for the whole program however many holders share them: the viewer ids, nicks
// and pictures that every board of every viewer store keeps (a viewer on the live, day and
// all-time boards of the points and the taps, on the statistics and in the profiles would
// otherwise be a dozen copies of the same texts). A SharedText is a 32-bit handle to its text:
// copying it counts one more holder, the last holder gone frees the text. Two handles are equal
// exactly when their texts are, so comparing and hashing them reads no text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen {

class SharedText {
 public:
  // The empty text (it is never stored).
  SharedText() = default;
  // `text`, shared with every other holder of the same text.
  explicit SharedText(std::string_view text);

  SharedText(const SharedText& other) noexcept;
  SharedText(SharedText&& other) noexcept : slot_(other.slot_) { other.slot_ = 0; }
  SharedText& operator=(const SharedText& other) noexcept;
  SharedText& operator=(SharedText&& other) noexcept;
  ~SharedText() { release(); }

  // Each of `texts`, as the constructor takes them one by one, but faster for many (a store's
  // file read back): their reads from memory overlap.
  [[nodiscard]] static std::vector<SharedText> take_all(std::span<const std::string_view> texts);

  // The text held by someone already, as one more handle to it; none when nobody holds it (a
  // look-up that stores nothing).
  [[nodiscard]] static std::optional<SharedText> find(std::string_view text);

  [[nodiscard]] std::string_view view() const;
  [[nodiscard]] std::string str() const { return std::string(view()); }
  [[nodiscard]] bool empty() const { return slot_ == 0; }
  // The text's hash, kept beside it (no pass over the text): `content_hash_of` its text.
  [[nodiscard]] std::size_t content_hash() const;
  [[nodiscard]] static std::size_t content_hash_of(std::string_view text);
  // What names the text while it is held (0 for the empty text).
  [[nodiscard]] std::uint32_t slot() const { return slot_; }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.slot_ == b.slot_; }

  // The number of texts stored, for the tests and the benchmarks.
  [[nodiscard]] static std::size_t stored_for_testing();

  // While a pin lives, texts whose last holder goes stay readable through the raw slots taken
  // before (a save's copy of a board, read after the store's lock is let go).
  class Pin {
   public:
    Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    ~Pin();
  };
  // The text of a slot taken from a holder, valid while that holder lives or a pin taken before
  // the holder let it go lives.
  [[nodiscard]] static std::string_view view_of(std::uint32_t slot);

 private:
  void release() noexcept;
  std::uint32_t slot_ = 0;
};

// Texts gathered to be taken together, as a store's reader meets them one entry after the other:
// taking a few dozen at once with `SharedText::take_all` is about twice as fast as one by one.
class SharedTextBatch {
 public:
  // Adds a copy of `text`: its place among the texts `take_all` gives.
  std::uint32_t add(std::string_view text) {
    spans_.emplace_back(static_cast<std::uint32_t>(chars_.size()), static_cast<std::uint32_t>(text.size()));
    chars_.append(text);
    return static_cast<std::uint32_t>(spans_.size() - 1);
  }
  [[nodiscard]] std::size_t size() const { return spans_.size(); }
  // Every text added, in order; the batch is empty again.
  [[nodiscard]] std::vector<SharedText> take_all();

 private:
  std::string chars_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;  // where each text lies in chars_
};

// Entries of a file being read whose texts are taken together: each entry names its texts by
// their places in `texts()`. `keep` holds an entry and says whether there is room for more; then
// `put_all` takes the texts and hands each entry with them to `put(entry, texts)`, in order, until
// one answers false (the reading stops there: a key given twice, which the long way decides).
template <class Entry>
class PendingEntries {
 public:
  // A few dozen entries: enough texts for their look-ups to overlap, few enough to stay in cache.
  static constexpr std::size_t kAtMost = 32;

  SharedTextBatch& texts() { return texts_; }
  [[nodiscard]] bool keep(Entry entry) {
    entries_.push_back(std::move(entry));
    return entries_.size() < kAtMost;
  }
  template <class Put>
  [[nodiscard]] bool put_all(Put&& put) {
    std::vector<SharedText> taken = texts_.take_all();
    for (Entry& entry : entries_) {
      if (!put(entry, taken)) return false;
    }
    entries_.clear();
    return true;
  }

 private:
  SharedTextBatch texts_;
  std::vector<Entry> entries_;
};

// Hashing for tables keyed by shared texts (by their handle).
struct SharedTextHash {
  std::size_t operator()(const SharedText& text) const noexcept { return std::hash<std::uint32_t>{}(text.slot()); }
};

// Hashing and comparing shared texts by their content, for tables keyed by shared texts that are
// looked up by a plain text (a viewer id from the live) without taking it.
struct SharedTextContentHash {
  using is_transparent = void;
  std::size_t operator()(const SharedText& text) const noexcept { return text.content_hash(); }
  std::size_t operator()(std::string_view text) const noexcept { return SharedText::content_hash_of(text); }
};
struct SharedTextContentEqual {
  using is_transparent = void;
  bool operator()(const SharedText& a, const SharedText& b) const noexcept { return a == b; }
  bool operator()(const SharedText& a, std::string_view b) const noexcept { return a.view() == b; }
  bool operator()(std::string_view a, const SharedText& b) const noexcept { return a == b.view(); }
};

}  // namespace trovalen
