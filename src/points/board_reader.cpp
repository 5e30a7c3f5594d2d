// The points boards' files and the handles file read in one pass (see base/json_one_pass.h): the
// object form the program writes, every key once, nothing else; any other text (the array forms
// among them) goes the long way.
#include "base/json_one_pass.h"
#include "points/board.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace trovalen::points {
// Named after the file: the helpers share unity batches with the module's other files.
namespace board_reader {
namespace {

enum class Frame : std::uint8_t { root, viewers, entry, viewer };

enum class Field : std::uint8_t { none, viewers, owner, last_activity_ms, viewer, points, id, nick, avatar, entry };

class BoardHandler : public json::FramedReader<BoardHandler, Frame, Field, 4> {
 public:
  explicit BoardHandler(PointsBoard& board) : board_(board), facts_(nullptr) {}
  explicit BoardHandler(ZezaFile& file) : board_(file.board), facts_(&file) {}

  static bool keyed(Frame frame) { return frame == Frame::viewers; }

  std::optional<Frame> opened_by(Field field) {
    switch (field) {
      case Field::viewers: return Frame::viewers;
      case Field::entry: return Frame::entry;
      case Field::viewer: has_avatar_ = false; return Frame::viewer;
      default: return std::nullopt;
    }
  }

  bool closed(const Level& level) {
    switch (level.frame) {
      case Frame::root:
        if (!put_pending()) return false;
        board_.mark_saved();
        return true;
      case Frame::viewers: return true;
      case Frame::viewer: return has(level, {Field::id, Field::nick});
      case Frame::entry: {
        if (!has(level, {Field::viewer, Field::points})) return false;
        Pending entry{pending_.texts().add(entry_key()), 0, 0, kNoText, points_};
        // The id is most often the entry's own key: its text is taken once.
        entry.id = entry_key() == id_ ? entry.key : pending_.texts().add(id_);
        entry.nick = pending_.texts().add(nick_);
        if (has_avatar_) entry.avatar = pending_.texts().add(avatar_);
        return pending_.keep(entry) || put_pending();
      }
    }
    return false;
  }

  Field field_named(Frame frame, std::string_view key) const {
    switch (frame) {
      case Frame::root:
        if (key == "viewers") return Field::viewers;
        if (facts_ && key == "owner") return Field::owner;
        if (facts_ && key == "last_activity_ms") return Field::last_activity_ms;
        return Field::none;
      case Frame::entry:
        if (key == "viewer") return Field::viewer;
        if (key == "points") return Field::points;
        return Field::none;
      case Frame::viewer:
        if (key == "id") return Field::id;
        if (key == "nick") return Field::nick;
        if (key == "avatar") return Field::avatar;
        return Field::none;
      case Frame::viewers: return Field::none;
    }
    return Field::none;
  }

  bool text(std::string_view text) {
    switch (field()) {
      case Field::id: id_.assign(text); return true;
      case Field::nick: nick_.assign(text); return true;
      case Field::avatar:
        avatar_.assign(text);
        has_avatar_ = true;
        return true;
      case Field::owner: facts_->owner.emplace(text); return true;
      default: return false;
    }
  }

  template <class Integer>
  bool integer(Integer value) {
    switch (field()) {
      case Field::points: return json::integer_into(value, points_);
      case Field::last_activity_ms: return json::integer_into(value, facts_->last_activity_ms);
      default: return false;
    }
  }

  bool null() {
    switch (field()) {
      case Field::avatar: has_avatar_ = false; return true;
      case Field::owner: facts_->owner.reset(); return true;
      case Field::last_activity_ms: facts_->last_activity_ms.reset(); return true;
      default: return false;
    }
  }

 private:
  // Entries read whose texts are taken together, a few dozen at a time (see PendingEntries).
  static constexpr std::uint32_t kNoText = UINT32_MAX;
  struct Pending {
    std::uint32_t key;
    std::uint32_t id;
    std::uint32_t nick;
    std::uint32_t avatar;
    std::uint64_t points;
  };

  // Puts the pending entries on the board; false at a key given twice (the long way says which
  // entry stands).
  bool put_pending() {
    // Each text is moved out of the batch once; an id that is the key's text is a copy of it.
    return pending_.put_all([this](Pending& pending, std::vector<SharedText>& texts) {
      SharedText id = pending.id == pending.key ? texts[pending.id] : std::move(texts[pending.id]);
      BoardEntry entry{std::move(id), std::move(texts[pending.nick]), {}, pending.avatar != kNoText, pending.points};
      if (entry.has_avatar) entry.avatar = std::move(texts[pending.avatar]);
      const std::size_t before = board_.size();
      board_.put_read(std::move(texts[pending.key]), std::move(entry));
      return board_.size() != before;
    });
  }

  PointsBoard& board_;
  PendingEntries<Pending> pending_;
  ZezaFile* facts_;
  std::string id_;
  std::string nick_;
  std::string avatar_;
  bool has_avatar_ = false;
  std::uint64_t points_ = 0;
};

// {"handles": {handle: id, ...}, "imports": []}: the handles file as the program writes it when
// nothing was imported (a file with import records goes the long way).
class HandlesHandler : public json::OnePassReader<HandlesHandler> {
 public:
  explicit HandlesHandler(HandlesFile& file) : file_(file) {}

  bool on_array_begin(boost::json::error_code&) {
    if (depth_ != 1 || field_ != Field::imports || in_imports_) return false;
    in_imports_ = true;
    return true;
  }
  bool on_array_end(std::size_t size, boost::json::error_code&) {
    in_imports_ = false;
    return size == 0;
  }

  bool object_begin() {
    if (in_imports_) return false;
    if (depth_ == 0) return ++depth_ == 1;
    if (depth_ != 1 || field_ != Field::handles) return false;
    depth_ = 2;
    return true;
  }
  bool object_end() {
    --depth_;
    return depth_ != 1 || put_pending();
  }

  bool key(std::string_view key) {
    if (depth_ == 2) {
      handle_.assign(key);
      return true;
    }
    field_ = key == "handles" ? Field::handles : key == "imports" ? Field::imports : Field::none;
    const auto bit = static_cast<unsigned>(field_);
    if (field_ == Field::none || (seen_ & bit) != 0) return false;
    seen_ |= bit;
    return true;
  }

  bool text(std::string_view text) {
    if (depth_ != 2) return false;
    return pending_.keep({pending_.texts().add(handle_), pending_.texts().add(text)}) || put_pending();
  }
  template <class Integer>
  bool integer(Integer) {
    return false;
  }

 private:
  enum class Field : unsigned { none = 0, handles = 1, imports = 2 };
  struct Pending {
    std::uint32_t handle;
    std::uint32_t id;
  };

  // Puts the pending handles in the table; false at a handle given twice (the long way says
  // which id stands).
  bool put_pending() {
    return pending_.put_all([this](Pending& pending, std::vector<SharedText>& texts) {
      return file_.handles.put_read(std::move(texts[pending.handle]), std::move(texts[pending.id]));
    });
  }

  HandlesFile& file_;
  std::size_t depth_ = 0;
  Field field_ = Field::none;
  unsigned seen_ = 0;
  bool in_imports_ = false;
  std::string handle_;
  PendingEntries<Pending> pending_;
};

}  // namespace
}  // namespace board_reader

std::optional<PointsBoard> read_board_in_one_pass(std::string_view text) {
  return json::read_in_one_pass<board_reader::BoardHandler, PointsBoard>(text);
}

std::optional<ZezaFile> read_zeza_file_in_one_pass(std::string_view text) {
  return json::read_in_one_pass<board_reader::BoardHandler, ZezaFile>(text);
}

std::optional<HandlesFile> read_handles_file_in_one_pass(std::string_view text) {
  return json::read_in_one_pass<board_reader::HandlesHandler, HandlesFile>(text);
}

}  // namespace trovalen::points
