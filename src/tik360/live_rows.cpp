#include "tik360/live_rows.h"

#include "base/saturating.h"
#include "base/siphash.h"
#include "base/text.h"
#include "tik360/export_reading.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace trovalen::tik360 {
namespace {

namespace bj = boost::json;

const bj::value* member(const bj::value& object, std::string_view key) {
  const bj::object* o = object.if_object();
  return o ? o->if_contains(key) : nullptr;
}

std::optional<std::string_view> string_member(const bj::value& object, std::string_view key) {
  const bj::value* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string_view(v->as_string());
}

// A string, or a number's text; else empty.
std::string string_or_number(const bj::value* value) {
  if (!value) return {};
  if (value->is_string() || value->is_number()) return json_text(value);
  return {};
}

std::uint64_t rounded(double value) {
  if (!std::isfinite(value) || value <= 0) return 0;
  const double r = std::round(value);
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> page_targets(const bj::value& list, std::uint16_t port) {
  std::vector<std::pair<std::string, std::string>> out;
  const bj::array* entries = list.if_array();
  if (!entries) return out;
  for (const bj::value& entry : *entries) {
    const auto url = string_member(entry, "url");
    const auto ws = string_member(entry, "webSocketDebuggerUrl");
    const auto type = string_member(entry, "type");
    if (!url || !ws || !type || *type != "page") continue;
    if (url->size() < 17 || !url->starts_with("http://127.0.0.1:") || url->find("/#/") == std::string_view::npos) {
      continue;
    }
    if (!parse_debugging_address(*ws, port)) continue;
    out.emplace_back(std::string(*url), std::string(*ws));
  }
  return out;
}

Tik360Status map_eval_error(const EvalError& error, Tik360Board board) {
  if (error.kind == EvalError::Kind::status) return error.status;
  const std::string& text = error.exception;
  if (text.find("TROVALEN_NO_CLIENT") != std::string::npos) return Tik360Status::of(Tik360Status::Kind::no_client);
  if (text.find("TROVALEN_NO_QUERY") != std::string::npos) {
    return Tik360Status{Tik360Status::Kind::no_query, {}, board};
  }
  std::string_view line = text;
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return Tik360Status{Tik360Status::Kind::bad_page, std::string(first_chars(line, 160)), board};
}

std::string json_text(const bj::value* value) {
  if (!value) return {};
  switch (value->kind()) {
    case bj::kind::string: return std::string(value->as_string());
    case bj::kind::bool_: return value->as_bool() ? "true" : "false";
    case bj::kind::int64: return std::to_string(value->as_int64());
    case bj::kind::uint64: return std::to_string(value->as_uint64());
    case bj::kind::double_: {
      const double d = value->as_double();
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) {
        return std::to_string(static_cast<std::int64_t>(d));
      }
      char buffer[400];
      const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
      if (error != std::errc()) return {};
      return std::string(buffer, end);
    }
    default: return {};
  }
}

std::uint64_t json_count(const bj::value* value) {
  if (!value) return 0;
  if (value->is_number()) return rounded(value->to_number<double>());
  if (!value->is_string()) return 0;
  std::string text(trim_white_space(value->as_string()));
  // A lone comma before three digits is as often a thousands mark as a decimal comma: such a
  // count is refused rather than read as a thousandth of itself.
  if (const auto comma = text.find(','); comma != std::string::npos && text.find(',', comma + 1) == std::string::npos &&
                                         text.find('.') == std::string::npos && text.size() - comma - 1 == 3) {
    if (std::all_of(text.begin() + static_cast<std::ptrdiff_t>(comma) + 1, text.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
      return 0;
    }
  }
  std::replace(text.begin(), text.end(), ',', '.');
  const char* begin = text.data();
  if (!text.empty() && text.front() == '+') ++begin;
  double parsed = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || begin == end) return 0;
  return rounded(parsed);
}

std::vector<RawRow> raw_rows(const bj::value& rows) {
  std::vector<RawRow> out;
  const bj::array* list = rows.if_array();
  if (!list) return out;
  for (const bj::value& row : *list) {
    if (!row.is_object()) continue;
    const auto text = [&](std::string_view key) { return json_text(member(row, key)); };
    out.push_back(RawRow{text("user_id"), text("unique_id"), text("nickname"), text("total_diamonds_donated"),
                         text("total_likes_sent"), text("total_sessions_participated"), text("first_activity_at"),
                         text("last_activity_at")});
  }
  return out;
}

Tik360GiftRead parse_gift_read(const bj::value& answer) {
  Tik360GiftRead read;
  read.scanned = json_count(member(answer, "scanned"));
  const bj::value* gifts = member(answer, "gifts");
  if (!gifts || !gifts->is_array()) return read;
  for (const bj::value& gift : gifts->as_array()) {
    if (!gift.is_object()) continue;
    const std::uint64_t gift_id = json_count(member(gift, "id"));
    if (gift_id == 0) continue;
    std::string name;
    if (const bj::value* n = member(gift, "name"); n && (n->is_string() || n->is_number())) name = json_text(n);
    const bj::value* rows = member(gift, "rows");
    if (!rows || !rows->is_array()) continue;
    for (const bj::value& row : rows->as_array()) {
      if (!row.is_object()) continue;
      const std::string user_id(trim_white_space(string_or_number(member(row, "user_id"))));
      if (!is_valid_export_id(user_id)) continue;
      const std::uint64_t count = json_count(member(row, "count"));
      const std::uint64_t coins = json_count(member(row, "coins"));
      if (count == 0 && coins == 0) continue;
      std::optional<std::string> avatar;
      if (const auto a = string_member(row, "avatar")) avatar = std::string(*a);
      read.rows.push_back(Tik360GiftRow{name, user_id, string_or_number(member(row, "unique_id")),
                                        string_or_number(member(row, "nickname")), std::move(avatar), gift_id, count,
                                        coins});
    }
  }
  return read;
}

GiftReadSummary summarize_gift_read(const std::vector<Tik360GiftRow>& rows, bool replaces) {
  GiftReadSummary summary;
  summary.rows = rows.size();
  summary.replaces = replaces;
  std::set<std::string_view> viewers;
  std::map<std::uint64_t, GiftTop> groups;
  std::vector<std::uint8_t> message;
  const auto add_word = [&](std::uint64_t word) {
    for (int i = 0; i < 8; ++i) message.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  };
  for (const Tik360GiftRow& row : rows) {
    viewers.insert(row.user_id);
    auto [group, made] = groups.try_emplace(row.gift_id, GiftTop{row.gift_name, 0});
    group->second.count = add_saturating(group->second.count, row.count);
    add_word(row.gift_id);
    message.insert(message.end(), row.user_id.begin(), row.user_id.end());
    message.push_back(0xFF);
    add_word(row.count);
    add_word(row.coins);
  }
  summary.viewers = viewers.size();
  summary.gifts = groups.size();
  for (const auto& [id, group] : groups) summary.top.push_back(group);
  std::stable_sort(summary.top.begin(), summary.top.end(), [](const GiftTop& a, const GiftTop& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.name < b.name;
  });
  if (summary.top.size() > 5) summary.top.resize(5);
  summary.fingerprint = fmt::format("{:016x}", siphash13(SipKey{}, message));
  return summary;
}

std::string json_excerpt(const bj::value& value) {
  const std::string text = bj::serialize(value);
  const std::string_view cut = first_chars(text, 300);
  if (cut.size() == text.size()) return text;
  return std::string(cut) + "…";
}

std::string js_string_literal(std::string_view text) {
  try {
    return bj::serialize(bj::value(bj::string_view(text.data(), text.size())));
  } catch (...) {
    return "''";
  }
}

void PendingGiftRead::store(std::string fingerprint, std::vector<Tik360GiftRow> rows) {
  const std::lock_guard hold(mutex_);
  fingerprint_ = std::move(fingerprint);
  rows_ = std::move(rows);
  filled_ = true;
}

std::optional<std::vector<Tik360GiftRow>> PendingGiftRead::read_for(std::string_view fingerprint) const {
  const std::lock_guard hold(mutex_);
  if (!filled_ || fingerprint_ != fingerprint) return std::nullopt;
  return rows_;
}

}  // namespace trovalen::tik360
