#include "valorant/stats_reading.h"

#include "base/json_storage.h"
#include "base/text.h"

#include <boost/json/array.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace trovalen::valorant {
namespace {

using json::Json;
using overlay_store::ValorantRegion;

constexpr std::uint64_t kLongestWaitMs = 600'000;
constexpr std::size_t kHistoryKept = 30;
constexpr std::size_t kMatchesKept = 10;

const boost::json::object* as_object(const Json* value) { return value ? value->if_object() : nullptr; }
const boost::json::array* as_array(const Json* value) { return value ? value->if_array() : nullptr; }
const boost::json::object* object_member(const boost::json::object* object, std::string_view key) {
  return as_object(json::member(object, key));
}

// A text member cleaned and cut; empty when missing or not a string.
std::string text_member(const boost::json::object* object, std::string_view key, std::size_t max_chars) {
  const Json* value = json::member(object, key);
  if (!value || !value->is_string()) return {};
  return sanitize_text(value->get_string(), max_chars);
}

std::string_view raw_text(const boost::json::object* object, std::string_view key) {
  const Json* value = json::member(object, key);
  if (!value || !value->is_string()) return {};
  return value->get_string();
}

// A number rounded to the nearest whole one and held within [low, high]; 0 when missing or not a
// number (both ranges read here hold 0).
std::int64_t held_number(const Json* value, std::int64_t low, std::int64_t high) {
  if (!value) return 0;
  if (const auto* i = value->if_int64()) return std::clamp(*i, low, high);
  if (value->is_uint64()) return high;  // beyond the signed range: above every limit
  if (const auto* d = value->if_double()) {
    if (*d >= static_cast<double>(high)) return high;
    if (*d <= static_cast<double>(low)) return low;
    return std::clamp<std::int64_t>(std::llround(*d), low, high);
  }
  return 0;
}

std::uint32_t held_count(const boost::json::object* object, std::string_view key, std::int64_t high) {
  return static_cast<std::uint32_t>(held_number(json::member(object, key), 0, high));
}

std::int64_t rr_change(const boost::json::object* object) {
  return held_number(json::member(object, "last_change"), -100, 100);
}

bool is_hex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The agent id in lower case when it has the form of a UUID (8-4-4-4-12 hexadecimal digits).
std::string uuid_form(std::string_view id) {
  if (id.size() != 36) return {};
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !is_hex(id[i])) return {};
  }
  return ascii_lower(id);
}

std::optional<RankInfo> read_rank(const boost::json::object* rank, bool with_change) {
  const boost::json::object* tier = object_member(rank, "tier");
  const Json* id = json::member(tier, "id");
  if (!id || !id->is_int64()) return std::nullopt;
  RankInfo info;
  info.tier = static_cast<std::uint32_t>(std::clamp<std::int64_t>(id->get_int64(), 0, 40));
  info.name = text_member(tier, "name", 30);
  info.rr = static_cast<std::uint64_t>(held_number(json::member(rank, "rr"), 0, 10'000));
  if (with_change) info.last_change = rr_change(rank);
  return info;
}

bool same_member(const Json* a, const Json* b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

const boost::json::object* player_of(const boost::json::array& players, std::string_view name, std::string_view tag) {
  for (const Json& entry : players) {
    const boost::json::object* player = entry.if_object();
    if (!player) continue;
    if (to_lower_unicode(raw_text(player, "name")) == name && to_lower_unicode(raw_text(player, "tag")) == tag) {
      return player;
    }
  }
  return nullptr;
}

std::optional<MatchRow> read_match(const boost::json::object* match, std::string_view name, std::string_view tag) {
  const boost::json::array* players = as_array(json::member(match, "players"));
  if (!players) return std::nullopt;
  const boost::json::object* player = player_of(*players, name, tag);
  if (!player) return std::nullopt;

  MatchRow row;
  const Json* team_id = json::member(player, "team_id");
  if (const boost::json::array* teams = as_array(json::member(match, "teams"))) {
    for (const Json& entry : *teams) {
      const boost::json::object* team = entry.if_object();
      if (!team || !same_member(json::member(team, "team_id"), team_id)) continue;
      const boost::json::object* rounds = object_member(team, "rounds");
      row.rounds_won = held_count(rounds, "won", 200);
      row.rounds_lost = held_count(rounds, "lost", 200);
      const Json* won = json::member(team, "won");
      row.won = won && won->is_bool() && won->get_bool();
      break;
    }
  }
  if (const boost::json::array* rounds = as_array(json::member(match, "rounds"))) {
    row.rounds = static_cast<std::uint32_t>(std::min<std::size_t>(rounds->size(), 200));
  } else {
    row.rounds = std::min<std::uint32_t>(row.rounds_won + row.rounds_lost, 200);
  }
  row.draw = !row.won && row.rounds_won == row.rounds_lost && row.rounds > 0;

  const boost::json::object* metadata = object_member(match, "metadata");
  row.id = text_member(metadata, "match_id", 64);
  row.started_at = read_rfc3339(raw_text(metadata, "started_at"));
  row.map = text_member(object_member(metadata, "map"), "name", 30);
  const boost::json::object* agent = object_member(player, "agent");
  row.agent = text_member(agent, "name", 30);
  row.agent_uuid = uuid_form(raw_text(agent, "id"));

  const boost::json::object* stats = object_member(player, "stats");
  row.kills = held_count(stats, "kills", 999);
  row.deaths = held_count(stats, "deaths", 999);
  row.assists = held_count(stats, "assists", 999);
  row.headshots = held_count(stats, "headshots", 9'999);
  row.bodyshots = held_count(stats, "bodyshots", 9'999);
  row.legshots = held_count(stats, "legshots", 9'999);
  row.score = held_count(stats, "score", 200'000);
  return row;
}

// Reads `count` decimal digits at `at`.
bool digits_at(std::string_view text, std::size_t at, std::size_t count, int& out) noexcept {
  if (at + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

}  // namespace

std::string_view problem_name(StatsProblem problem) noexcept {
  switch (problem) {
    case StatsProblem::no_key: return "NoKey";
    case StatsProblem::bad_key: return "BadKey";
    case StatsProblem::not_found: return "NotFound";
    case StatsProblem::rate_limited: return "RateLimited";
    case StatsProblem::upstream: return "Upstream";
  }
  return "Upstream";
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0f]);
    }
  }
  return out;
}

std::string_view region_code(ValorantRegion region) noexcept {
  switch (region) {
    case ValorantRegion::eu: return "eu";
    case ValorantRegion::na: return "na";
    case ValorantRegion::ap: return "ap";
    case ValorantRegion::kr: return "kr";
    case ValorantRegion::br: return "br";
    case ValorantRegion::latam: return "latam";
  }
  return "eu";
}

AccountUrls account_urls(std::string_view base, std::string_view name, std::string_view tag, ValorantRegion region) {
  std::string account(region_code(region));
  account.append("/pc/").append(percent_encode(name)).append("/").append(percent_encode(tag));
  const std::string root(base);
  return AccountUrls{root + "/v3/mmr/" + account, root + "/v2/mmr-history/" + account,
                     root + "/v4/matches/" + account + "?mode=competitive&size=10"};
}

std::int64_t read_rfc3339(std::string_view text) noexcept {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits_at(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digits_at(text, 5, 2, month) ||
      text[7] != '-' || !digits_at(text, 8, 2, day)) {
    return 0;
  }
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return 0;
  if (!digits_at(text, 11, 2, hour) || text[13] != ':' || !digits_at(text, 14, 2, minute) || text[16] != ':' ||
      !digits_at(text, 17, 2, second)) {
    return 0;
  }
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return 0;
  }
  if (at >= text.size()) return 0;
  std::int64_t offset_s = 0;
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    int offset_hours = 0, offset_minutes = 0;
    if (!digits_at(text, at + 1, 2, offset_hours) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits_at(text, at + 4, 2, offset_minutes) || offset_hours > 23 || offset_minutes > 59) {
      return 0;
    }
    offset_s = (text[at] == '-' ? -1 : 1) * (offset_hours * 3'600 + offset_minutes * 60);
    at += 6;
  } else {
    return 0;
  }
  if (at != text.size()) return 0;
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return 0;
  const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  return days * 86'400 + hour * 3'600 + minute * 60 + second - offset_s;
}

std::optional<std::uint64_t> retry_after_hint(std::string_view value) noexcept {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7e)) return std::nullopt;
  }
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t seconds = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (seconds > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    seconds = seconds * 10 + digit;
  }
  return seconds;
}

FetchResult classify_answer(int status, std::optional<std::string_view> retry_after, std::string_view body) {
  // A match list runs to megabytes and is read once: its nodes go into one monotonic resource.
  auto document = json::parse_strict(body, boost::json::make_shared_resource<boost::json::monotonic_resource>());
  boost::json::object* root = document ? document->if_object() : nullptr;
  if (status >= 200 && status <= 299) {
    // Moved out of the document rather than copied.
    if (!root) return Json(nullptr);
    const auto data = root->find("data");
    return data != root->end() ? std::move(data->value()) : Json(nullptr);
  }
  StatsFailure failure{StatsProblem::upstream, retry_after ? retry_after_hint(*retry_after) : std::nullopt};
  std::optional<std::int64_t> code;
  if (const boost::json::array* errors = as_array(json::member(root, "errors")); errors && !errors->empty()) {
    const Json* value = json::member(errors->front().if_object(), "code");
    if (value && value->is_int64()) code = value->get_int64();
  }
  switch (status) {
    case 400: failure.problem = StatsProblem::not_found; break;
    case 401:
    case 403: failure.problem = StatsProblem::bad_key; break;
    case 404:
      if (!code || *code == 22 || *code == 23) {
        failure.problem = StatsProblem::not_found;
      } else if (*code == 25) {
        return NoData{};
      }
      break;
    case 429: failure.problem = StatsProblem::rate_limited; break;
    default: break;
  }
  return failure;
}

void read_mmr(const Json& data, std::string_view name, std::string_view tag, ValorantStats& out) {
  out.name = std::string(name);
  out.tag = std::string(tag);
  const boost::json::object* root = data.if_object();
  if (!root) return;
  const boost::json::object* account = object_member(root, "account");
  if (std::string spelt = text_member(account, "name", 16); !spelt.empty()) out.name = std::move(spelt);
  if (std::string spelt = text_member(account, "tag", 5); !spelt.empty()) out.tag = std::move(spelt);
  out.current = read_rank(object_member(root, "current"), true);
  out.peak = read_rank(object_member(root, "peak"), false);
}

std::vector<RrEntry> read_history(const Json& data) {
  std::vector<RrEntry> history;
  const boost::json::array* entries = as_array(json::member(data.if_object(), "history"));
  if (!entries) return history;
  for (const Json& value : *entries) {
    const boost::json::object* entry = value.if_object();
    RrEntry change{text_member(entry, "match_id", 64), read_rfc3339(raw_text(entry, "date")), rr_change(entry)};
    if (change.match_id.empty() || change.date_s <= 0) continue;
    history.push_back(std::move(change));
  }
  std::stable_sort(history.begin(), history.end(),
                   [](const RrEntry& a, const RrEntry& b) { return a.date_s > b.date_s; });
  if (history.size() > kHistoryKept) history.resize(kHistoryKept);
  return history;
}

std::vector<MatchRow> read_matches(const Json& data, std::string_view name, std::string_view tag) {
  std::vector<MatchRow> matches;
  const boost::json::array* entries = data.if_array();
  if (!entries) return matches;
  const std::string lower_name = to_lower_unicode(name);
  const std::string lower_tag = to_lower_unicode(tag);
  for (const Json& value : *entries) {
    auto row = read_match(value.if_object(), lower_name, lower_tag);
    if (!row || row->id.empty() || row->started_at <= 0) continue;
    matches.push_back(std::move(*row));
  }
  std::stable_sort(matches.begin(), matches.end(),
                   [](const MatchRow& a, const MatchRow& b) { return a.started_at > b.started_at; });
  if (matches.size() > kMatchesKept) matches.resize(kMatchesKept);
  return matches;
}

StatsOutcome combine_results(const FetchResult& mmr, const FetchResult& history, const FetchResult& matches,
                             std::string_view name, std::string_view tag) {
  for (const FetchResult* result : {&mmr, &history, &matches}) {
    const auto* failure = std::get_if<StatsFailure>(result);
    if (failure && failure->problem != StatsProblem::upstream) return *failure;
  }
  if (std::holds_alternative<StatsFailure>(matches) && std::holds_alternative<StatsFailure>(mmr)) {
    return StatsFailure{StatsProblem::upstream, std::nullopt};
  }
  ValorantStats stats;
  if (const auto* data = std::get_if<Json>(&mmr)) {
    read_mmr(*data, name, tag, stats);
  } else {
    stats.name = std::string(name);
    stats.tag = std::string(tag);
  }
  if (const auto* data = std::get_if<Json>(&history)) stats.history = read_history(*data);
  if (const auto* data = std::get_if<Json>(&matches)) stats.matches = read_matches(*data, name, tag);
  return stats;
}

std::uint64_t retry_delay(StatsProblem problem, std::optional<std::uint64_t> retry_after_s, std::uint32_t failures,
                          std::uint64_t interval_ms) noexcept {
  switch (problem) {
    case StatsProblem::bad_key:
    case StatsProblem::not_found: return kLongestWaitMs;
    case StatsProblem::rate_limited: {
      std::uint64_t wait = interval_ms;
      if (retry_after_s) {
        const std::uint64_t asked =
            *retry_after_s > kLongestWaitMs / 1'000 ? kLongestWaitMs + 1 : *retry_after_s * 1'000;
        if (asked >= interval_ms) wait = asked;
      }
      return std::min(wait, kLongestWaitMs);
    }
    case StatsProblem::upstream: {
      const std::uint32_t doublings = std::min<std::uint32_t>(failures > 0 ? failures - 1 : 0, 5);
      return std::min<std::uint64_t>(30'000ULL << doublings, kLongestWaitMs);
    }
    case StatsProblem::no_key: break;
  }
  return std::min(interval_ms, kLongestWaitMs);
}

}  // namespace trovalen::valorant
