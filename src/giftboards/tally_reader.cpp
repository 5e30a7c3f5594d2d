// The gift tallies' files and the viewer registry read in one pass (see base/json_one_pass.h):
// the object forms the tallies write, every key once, nothing else; any other text (the array
// forms among them) goes the long way.
#include "base/json_one_pass.h"
#include "giftboards/tally.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace trovalen::giftboards {
// Named after the file: the helpers share unity batches with the module's other files.
namespace tally_reader {
namespace {

// {"gifts": {gift id: {viewer key: {"count": n, "coins": n}}}}: no text, no null.
class TallyHandler : public json::OnePassReader<TallyHandler> {
 public:
  explicit TallyHandler(Tally& tally) : tally_(tally) {}

  bool object_begin() {
    switch (depth_++) {
      case 0: return true;
      case 1: return in_gifts_;
      case 2: {
        // The gift's totals are made as the long way makes them: an empty gift stays.
        std::uint64_t gift_id = 0;
        const char* end = key_.data() + key_.size();
        const auto [stop, error] = std::from_chars(key_.data(), end, gift_id);
        if (key_.empty() || error != std::errc() || stop != end) return false;
        // The same key twice is refused the long way (two spellings of one id are not).
        if (std::find(gift_keys_.begin(), gift_keys_.end(), key_) != gift_keys_.end()) return false;
        gift_keys_.push_back(key_);
        totals_ = &tally_.gifts[gift_id];
        return true;
      }
      case 3:
        count_ = coins_ = 0;
        seen_ = 0;
        return true;
      default: return false;
    }
  }
  bool object_end() {
    --depth_;
    if (depth_ == 0) return put_pending();
    if (depth_ != 3) return true;
    return pending_.keep({totals_, pending_.texts().add(key_), GiftTotals{count_, coins_}}) || put_pending();
  }

  bool key(std::string_view key) {
    switch (depth_) {
      case 1:
        if (key != "gifts" || in_gifts_) return false;
        in_gifts_ = true;
        return true;
      case 2:
      case 3: key_.assign(key); return true;
      case 4: {
        const unsigned field = key == "count" ? 1 : key == "coins" ? 2 : 0;
        if (field == 0 || (seen_ & field) != 0) return false;
        seen_ |= field;
        field_ = field;
        return true;
      }
      default: return false;
    }
  }

  template <class Integer>
  bool integer(Integer value) {
    if (depth_ != 4) return false;
    return json::integer_into(value, field_ == 1 ? count_ : coins_);
  }

 private:
  // Totals read whose viewer keys are taken together, a few dozen at a time (see
  // PendingEntries).
  struct Pending {
    ViewerTotals* totals;
    std::uint32_t key;
    GiftTotals value;
  };

  // Puts the pending totals in their gifts; false at a viewer given twice (or under two
  // spellings of one gift id): the long way decides.
  bool put_pending() {
    return pending_.put_all([this](Pending& pending, std::vector<SharedText>& texts) {
      return pending.totals->put_read(std::move(texts[pending.key]), pending.value);
    });
  }

  Tally& tally_;
  PendingEntries<Pending> pending_;
  std::size_t depth_ = 0;
  bool in_gifts_ = false;
  std::string key_;
  std::vector<std::string> gift_keys_;
  ViewerTotals* totals_ = nullptr;
  unsigned seen_ = 0;
  unsigned field_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t coins_ = 0;
};

// {viewer key: {"nick": text, "avatar": text or null, "seen_ms": n}}
class ViewersHandler : public json::OnePassReader<ViewersHandler> {
 public:
  explicit ViewersHandler(ViewerRegistry& viewers) : viewers_(viewers) {}

  bool object_begin() {
    switch (depth_++) {
      case 0: return true;
      case 1:
        info_.nick.clear();
        info_.avatar.reset();
        info_.seen_ms = 0;
        seen_ = 0;
        return true;
      default: return false;
    }
  }
  bool object_end() {
    --depth_;
    if (depth_ == 0) return put_pending();
    if (depth_ != 1) return true;
    Pending viewer{pending_.texts().add(key_), pending_.texts().add(info_.nick), kNoText, info_.seen_ms};
    if (info_.avatar) viewer.avatar = pending_.texts().add(*info_.avatar);
    return pending_.keep(viewer) || put_pending();
  }

  bool key(std::string_view key) {
    if (depth_ == 1) {
      key_.assign(key);
      return true;
    }
    field_ = key == "nick" ? kNick : key == "avatar" ? kAvatar : key == "seen_ms" ? kSeen : 0;
    if (field_ == 0 || (seen_ & field_) != 0) return false;
    seen_ |= field_;
    return true;
  }

  bool text(std::string_view text) {
    if (depth_ != 2) return false;
    if (field_ == kNick) {
      info_.nick.assign(text);
      return true;
    }
    if (field_ == kAvatar) {
      info_.avatar.emplace(text);
      return true;
    }
    return false;
  }
  bool null() { return depth_ == 2 && field_ == kAvatar; }
  template <class Integer>
  bool integer(Integer value) {
    return depth_ == 2 && field_ == kSeen && json::integer_into(value, info_.seen_ms);
  }

 private:
  // Viewers read whose texts are taken together, a few dozen at a time (see PendingEntries).
  static constexpr std::uint32_t kNoText = UINT32_MAX;
  struct Pending {
    std::uint32_t key;
    std::uint32_t nick;
    std::uint32_t avatar;
    std::uint64_t seen_ms;
  };

  // Puts the pending viewers in the registry; false at a viewer given twice (the long way says
  // which record stands).
  bool put_pending() {
    return pending_.put_all([this](Pending& pending, std::vector<SharedText>& texts) {
      ViewerRegistry::Stored viewer{std::move(texts[pending.nick]), {}, pending.avatar != kNoText, pending.seen_ms};
      if (viewer.has_avatar) viewer.avatar = std::move(texts[pending.avatar]);
      const std::size_t before = viewers_.size();
      viewers_.put_read(std::move(texts[pending.key]), std::move(viewer));
      return viewers_.size() != before;
    });
  }

  static constexpr unsigned kNick = 1;
  static constexpr unsigned kAvatar = 2;
  static constexpr unsigned kSeen = 4;

  ViewerRegistry& viewers_;
  PendingEntries<Pending> pending_;
  std::size_t depth_ = 0;
  std::string key_;
  ViewerInfo info_;
  unsigned seen_ = 0;
  unsigned field_ = 0;
};

}  // namespace
}  // namespace tally_reader

std::optional<Tally> read_tally_in_one_pass(std::string_view text) {
  return json::read_in_one_pass<tally_reader::TallyHandler, Tally>(text);
}

std::optional<ViewerRegistry> read_viewers_in_one_pass(std::string_view text) {
  return json::read_in_one_pass<tally_reader::ViewersHandler, ViewerRegistry>(text);
}

}  // namespace trovalen::giftboards
