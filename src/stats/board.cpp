#include "stats/board.h"

#include "base/json_mapping.h"
#include "base/saturating.h"

#include <algorithm>
#include <array>

namespace trovalen::stats {

BOOST_DESCRIBE_STRUCT(Viewer, (), (id, nick, avatar))
BOOST_DESCRIBE_STRUCT(GiftRef, (), (id, name, diamonds))
BOOST_DESCRIBE_STRUCT(BestGift, (), (viewer, gift, at_ms))
BOOST_DESCRIBE_STRUCT(BestCombo, (), (viewer, gift, count, at_ms))
BOOST_DESCRIBE_STRUCT(Liker, (), (viewer, likes))
BOOST_DESCRIBE_STRUCT(Donor, (), (viewer, diamonds, best))

namespace {

constexpr std::array<std::string_view, 2> kViewerRequired{"id", "nick"};
constexpr std::array<std::string_view, 3> kGiftRequired{"id", "name", "diamonds"};
constexpr std::array<std::string_view, 3> kBestGiftRequired{"viewer", "gift", "at_ms"};
constexpr std::array<std::string_view, 4> kBestComboRequired{"viewer", "gift", "count", "at_ms"};
constexpr std::array<std::string_view, 2> kLikerRequired{"viewer", "likes"};
constexpr std::array<std::string_view, 2> kDonorRequired{"viewer", "diamonds"};

void write_viewer(json::Writer& out, const Viewer& viewer) {
  out.begin_object();
  out.key("id").string(viewer.id);
  out.key("nick").string(viewer.nick);
  if (viewer.avatar) {
    out.key("avatar").string(*viewer.avatar);
  } else {
    out.key("avatar").null();
  }
  out.end_object();
}

void write_gift(json::Writer& out, const GiftRef& gift) {
  out.begin_object();
  out.key("id").u64(gift.id);
  out.key("name").string(gift.name);
  out.key("diamonds").u64(gift.diamonds);
  out.end_object();
}

// The four members of a board; `likes` and `donors` call their argument with each entry's key
// and record.
template <class EachLiker, class EachDonor>
void write_board_members(json::Writer& out, const std::optional<BestGift>& top_gift,
                         const std::optional<BestCombo>& top_combo, EachLiker&& each_liker, EachDonor&& each_donor) {
  if (top_gift) {
    out.key("top_gift").begin_object();
    write_viewer(out.key("viewer"), top_gift->viewer);
    write_gift(out.key("gift"), top_gift->gift);
    out.key("at_ms").i64(top_gift->at_ms);
    out.end_object();
  } else {
    out.key("top_gift").null();
  }
  if (top_combo) {
    out.key("top_combo").begin_object();
    write_viewer(out.key("viewer"), top_combo->viewer);
    write_gift(out.key("gift"), top_combo->gift);
    out.key("count").u64(top_combo->count);
    out.key("at_ms").i64(top_combo->at_ms);
    out.end_object();
  } else {
    out.key("top_combo").null();
  }
  out.key("likes").begin_object();
  each_liker([&](const std::string& key, const Liker& liker) {
    out.key(key).begin_object();
    write_viewer(out.key("viewer"), liker.viewer);
    out.key("likes").u64(liker.likes);
    out.end_object();
  });
  out.end_object();
  out.key("donors").begin_object();
  each_donor([&](const std::string& key, const Donor& donor) {
    out.key(key).begin_object();
    write_viewer(out.key("viewer"), donor.viewer);
    out.key("diamonds").u64(donor.diamonds);
    if (donor.best) write_gift(out.key("best"), *donor.best);
    out.end_object();
  });
  out.end_object();
}

void write_board_members(json::Writer& out, const Board& board) {
  write_board_members(
      out, board.top_gift, board.top_combo, [&](auto&& write) { board.likes.for_each(write); },
      [&](auto&& write) { board.donors.for_each(write); });
}

void write_owner(json::Writer& out, const std::optional<std::string>& owner,
                 std::optional<std::uint64_t> last_activity_ms) {
  if (owner) out.key("owner").string(*owner);
  if (last_activity_ms) out.key("last_activity_ms").u64(*last_activity_ms);
}

template <class Entry>
json::Status read_entries(json::MapTag tag, const boost::json::object& object, std::string_view key,
                          RankedEntries<Entry>& out, json::Presence presence) {
  if (tag.repeats(key)) return std::unexpected(json::MapError{"clé en double", std::string(key)});
  const json::Json* value = object.if_contains(key);
  if (!value) {
    if (presence == json::Presence::required) return std::unexpected(json::MapError{"clé manquante", std::string(key)});
    return {};
  }
  const auto* entries = value->if_object();
  if (!entries) return std::unexpected(json::kind_mismatch("objet", *value).in_key(key));
  const json::detail::ReadStep step = tag.member_step(key);
  const json::MapTag inner = tag.at(step);
  for (const auto& member : *entries) {
    Entry entry;
    if (auto read = json::read_member(inner, *entries, member.key(), entry, json::Presence::required); !read) {
      return std::unexpected(std::move(read.error().in_key(key)));
    }
    out.assign(member.key(), std::move(entry));
  }
  return {};
}

json::Status read_board_members(json::MapTag tag, const boost::json::object& object, Board& out) {
  if (auto read = json::read_member(tag, object, "top_gift", out.top_gift); !read) return read;
  if (auto read = json::read_member(tag, object, "top_combo", out.top_combo); !read) return read;
  if (auto read = read_entries(tag, object, "likes", out.likes, json::Presence::required); !read) return read;
  return read_entries(tag, object, "donors", out.donors, json::Presence::optional);
}

}  // namespace

json::RecordForm json_record_form(json::MapTag, const Viewer*) { return {kViewerRequired, {}}; }
json::RecordForm json_record_form(json::MapTag, const GiftRef*) { return {kGiftRequired, {}}; }
json::RecordForm json_record_form(json::MapTag, const BestGift*) { return {kBestGiftRequired, {}}; }
json::RecordForm json_record_form(json::MapTag, const BestCombo*) { return {kBestComboRequired, {}}; }
json::RecordForm json_record_form(json::MapTag, const Liker*) { return {kLikerRequired, {}}; }
json::RecordForm json_record_form(json::MapTag, const Donor*) { return {kDonorRequired, {}}; }

json::Status from_json_value(json::MapTag tag, const json::Json& value, Board& out) {
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("objet", value));
  return read_board_members(tag, *object, out);
}

json::Status from_json_value(json::MapTag tag, const json::Json& value, ZezaFile& out) {
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("objet", value));
  if (auto read = read_board_members(tag, *object, out.board); !read) return read;
  if (auto read = json::read_member(tag, *object, "owner", out.owner); !read) return read;
  return json::read_member(tag, *object, "last_activity_ms", out.last_activity_ms);
}

Viewer viewer_of(const ZezaUser& user) { return Viewer{user.id, user.nick, user.avatar}; }

namespace {

// The kept viewer made the event's: each text assigned only when it differs, so that the usual
// event of a viewer already on the board allocates nothing.
template <class User>
void refresh_viewer(Viewer& kept, const User& user) {
  if (kept.id != user.id) kept.id = user.id;
  if (kept.nick != user.nick) kept.nick = user.nick;
  if (kept.avatar != user.avatar) kept.avatar = user.avatar;
}

template <class User>
Viewer viewer_from(const User& user) {
  return Viewer{user.id, user.nick, user.avatar};
}

// A counted gift (`count` at least 1) of `user`: its donor, then the best gift and combo when
// strictly better; whether the board changed.
template <class User>
bool apply_counted_gift(Board& board, const User& user, std::int64_t ts, std::uint64_t gift_id,
                        const std::string& gift_name, std::uint32_t count, std::uint32_t price) {
  bool changed = false;
  if (price > 0) {
    board.donors.update(
        user.id,
        [&] {
          return Donor{viewer_from(user), 0, std::nullopt};
        },
        [&](Donor& donor) {
          refresh_viewer(donor.viewer, user);
          donor.diamonds = add_saturating(donor.diamonds, static_cast<std::uint64_t>(price) * count);
          if (!donor.best || price > donor.best->diamonds) donor.best = GiftRef{gift_id, gift_name, price};
        });
    changed = true;
  }
  // On a tie the record already there stays.
  if (!board.top_gift || price > board.top_gift->gift.diamonds) {
    board.top_gift = BestGift{viewer_from(user), GiftRef{gift_id, gift_name, price}, ts};
    changed = true;
  }
  if (!board.top_combo || count > board.top_combo->count) {
    board.top_combo = BestCombo{viewer_from(user), GiftRef{gift_id, gift_name, price}, count, ts};
    changed = true;
  }
  return changed;
}

template <class User>
void apply_counted_like(Board& board, const User& user, std::uint32_t count) {
  board.likes.update(
      user.id,
      [&] {
        return Liker{viewer_from(user), 0};
      },
      [&](Liker& liker) {
        refresh_viewer(liker.viewer, user);
        liker.likes = add_saturating(liker.likes, count);
      });
}

}  // namespace

bool apply_zeza_event(Board& board, const ZezaEvent& event) {
  if (!event.user) return false;
  const ZezaUser& user = *event.user;
  if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) {
    // Of a streak only its final event counts; a gift that does not streak counts at once.
    if (gift->streakable && !gift->streak_finished) return false;
    return apply_counted_gift(board, user, event.ts, gift->gift_id, gift->gift_name,
                              std::max<std::uint32_t>(gift->count, 1), gift->diamonds);
  }
  if (const auto* like = event.kind.get_if<ZezaEventKind::Like>()) {
    apply_counted_like(board, user, like->count);
    return true;
  }
  return false;
}

std::optional<BoardEvent> board_event_of(const ZezaEvent& event) {
  if (!event.user) return std::nullopt;
  if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) {
    if (gift->streakable && !gift->streak_finished) return std::nullopt;
    return BoardEvent{event.ts,
                      true,
                      std::max<std::uint32_t>(gift->count, 1),
                      gift->diamonds,
                      gift->gift_id,
                      gift->gift_name,
                      viewer_of(*event.user)};
  }
  if (const auto* like = event.kind.get_if<ZezaEventKind::Like>()) {
    return BoardEvent{event.ts, false, like->count, 0, 0, {}, viewer_of(*event.user)};
  }
  return std::nullopt;
}

bool apply_board_event(Board& board, const BoardEvent& event) {
  if (event.gift) {
    return apply_counted_gift(board, event.viewer, event.ts, event.gift_id, event.gift_name, event.count,
                              event.diamonds);
  }
  apply_counted_like(board, event.viewer, event.count);
  return true;
}

std::vector<Donor> top_donors(const Board& board, std::size_t n) {
  std::vector<Donor> rows;
  for (const Donor* donor : board.donors.top(n)) rows.push_back(*donor);
  return rows;
}

std::vector<Liker> top_likers(const Board& board, std::size_t n) {
  std::vector<Liker> rows;
  for (const Liker* liker : board.likes.top(n)) rows.push_back(*liker);
  return rows;
}

Board merge_week_boards(const std::vector<const Board*>& days) {
  Board week;
  for (const Board* day : days) {
    if (day->top_gift) {
      const BestGift& candidate = *day->top_gift;
      if (!week.top_gift || candidate.gift.diamonds > week.top_gift->gift.diamonds ||
          (candidate.gift.diamonds == week.top_gift->gift.diamonds && candidate.at_ms < week.top_gift->at_ms)) {
        week.top_gift = candidate;
      }
    }
    if (day->top_combo) {
      const BestCombo& candidate = *day->top_combo;
      if (!week.top_combo || candidate.count > week.top_combo->count ||
          (candidate.count == week.top_combo->count && candidate.at_ms < week.top_combo->at_ms)) {
        week.top_combo = candidate;
      }
    }
    day->likes.for_each([&](const std::string& key, const Liker& liker) {
      week.likes.update(
          key,
          [&] {
            return Liker{liker.viewer, 0};
          },
          [&](Liker& kept) { kept.likes = add_saturating(kept.likes, liker.likes); });
    });
    day->donors.for_each([&](const std::string& key, const Donor& donor) {
      week.donors.update(
          key,
          [&] {
            return Donor{donor.viewer, 0, std::nullopt};
          },
          [&](Donor& kept) {
            kept.diamonds = add_saturating(kept.diamonds, donor.diamonds);
            if (donor.best && (!kept.best || kept.best->diamonds < donor.best->diamonds)) kept.best = donor.best;
          });
    });
  }
  return week;
}

void board_excerpt(const std::vector<std::string_view>& metrics, std::size_t rows, const Board& source,
                   Board& excerpt) {
  for (std::string_view metric : metrics) {
    if (metric == "diamonds") {
      excerpt.donors.clear();
      for (const Donor* donor : source.donors.top(rows)) excerpt.donors.assign(donor->viewer.id, *donor);
    } else if (metric == "likes") {
      excerpt.likes.clear();
      for (const Liker* liker : source.likes.top(rows)) excerpt.likes.assign(liker->viewer.id, *liker);
    } else if (metric == "top_gift") {
      excerpt.top_gift = source.top_gift;
    } else if (metric == "top_combo") {
      excerpt.top_combo = source.top_combo;
    }
  }
}

std::string write_board(const Board& board) {
  std::string text;
  json::Writer out(text, json::Writer::Form::pretty);
  out.begin_object();
  write_board_members(out, board);
  out.end_object();
  return text;
}

std::string write_zeza_file(const ZezaFile& file) {
  std::string text;
  json::Writer out(text, json::Writer::Form::pretty);
  out.begin_object();
  write_board_members(out, file.board);
  write_owner(out, file.owner, file.last_activity_ms);
  out.end_object();
  return text;
}

std::string write_zeza_file(const Board& board, const std::optional<std::string>& owner,
                            std::optional<std::uint64_t> last_activity_ms) {
  std::string text;
  json::Writer out(text, json::Writer::Form::pretty);
  out.begin_object();
  write_board_members(out, board);
  write_owner(out, owner, last_activity_ms);
  out.end_object();
  return text;
}

std::expected<Board, std::string> parse_board(std::string_view text) {
  auto board = json::read_document<Board>(text);
  if (!board) return std::unexpected(board.error().to_string());
  return std::move(*board);
}

std::expected<ZezaFile, std::string> parse_zeza_file(std::string_view text) {
  auto file = json::read_document<ZezaFile>(text);
  if (!file) return std::unexpected(file.error().to_string());
  return std::move(*file);
}

}  // namespace trovalen::stats
