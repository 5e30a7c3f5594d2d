// The points boards' files read in one pass (see base/json_one_pass.h): the object form the
// boards write, every key once, nothing else; any other text (the array forms among them) goes
// the long way.
#include "base/json_one_pass.h"
#include "points/board.h"

#include <optional>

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
      case Frame::root: board_.mark_saved(); return true;
      case Frame::viewers: return true;
      case Frame::viewer: return has(level, {Field::id, Field::nick});
      case Frame::entry: {
        if (!has(level, {Field::viewer, Field::points})) return false;
        SharedText key(entry_key());
        // The id is most often the entry's own key: its text is looked up once.
        BoardEntry entry{key.view() == id_ ? key : SharedText(id_), SharedText(nick_), {}, has_avatar_, points_};
        if (has_avatar_) entry.avatar = SharedText(avatar_);
        const std::size_t before = board_.size();
        board_.put_read(key, std::move(entry));
        // A key given twice: the long way says which entry stands.
        return board_.size() != before;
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
  PointsBoard& board_;
  ZezaFile* facts_;
  std::string id_;
  std::string nick_;
  std::string avatar_;
  bool has_avatar_ = false;
  std::uint64_t points_ = 0;
};

}  // namespace
}  // namespace board_reader

std::optional<PointsBoard> read_board_in_one_pass(std::string_view text) {
  return json::read_in_one_pass<board_reader::BoardHandler, PointsBoard>(text);
}

std::optional<ZezaFile> read_zeza_file_in_one_pass(std::string_view text) {
  return json::read_in_one_pass<board_reader::BoardHandler, ZezaFile>(text);
}

}  // namespace trovalen::points
