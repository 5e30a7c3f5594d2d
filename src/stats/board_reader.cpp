// The statistics boards' files read in one pass (see base/json_one_pass.h): the form the boards
// write, every key once, nothing else; any other text goes the long way.
#include "base/json_one_pass.h"
#include "stats/board.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace trovalen::stats {
// Named after the file: the helpers share unity batches with the module's other files.
namespace board_reader {
namespace {

// What an open object is.
enum class Frame : std::uint8_t { root, best_gift, best_combo, likes, donors, liker, donor, viewer, gift };

// The members the objects hold, each a bit of their frame's `seen`.
enum class Field : std::uint8_t {
  none,
  top_gift,
  top_combo,
  likes,
  donors,
  owner,
  last_activity_ms,
  viewer,
  gift,
  at_ms,
  count,
  like_count,
  diamonds,
  best,
  id,
  nick,
  avatar,
  gift_id,
  gift_name,
  gift_diamonds,
  entry,  // an entry of the likes or the donors, under its viewer's key
};

struct ViewerParts {
  std::string id;
  std::string nick;
  std::string avatar;
  bool has_avatar = false;
};

struct GiftParts {
  std::uint64_t id = 0;
  std::string name;
  std::uint32_t diamonds = 0;
};

class BoardHandler : public json::FramedReader<BoardHandler, Frame, Field, 4> {
 public:
  explicit BoardHandler(Board& board) : board_(board), facts_(nullptr) {}
  explicit BoardHandler(ZezaFile& file) : board_(file.board), facts_(&file) {}

  static bool keyed(Frame frame) { return frame == Frame::likes || frame == Frame::donors; }

  std::optional<Frame> opened_by(Field field) {
    switch (field) {
      case Field::top_gift:
      case Field::top_combo:
        at_ms_ = 0;
        count_ = 0;
        return field == Field::top_gift ? Frame::best_gift : Frame::best_combo;
      case Field::likes: return Frame::likes;
      case Field::donors: return Frame::donors;
      case Field::entry:
        if (top().frame == Frame::likes) return Frame::liker;
        has_best_ = false;
        donor_best_ = {};
        return Frame::donor;
      case Field::viewer: viewer_.has_avatar = false; return Frame::viewer;
      case Field::gift:
      case Field::best: return Frame::gift;
      default: return std::nullopt;
    }
  }

  bool closed(const Level& level) {
    switch (level.frame) {
      case Frame::root:
        if (!has(level, {Field::likes}) || !put_pending()) return false;
        board_.mark_saved();
        return true;
      case Frame::likes:
      case Frame::donors: return true;
      case Frame::viewer: return has(level, {Field::id, Field::nick});
      case Frame::gift:
        if (!has(level, {Field::gift_id, Field::gift_name, Field::gift_diamonds})) return false;
        if (depth() > 0 && top().frame == Frame::donor) {
          donor_best_ = gift_;
          has_best_ = true;
        } else {
          best_gift_ = gift_;
        }
        return true;
      case Frame::best_gift:
        if (!has(level, {Field::viewer, Field::gift, Field::at_ms})) return false;
        board_.top_gift = BestGift{viewer(), best_gift_ref(), at_ms_};
        return true;
      case Frame::best_combo:
        if (!has(level, {Field::viewer, Field::gift, Field::count, Field::at_ms})) return false;
        board_.top_combo = BestCombo{viewer(), best_gift_ref(), count_, at_ms_};
        return true;
      case Frame::liker:
        if (!has(level, {Field::viewer, Field::like_count})) return false;
        return add_pending(false);
      case Frame::donor:
        if (!has(level, {Field::viewer, Field::diamonds})) return false;
        return add_pending(true);
    }
    return false;
  }

  Field field_named(Frame frame, std::string_view key) const {
    switch (frame) {
      case Frame::root:
        if (key == "top_gift") return Field::top_gift;
        if (key == "top_combo") return Field::top_combo;
        if (key == "likes") return Field::likes;
        if (key == "donors") return Field::donors;
        if (facts_ && key == "owner") return Field::owner;
        if (facts_ && key == "last_activity_ms") return Field::last_activity_ms;
        return Field::none;
      case Frame::best_gift:
      case Frame::best_combo:
        if (key == "viewer") return Field::viewer;
        if (key == "gift") return Field::gift;
        if (key == "at_ms") return Field::at_ms;
        if (frame == Frame::best_combo && key == "count") return Field::count;
        return Field::none;
      case Frame::liker:
        if (key == "viewer") return Field::viewer;
        if (key == "likes") return Field::like_count;
        return Field::none;
      case Frame::donor:
        if (key == "viewer") return Field::viewer;
        if (key == "diamonds") return Field::diamonds;
        if (key == "best") return Field::best;
        return Field::none;
      case Frame::viewer:
        if (key == "id") return Field::id;
        if (key == "nick") return Field::nick;
        if (key == "avatar") return Field::avatar;
        return Field::none;
      case Frame::gift:
        if (key == "id") return Field::gift_id;
        if (key == "name") return Field::gift_name;
        if (key == "diamonds") return Field::gift_diamonds;
        return Field::none;
      case Frame::likes:
      case Frame::donors: return Field::none;
    }
    return Field::none;
  }

  bool text(std::string_view text) {
    switch (field()) {
      case Field::id: viewer_.id.assign(text); return true;
      case Field::nick: viewer_.nick.assign(text); return true;
      case Field::avatar:
        viewer_.avatar.assign(text);
        viewer_.has_avatar = true;
        return true;
      case Field::gift_name: gift_.name.assign(text); return true;
      case Field::owner: facts_->owner.emplace(text); return true;
      default: return false;
    }
  }

  template <class Integer>
  bool integer(Integer value) {
    switch (field()) {
      case Field::at_ms: return json::integer_into(value, at_ms_);
      case Field::count: return json::integer_into(value, count_);
      case Field::like_count:
      case Field::diamonds: return json::integer_into(value, count_of_entry_);
      case Field::gift_id: return json::integer_into(value, gift_.id);
      case Field::gift_diamonds: return json::integer_into(value, gift_.diamonds);
      case Field::last_activity_ms: return json::integer_into(value, facts_->last_activity_ms);
      default: return false;
    }
  }

  bool null() {
    switch (field()) {
      case Field::top_gift: board_.top_gift.reset(); return true;
      case Field::top_combo: board_.top_combo.reset(); return true;
      case Field::avatar: viewer_.has_avatar = false; return true;
      case Field::best: has_best_ = false; return true;
      case Field::owner: facts_->owner.reset(); return true;
      case Field::last_activity_ms: facts_->last_activity_ms.reset(); return true;
      default: return false;
    }
  }

 private:
  Viewer viewer() const {
    Viewer viewer{viewer_.id, viewer_.nick, std::nullopt};
    if (viewer_.has_avatar) viewer.avatar = viewer_.avatar;
    return viewer;
  }
  GiftRef best_gift_ref() const { return GiftRef{best_gift_.id, best_gift_.name, best_gift_.diamonds}; }

  // Likers and donors read whose texts are taken together, a few dozen at a time (see
  // PendingEntries).
  static constexpr std::uint32_t kNoText = UINT32_MAX;
  struct Pending {
    bool donor = false;
    std::uint32_t key = 0;
    std::uint32_t id = 0;
    std::uint32_t nick = 0;
    std::uint32_t avatar = kNoText;
    std::uint64_t count = 0;
    std::optional<StoredGift> best;
  };

  bool add_pending(bool donor) {
    Pending entry{donor, pending_.texts().add(entry_key()), 0, 0, kNoText, count_of_entry_, std::nullopt};
    // The id is most often the entry's own key: its text is taken once.
    entry.id = entry_key() == viewer_.id ? entry.key : pending_.texts().add(viewer_.id);
    entry.nick = pending_.texts().add(viewer_.nick);
    if (viewer_.has_avatar) entry.avatar = pending_.texts().add(viewer_.avatar);
    if (donor && has_best_) entry.best = StoredGift{donor_best_.id, name_of(donor_best_.name), donor_best_.diamonds};
    return pending_.keep(std::move(entry)) || put_pending();
  }

  // Puts the pending entries on the board; false at a key given twice (the long way says which
  // value stands).
  bool put_pending() {
    // Each text is moved out of the batch once; an id that is the key's text is a copy of it.
    return pending_.put_all([this](Pending& pending, std::vector<SharedText>& texts) {
      SharedText id = pending.id == pending.key ? texts[pending.id] : std::move(texts[pending.id]);
      SharedViewer viewer{std::move(id), std::move(texts[pending.nick]), {}, pending.avatar != kNoText};
      if (viewer.has_avatar) viewer.avatar = std::move(texts[pending.avatar]);
      SharedText key = std::move(texts[pending.key]);
      if (pending.donor) {
        const std::size_t before = board_.donors.size();
        board_.donors.assign_read(std::move(key),
                                  StoredDonor{std::move(viewer), pending.count, std::move(pending.best)});
        if (board_.donors.size() == before) return false;
      } else {
        const std::size_t before = board_.likes.size();
        board_.likes.assign_read(std::move(key), StoredLiker{std::move(viewer), pending.count});
        if (board_.likes.size() == before) return false;
      }
      return true;
    });
  }

  // Most donors' best gift is one of a few: the last name is kept at hand.
  SharedText name_of(const std::string& name) {
    if (last_name_.view() != name) last_name_ = SharedText(name);
    return last_name_;
  }

  Board& board_;
  ZezaFile* facts_;
  ViewerParts viewer_;
  GiftParts gift_;
  GiftParts best_gift_;
  GiftParts donor_best_;
  bool has_best_ = false;
  std::int64_t at_ms_ = 0;
  std::uint32_t count_ = 0;
  std::uint64_t count_of_entry_ = 0;
  SharedText last_name_;
  PendingEntries<Pending> pending_;
};

}  // namespace
}  // namespace board_reader

std::optional<Board> read_board_in_one_pass(std::string_view text) {
  return json::read_in_one_pass<board_reader::BoardHandler, Board>(text);
}

std::optional<ZezaFile> read_zeza_file_in_one_pass(std::string_view text) {
  return json::read_in_one_pass<board_reader::BoardHandler, ZezaFile>(text);
}

}  // namespace trovalen::stats
