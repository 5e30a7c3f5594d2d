#include "stats/board.h"

#include "base/json_mapping.h"
#include "base/saturating.h"
#include "base/shared_text.h"
#include "live_records/gift_value.h"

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

void write_viewer(json::Writer& out, std::string_view id, std::string_view nick, const std::string_view* avatar) {
  out.begin_object();
  out.key("id").string(id);
  out.key("nick").string(nick);
  if (avatar) {
    out.key("avatar").string(*avatar);
  } else {
    out.key("avatar").null();
  }
  out.end_object();
}

void write_gift(json::Writer& out, std::uint64_t id, std::string_view name, std::uint32_t diamonds) {
  out.begin_object();
  out.key("id").u64(id);
  out.key("name").string(name);
  out.key("diamonds").u64(diamonds);
  out.end_object();
}

void write_gift(json::Writer& out, const GiftRef& gift) {
  out.begin_object();
  out.key("id").u64(gift.id);
  out.key("name").string(gift.name);
  out.key("diamonds").u64(gift.diamonds);
  out.end_object();
}

void write_top_gift(json::Writer& out, const std::optional<BestGift>& top_gift) {
  if (top_gift) {
    out.key("top_gift").begin_object();
    write_viewer(out.key("viewer"), top_gift->viewer);
    write_gift(out.key("gift"), top_gift->gift);
    out.key("at_ms").i64(top_gift->at_ms);
    out.end_object();
  } else {
    out.key("top_gift").null();
  }
}

void write_top_combo(json::Writer& out, const std::optional<BestCombo>& top_combo) {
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
}

}  // namespace

void write_liker(json::Writer& out, const RawLiker& liker) {
  const std::string_view avatar = SharedText::view_of(liker.viewer.avatar);
  out.begin_object();
  write_viewer(out.key("viewer"), SharedText::view_of(liker.viewer.id), SharedText::view_of(liker.viewer.nick),
               liker.viewer.has_avatar ? &avatar : nullptr);
  out.key("likes").u64(liker.likes);
  out.end_object();
}

void write_donor(json::Writer& out, const RawDonor& donor) {
  const std::string_view avatar = SharedText::view_of(donor.viewer.avatar);
  out.begin_object();
  write_viewer(out.key("viewer"), SharedText::view_of(donor.viewer.id), SharedText::view_of(donor.viewer.nick),
               donor.viewer.has_avatar ? &avatar : nullptr);
  out.key("diamonds").u64(donor.diamonds);
  if (donor.has_best)
    write_gift(out.key("best"), donor.best_id, SharedText::view_of(donor.best_name), donor.best_diamonds);
  out.end_object();
}

namespace {

void write_board_members(json::Writer& out, const BoardSnapshot& board) {
  write_top_gift(out, board.top_gift);
  write_top_combo(out, board.top_combo);
  out.key("likes").begin_object();
  for (const RawLiker& liker : board.likes) write_liker(out.key(SharedText::view_of(liker.key)), liker);
  out.end_object();
  out.key("donors").begin_object();
  for (const RawDonor& donor : board.donors) write_donor(out.key(SharedText::view_of(donor.key)), donor);
  out.end_object();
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
  if (!entries) return std::unexpected(json::kind_mismatch("un objet", *value).in_key(key));
  const json::detail::ReadStep step = tag.member_step(key);
  const json::MapTag inner = tag.at(step);
  for (const auto& member : *entries) {
    Entry entry;
    if (auto read = json::read_member(inner, *entries, member.key(), entry, json::Presence::required); !read) {
      return std::unexpected(std::move(read.error().in_key(key)));
    }
    out.assign_read(member.key(), EntryForm<Entry>::store(entry));
  }
  return {};
}

json::Status read_board_members(json::MapTag tag, const boost::json::object& object, Board& out) {
  if (auto read = json::read_member(tag, object, "top_gift", out.top_gift); !read) return read;
  if (auto read = json::read_member(tag, object, "top_combo", out.top_combo); !read) return read;
  if (auto read = read_entries(tag, object, "likes", out.likes, json::Presence::required); !read) return read;
  if (auto read = read_entries(tag, object, "donors", out.donors, json::Presence::optional); !read) return read;
  out.mark_saved();
  return {};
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
  if (!object) return std::unexpected(json::kind_mismatch("un objet", value));
  return read_board_members(tag, *object, out);
}

json::Status from_json_value(json::MapTag tag, const json::Json& value, ZezaFile& out) {
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("un objet", value));
  if (auto read = read_board_members(tag, *object, out.board); !read) return read;
  if (auto read = json::read_member(tag, *object, "owner", out.owner); !read) return read;
  return json::read_member(tag, *object, "last_activity_ms", out.last_activity_ms);
}

Viewer viewer_of(const ZezaUser& user) { return Viewer{user.id, user.nick, user.avatar}; }

namespace {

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
    board.donors.update_stored(
        user.id,
        [&] {
          return StoredDonor{SharedViewer::of(user), 0, std::nullopt};
        },
        [&](StoredDonor& donor) {
          donor.viewer.refresh(user);
          donor.diamonds = add_saturating(donor.diamonds, static_cast<std::uint64_t>(price) * count);
          if (!donor.best || price > donor.best->diamonds)
            donor.best = StoredGift{gift_id, SharedText(gift_name), price};
        });
    changed = true;
  }
  // On a tie the record already there stays.
  if (!board.top_gift || price > board.top_gift->gift.diamonds) {
    board.top_gift = BestGift{viewer_from(user), GiftRef{gift_id, gift_name, price}, ts};
    board.tops_changed = true;
    changed = true;
  }
  if (!board.top_combo || count > board.top_combo->count) {
    board.top_combo = BestCombo{viewer_from(user), GiftRef{gift_id, gift_name, price}, count, ts};
    board.tops_changed = true;
    changed = true;
  }
  return changed;
}

template <class User>
void apply_counted_like(Board& board, const User& user, std::uint32_t count) {
  board.likes.update_stored(
      user.id,
      [&] {
        return StoredLiker{SharedViewer::of(user), 0};
      },
      [&](StoredLiker& liker) {
        liker.viewer.refresh(user);
        liker.likes = add_saturating(liker.likes, count);
      });
}

}  // namespace

Viewer SharedViewer::viewer() const {
  Viewer out{id.str(), nick.str(), std::nullopt};
  if (has_avatar) out.avatar = avatar.str();
  return out;
}

void Board::mark_saved() {
  likes.mark_saved();
  donors.mark_saved();
  tops_changed = false;
}

bool apply_zeza_event(Board& board, const ZezaEvent& event) {
  if (!event.user) return false;
  const ZezaUser& user = *event.user;
  if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) {
    // Of a streak only its final event counts; a gift that does not streak counts at once.
    if (mid_streak(*gift)) return false;
    return apply_counted_gift(board, user, event.ts, gift->gift_id, gift->gift_name,
                              std::max<std::uint32_t>(gift->count, 1), gift->diamonds);
  }
  if (const auto* like = event.kind.get_if<ZezaEventKind::Like>()) {
    apply_counted_like(board, user, like->count);
    return true;
  }
  return false;
}

std::vector<Donor> top_donors(const Board& board, std::size_t n) { return board.donors.top(n); }

std::vector<Liker> top_likers(const Board& board, std::size_t n) { return board.likes.top(n); }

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
    day->likes.for_each_stored([&](const SharedText& key, const StoredLiker& liker) {
      week.likes.update_stored(
          key.view(),
          [&] {
            return StoredLiker{liker.viewer, 0};
          },
          [&](StoredLiker& kept) { kept.likes = add_saturating(kept.likes, liker.likes); });
    });
    day->donors.for_each_stored([&](const SharedText& key, const StoredDonor& donor) {
      week.donors.update_stored(
          key.view(),
          [&] {
            return StoredDonor{donor.viewer, 0, std::nullopt};
          },
          [&](StoredDonor& kept) {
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
      for (const StoredDonor* donor : source.donors.top_stored(rows))
        excerpt.donors.assign_stored(donor->viewer.id.view(), *donor);
    } else if (metric == "likes") {
      excerpt.likes.clear();
      for (const StoredLiker* liker : source.likes.top_stored(rows))
        excerpt.likes.assign_stored(liker->viewer.id.view(), *liker);
    } else if (metric == "top_gift") {
      excerpt.top_gift = source.top_gift;
    } else if (metric == "top_combo") {
      excerpt.top_combo = source.top_combo;
    }
  }
}

std::string write_board(const Board& board) { return write_board(BoardSnapshot(board)); }

std::string write_board(const BoardSnapshot& board) {
  std::string text;
  json::Writer out(text, json::Writer::Form::pretty);
  lay_out_board(out, board);
  return text;
}

void lay_out_board(json::Writer& out, const BoardSnapshot& board) {
  out.begin_object();
  write_board_members(out, board);
  out.end_object();
}

std::string write_zeza_file(const ZezaFile& file) {
  return write_zeza_file(BoardSnapshot(file.board), file.owner, file.last_activity_ms);
}

std::string write_zeza_file(const Board& board, const std::optional<std::string>& owner,
                            std::optional<std::uint64_t> last_activity_ms) {
  return write_zeza_file(BoardSnapshot(board), owner, last_activity_ms);
}

std::string write_zeza_file(const BoardSnapshot& board, const std::optional<std::string>& owner,
                            std::optional<std::uint64_t> last_activity_ms) {
  std::string text;
  json::Writer out(text, json::Writer::Form::pretty);
  lay_out_zeza_file(out, board, owner, last_activity_ms);
  return text;
}

void lay_out_zeza_file(json::Writer& out, const BoardSnapshot& board, const std::optional<std::string>& owner,
                       std::optional<std::uint64_t> last_activity_ms) {
  out.begin_object();
  write_board_members(out, board);
  write_owner(out, owner, last_activity_ms);
  out.end_object();
}

RawViewer RawViewer::of(const SharedViewer& viewer) {
  return RawViewer{viewer.id.slot(), viewer.nick.slot(), viewer.has_avatar ? viewer.avatar.slot() : 0,
                   viewer.has_avatar};
}

RawLiker RawLiker::of(const SharedText& key, const StoredLiker& liker) {
  return RawLiker{key.slot(), RawViewer::of(liker.viewer), liker.likes};
}

RawDonor RawDonor::of(const SharedText& key, const StoredDonor& donor) {
  RawDonor raw{key.slot(), RawViewer::of(donor.viewer), donor.diamonds};
  if (donor.best) {
    raw.has_best = true;
    raw.best_id = donor.best->id;
    raw.best_name = donor.best->name.slot();
    raw.best_diamonds = donor.best->diamonds;
  }
  return raw;
}

BoardSnapshot::BoardSnapshot(const Board& board)
    : pin(std::make_shared<const SharedText::Pin>()), top_gift(board.top_gift), top_combo(board.top_combo) {
  likes.reserve(board.likes.size());
  board.likes.for_each_stored(
      [&](const SharedText& key, const StoredLiker& liker) { likes.push_back(RawLiker::of(key, liker)); });
  donors.reserve(board.donors.size());
  board.donors.for_each_stored(
      [&](const SharedText& key, const StoredDonor& donor) { donors.push_back(RawDonor::of(key, donor)); });
}

BoardChanges take_board_changes(Board& board) {
  BoardChanges changes;
  changes.pin = std::make_shared<const SharedText::Pin>();
  const auto likes = board.likes.take_changes();
  const auto donors = board.donors.take_changes();
  changes.likes_cleared = likes.cleared;
  changes.donors_cleared = donors.cleared;
  changes.tops = board.tops_changed || likes.cleared || donors.cleared;
  board.tops_changed = false;
  if (changes.tops) {
    changes.top_gift = board.top_gift;
    changes.top_combo = board.top_combo;
  }
  // After an emptying every entry is given whole: the log's earlier records no longer apply.
  changes.likes.reserve(likes.keys.size());
  for (std::size_t i = 0; i < likes.keys.size(); ++i) {
    if (const StoredLiker* liker = board.likes.find_stored(likes.keys[i].view())) {
      changes.likes.push_back(RawLiker::of(likes.keys[i], *liker));
      changes.likes.back().counts_only = !likes.cleared && !likes.viewer_changed[i];
    }
  }
  changes.donors.reserve(donors.keys.size());
  for (std::size_t i = 0; i < donors.keys.size(); ++i) {
    if (const StoredDonor* donor = board.donors.find_stored(donors.keys[i].view())) {
      changes.donors.push_back(RawDonor::of(donors.keys[i], *donor));
      changes.donors.back().counts_only = !donors.cleared && !donors.viewer_changed[i];
    }
  }
  return changes;
}

std::vector<std::string> board_change_records(const BoardChanges& changes) {
  std::vector<std::string> records;
  records.reserve(changes.likes.size() + changes.donors.size() + 4);
  const auto record = [&](auto&& write) {
    std::string text;
    json::Writer out(text, json::Writer::Form::compact);
    out.begin_object();
    write(out);
    out.end_object();
    records.push_back(std::move(text));
  };
  if (changes.likes_cleared) record([](json::Writer& out) { out.key("cl").u64(1); });
  if (changes.donors_cleared) record([](json::Writer& out) { out.key("cd").u64(1); });
  if (changes.tops) {
    record([&](json::Writer& out) {
      if (changes.top_gift) {
        out.key("tg").json(json::to_json(*changes.top_gift));
      } else {
        out.key("tg").null();
      }
    });
    record([&](json::Writer& out) {
      if (changes.top_combo) {
        out.key("tc").json(json::to_json(*changes.top_combo));
      } else {
        out.key("tc").null();
      }
    });
  }
  // An entry whose viewer the file or an earlier record already holds gets its counts alone:
  // the viewer's texts are most of an entry's bytes.
  for (const RawLiker& liker : changes.likes) {
    record([&](json::Writer& out) {
      if (liker.counts_only) {
        out.key("lc").string(SharedText::view_of(liker.key));
        out.key("likes").u64(liker.likes);
        return;
      }
      out.key("l").string(SharedText::view_of(liker.key));
      write_liker(out.key("e"), liker);
    });
  }
  for (const RawDonor& donor : changes.donors) {
    record([&](json::Writer& out) {
      if (donor.counts_only) {
        out.key("dc").string(SharedText::view_of(donor.key));
        out.key("diamonds").u64(donor.diamonds);
        if (donor.has_best)
          write_gift(out.key("best"), donor.best_id, SharedText::view_of(donor.best_name), donor.best_diamonds);
        return;
      }
      out.key("d").string(SharedText::view_of(donor.key));
      write_donor(out.key("e"), donor);
    });
  }
  return records;
}

std::string zeza_facts_record(const std::optional<std::string>& owner, std::optional<std::uint64_t> last_activity_ms) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.key("f").u64(1);
  if (owner) out.key("owner").string(*owner);
  if (last_activity_ms) out.key("last_activity_ms").u64(*last_activity_ms);
  out.end_object();
  return text;
}

std::expected<void, std::string> apply_board_record(Board& board, std::string_view record, ZezaFile* facts) {
  auto parsed = json::parse_strict(record);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  const auto* object = parsed->if_object();
  if (!object) return std::unexpected(std::string("objet attendu"));
  const auto failed = [](const json::MapError& error) { return std::unexpected(error.to_string()); };
  if (object->contains("cl")) {
    board.likes.clear();
  } else if (object->contains("cd")) {
    board.donors.clear();
  } else if (const json::Json* gift = object->if_contains("tg")) {
    if (auto read = json::read_value(*gift, board.top_gift); !read) return failed(read.error());
  } else if (const json::Json* combo = object->if_contains("tc")) {
    if (auto read = json::read_value(*combo, board.top_combo); !read) return failed(read.error());
  } else if (const json::Json* key = object->if_contains("l"); key && key->is_string()) {
    Liker liker;
    if (auto read = json::read_member(*object, "e", liker); !read) return failed(read.error());
    board.likes.assign(std::string_view(key->get_string()), liker);
  } else if (const json::Json* key = object->if_contains("d"); key && key->is_string()) {
    Donor donor;
    if (auto read = json::read_member(*object, "e", donor); !read) return failed(read.error());
    board.donors.assign(std::string_view(key->get_string()), donor);
  } else if (const json::Json* key = object->if_contains("lc"); key && key->is_string()) {
    const StoredLiker* kept = board.likes.find_stored(std::string_view(key->get_string()));
    if (!kept) return std::unexpected(std::string("compte d'un spectateur absent"));
    StoredLiker liker = *kept;
    if (auto read = json::read_member(*object, "likes", liker.likes); !read) return failed(read.error());
    board.likes.assign_stored(std::string_view(key->get_string()), std::move(liker));
  } else if (const json::Json* key = object->if_contains("dc"); key && key->is_string()) {
    const StoredDonor* kept = board.donors.find_stored(std::string_view(key->get_string()));
    if (!kept) return std::unexpected(std::string("compte d'un spectateur absent"));
    std::optional<GiftRef> best;
    StoredDonor donor = *kept;
    if (auto read = json::read_member(*object, "diamonds", donor.diamonds); !read) return failed(read.error());
    if (auto read = json::read_member(*object, "best", best); !read) return failed(read.error());
    donor.best.reset();
    if (best) donor.best = StoredGift::of(*best);
    board.donors.assign_stored(std::string_view(key->get_string()), std::move(donor));
  } else if (object->contains("f")) {
    if (!facts) return std::unexpected(std::string("faits du live inattendus"));
    facts->owner.reset();
    facts->last_activity_ms.reset();
    if (auto read = json::read_member(*object, "owner", facts->owner); !read) return failed(read.error());
    if (auto read = json::read_member(*object, "last_activity_ms", facts->last_activity_ms); !read)
      return failed(read.error());
  } else {
    return std::unexpected(std::string("enregistrement inconnu"));
  }
  return {};
}

std::expected<Board, std::string> parse_board(std::string_view text) {
  if (auto quick = read_board_in_one_pass(text)) return std::move(*quick);
  return parse_board_through_document(text);
}

std::expected<ZezaFile, std::string> parse_zeza_file(std::string_view text) {
  if (auto quick = read_zeza_file_in_one_pass(text)) return std::move(*quick);
  return parse_zeza_file_through_document(text);
}

std::expected<Board, std::string> parse_board_through_document(std::string_view text) {
  auto board = json::read_document<Board>(text);
  if (!board) return std::unexpected(board.error().to_string());
  return std::move(*board);
}

std::expected<ZezaFile, std::string> parse_zeza_file_through_document(std::string_view text) {
  auto file = json::read_document<ZezaFile>(text);
  if (!file) return std::unexpected(file.error().to_string());
  return std::move(*file);
}

}  // namespace trovalen::stats
