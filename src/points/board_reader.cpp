// The points boards' files read in one pass (see base/json_one_pass.h): the object form the
// boards write, every key once, nothing else; any other text (the array forms among them) goes
// the long way.
#include "base/json_one_pass.h"
#include "points/board.h"

#include <array>

namespace trovalen::points {
// Named after the file: the helpers share unity batches with the module's other files.
namespace board_reader {
namespace {

namespace bj = boost::json;

enum class Frame : std::uint8_t { root, viewers, entry, viewer };

enum class Field : std::uint8_t { none, viewers, owner, last_activity_ms, viewer, points, id, nick, avatar, key };

constexpr std::uint32_t bit(Field field) { return 1u << static_cast<unsigned>(field); }

class BoardHandler : public json::OnePassHandler {
 public:
  BoardHandler(PointsBoard& board, ZezaFile* facts) : board_(board), facts_(facts) {}

  bool on_object_begin(bj::error_code&) {
    if (depth_ == levels_.size()) return false;
    Frame frame = Frame::root;
    if (depth_ == 0) {
      if (field_ != Field::none) return false;
    } else {
      switch (field_) {
        case Field::viewers: frame = Frame::viewers; break;
        case Field::key: frame = Frame::entry; break;
        case Field::viewer:
          frame = Frame::viewer;
          has_avatar_ = false;
          break;
        default: return false;
      }
    }
    levels_[depth_++] = Level{frame, 0};
    field_ = Field::none;
    return true;
  }

  bool on_object_end(std::size_t, bj::error_code&) {
    const Level level = levels_[--depth_];
    const auto has = [&](Field a, Field b) { return (level.seen & bit(a)) != 0 && (level.seen & bit(b)) != 0; };
    switch (level.frame) {
      case Frame::root: board_.mark_saved(); return true;
      case Frame::viewers: return true;
      case Frame::viewer: return has(Field::id, Field::nick);
      case Frame::entry: {
        if (!has(Field::viewer, Field::points)) return false;
        SharedText key(key_);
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

  bool on_key_part(bj::string_view part, std::size_t, bj::error_code&) {
    pieces_.add(part);
    return true;
  }
  bool on_key(bj::string_view last, std::size_t, bj::error_code&) {
    const std::string_view key = pieces_.whole(last);
    Level& level = levels_[depth_ - 1];
    if (level.frame == Frame::viewers) {
      key_.assign(key);
      field_ = Field::key;
      return true;
    }
    field_ = field_named(level.frame, key);
    if (field_ == Field::none || (level.seen & bit(field_)) != 0) return false;
    level.seen |= bit(field_);
    return true;
  }

  bool on_string_part(bj::string_view part, std::size_t, bj::error_code&) {
    pieces_.add(part);
    return true;
  }
  bool on_string(bj::string_view last, std::size_t, bj::error_code&) {
    const std::string_view text = pieces_.whole(last);
    switch (field_) {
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

  bool on_int64(std::int64_t value, bj::string_view, bj::error_code&) { return integer(value); }
  bool on_uint64(std::uint64_t value, bj::string_view, bj::error_code&) { return integer(value); }

  bool on_null(bj::error_code&) {
    switch (field_) {
      case Field::avatar: has_avatar_ = false; return true;
      case Field::owner: facts_->owner.reset(); return true;
      case Field::last_activity_ms: facts_->last_activity_ms.reset(); return true;
      default: return false;
    }
  }

 private:
  struct Level {
    Frame frame = Frame::root;
    std::uint32_t seen = 0;
  };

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

  template <class Integer>
  bool integer(Integer value) {
    switch (field_) {
      case Field::points: return json::integer_into(value, points_);
      case Field::last_activity_ms: {
        std::uint64_t at = 0;
        if (!json::integer_into(value, at)) return false;
        facts_->last_activity_ms = at;
        return true;
      }
      default: return false;
    }
  }

  PointsBoard& board_;
  ZezaFile* facts_;
  std::array<Level, 4> levels_{};
  std::size_t depth_ = 0;
  Field field_ = Field::none;
  json::TextPieces pieces_;
  std::string key_;
  std::string id_;
  std::string nick_;
  std::string avatar_;
  bool has_avatar_ = false;
  std::uint64_t points_ = 0;
};

}  // namespace
}  // namespace board_reader

std::optional<PointsBoard> read_board_in_one_pass(std::string_view text) {
  PointsBoard board;
  if (!json::read_in_one_pass<board_reader::BoardHandler>(text, board, static_cast<ZezaFile*>(nullptr)))
    return std::nullopt;
  return board;
}

std::optional<ZezaFile> read_zeza_file_in_one_pass(std::string_view text) {
  ZezaFile file;
  if (!json::read_in_one_pass<board_reader::BoardHandler>(text, file.board, &file)) return std::nullopt;
  return file;
}

}  // namespace trovalen::points
