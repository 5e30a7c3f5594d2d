#include "overlay_dock/dock_frames.h"

#include "base/json.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace trovalen::overlay_dock {

using overlay_live::DockBoardLine;
using overlay_live::DockRow;
using overlay_live::DockState;
using overlay_live::DockUser;

namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

void write_user_field(json::Writer& out, const DockUser& user) {
  out.key("user");
  write_dock_user(out, user);
}

void write_row(json::Writer& out, const DockRow& row) {
  const bool joins = std::holds_alternative<overlay_live::DockJoins>(row.content);
  out.begin_object();
  // A row's page id is its place in the order of creation, kept while the row changes.
  out.field("id", row.seq);
  out.field("at", row.added_ms);
  // A joins row gathers several viewers: it has no single one.
  out.field("u", joins ? 0u : row.u);
  if (!joins) write_user_field(out, row.user);
  std::visit(Overloaded{
                 [&](const overlay_live::DockChat& chat) {
                   out.field("t", "chat");
                   out.field("text", chat.text);
                 },
                 [&](const overlay_live::DockGift& gift) {
                   out.field("t", "gift");
                   out.key("gift").begin_object();
                   out.field("id", gift.gift_id);
                   out.field("name", gift.name);
                   out.field("diamonds", gift.diamonds);
                   out.end_object();
                   out.field("count", gift.count);
                   out.field("value", overlay_live::dock_gift_value(gift));
                   out.field("done", gift.finished);
                 },
                 [&](const overlay_live::DockLikes& likes) {
                   out.field("t", "likes");
                   out.field("count", likes.count);
                 },
                 [&](const overlay_live::DockFollow&) { out.field("t", "follow"); },
                 [&](const overlay_live::DockShare&) { out.field("t", "share"); },
                 [&](const overlay_live::DockSub& sub) {
                   out.field("t", "sub");
                   out.field("months", sub.months);
                 },
                 [&](const overlay_live::DockJoins& group) {
                   out.field("t", "joins");
                   out.key("users").begin_array();
                   for (const DockUser& user : group.users) write_dock_user(out, user);
                   out.end_array();
                   out.field("count", group.count);
                 },
             },
             row.content);
  if (row.test) out.field("test", true);
  out.end_object();
}

void write_totals(json::Writer& out, const overlay_live::DockTotals& totals) {
  out.key("totals").begin_object();
  out.nullable("viewers", totals.viewers);
  out.field("peak", totals.peak);
  out.field("likes", totals.likes);
  out.field("diamonds", totals.diamonds);
  out.field("gifts", totals.gifts);
  out.field("follows", totals.follows);
  out.field("shares", totals.shares);
  out.field("joins", totals.joins);
  out.field("messages", totals.messages);
  out.end_object();
}

void write_board(json::Writer& out, const overlay_live::DockBoard& board) {
  out.key("board").begin_object();
  out.key("donors").begin_array();
  for (const DockBoardLine& line : board.donors) {
    out.begin_object();
    out.field("u", line.u);
    write_user_field(out, line.user);
    out.field("diamonds", line.diamonds);
    out.field("gifts", line.gifts);
    out.end_object();
  }
  out.end_array();
  out.key("likers").begin_array();
  for (const DockBoardLine& line : board.likers) {
    out.begin_object();
    out.field("u", line.u);
    write_user_field(out, line.user);
    out.field("likes", line.likes);
    out.end_object();
  }
  out.end_array();
  out.end_object();
}

// The member `name` with the items changed after `after` (oldest first), left out when none did.
template <class Item, class Write>
void write_changed_list(json::Writer& out, std::string_view name, const std::deque<Item>& items, std::uint64_t after,
                        Write write) {
  bool open = false;
  for (const Item& item : items) {
    if (item.id <= after) continue;
    if (!open) out.key(name).begin_array();
    open = true;
    out.begin_object();
    out.field("id", item.seq);
    out.field("at", item.at_ms);
    out.field("u", item.u);
    write_user_field(out, item.user);
    write(item);
    out.end_object();
  }
  if (open) out.end_array();
}

}  // namespace

void write_dock_user(json::Writer& out, const DockUser& user) {
  out.begin_object();
  out.field("nick", user.nick);
  out.nullable("avatar", user.avatar);
  out.field("hue", user.hue);
  out.omitted_unless("team", user.team);
  out.omitted_unless("gl", user.gl);
  out.omitted_unless("gi", user.gi);
  out.omitted_unless("gc", user.gc);
  if (user.mod) out.field("mod", true);
  if (user.sub) out.field("sub", true);
  if (user.sf) out.field("sf", true);
  out.end_object();
}

DockFrame write_dock_frame(DockState& set, const std::optional<DockCursor>& cursor, std::uint64_t now_ms) {
  const bool reset = !cursor || cursor->epoch != set.epoch;
  // The data set's change numbers are its `version`, every row taking the next one as it changes.
  const std::uint64_t after = reset ? 0 : cursor->seq;
  const bool with_board = reset || cursor->board_rev != set.board_version;
  const overlay_live::DockBoard& board = overlay_live::dock_board_tops(set);

  std::vector<const DockRow*> rows;
  for (const auto* list : {&set.chat, &set.gifts, &set.others}) {
    for (const DockRow& row : *list) {
      if (row.id > after) rows.push_back(&row);
    }
  }
  std::sort(rows.begin(), rows.end(), [](const DockRow* a, const DockRow* b) { return a->seq < b->seq; });

  DockFrame frame;
  frame.json.reserve(256 + rows.size() * 160);
  json::Writer out(frame.json, json::Writer::Form::page);
  out.begin_object();
  out.field("reset", reset);
  out.field("epoch", set.epoch);
  out.field("now", now_ms);
  out.key("rows").begin_array();
  for (const DockRow* row : rows) write_row(out, *row);
  out.end_array();
  write_totals(out, set.totals);
  out.field("status", set.status);
  out.nullable("started", set.started_ms);
  if (with_board) write_board(out, board);
  write_changed_list(out, "arrivals", set.arrivals, after, [&](const overlay_live::DockArrival& arrival) {
    if (arrival.test) out.field("test", true);
  });
  write_changed_list(out, "ups", set.level_ups, after, [&](const overlay_live::DockLevelUp& notice) {
    out.field("kind", notice.kind == overlay_live::DockLevelKind::Team ? "team" : "gifter");
    out.field("from", notice.from);
    out.field("to", notice.to);
  });
  out.end_object();
  frame.cursor = DockCursor{set.epoch, set.version, set.board_version};
  return frame;
}

std::optional<ViewerCard> dock_viewer_lookup(DockState& set, std::uint64_t epoch, std::uint32_t u) {
  if (epoch != set.epoch) return std::nullopt;
  const auto number = set.viewer_numbers.find(u);
  if (number == set.viewer_numbers.end()) return std::nullopt;
  const auto entry = set.viewers.find(number->second);
  if (entry == set.viewers.end()) return std::nullopt;
  const overlay_live::DockViewer& viewer = entry->second;
  ViewerCard card{viewer.user,   viewer.diamonds,      viewer.gifts,    viewer.likes,  viewer.messages,
                  viewer.shares, viewer.first_seen_ms, viewer.followed, viewer.joined, std::nullopt};
  const overlay_live::DockBoard& board = overlay_live::dock_board_tops(set);
  const auto on_board =
      std::find_if(board.donors.begin(), board.donors.end(), [&](const DockBoardLine& line) { return line.u == u; });
  if (on_board != board.donors.end()) {
    card.donor_rank = static_cast<std::uint32_t>(on_board - board.donors.begin()) + 1;
  } else if (viewer.diamonds > 0) {
    std::uint32_t ahead = 0;
    for (const auto& [id, other] : set.viewers) {
      if (other.diamonds > viewer.diamonds || (other.diamonds == viewer.diamonds && other.gifts > viewer.gifts)) {
        ++ahead;
      }
    }
    card.donor_rank = ahead + 1;
  }
  return card;
}

std::string write_viewer_card(const ViewerCard& card) {
  std::string text;
  json::Writer out(text, json::Writer::Form::page);
  out.begin_object();
  write_user_field(out, card.user);
  out.field("diamonds", card.diamonds);
  out.field("gifts", card.gifts);
  out.field("likes", card.likes);
  out.field("messages", card.messages);
  out.field("shares", card.shares);
  out.field("first", card.first);
  out.field("followed", card.followed);
  out.field("joined", card.joined);
  out.omitted_unless("donor_rank", card.donor_rank);
  out.end_object();
  return text;
}

}  // namespace trovalen::overlay_dock
