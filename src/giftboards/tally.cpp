#include "giftboards/tally.h"

#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"
#include "giftboards/boards.h"
#include "gifts/image_urls.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <functional>

namespace trovalen::giftboards {
namespace {

namespace bj = boost::json;
namespace fs = std::filesystem;
constexpr auto tally_log = logging::logger<"trovalen_app::giftboards::tally">;

std::expected<std::uint64_t, std::string> read_u64(const bj::value* value, std::string_view name) {
  if (!value) return 0;
  if (value->is_uint64()) return value->get_uint64();
  if (value->is_int64() && value->get_int64() >= 0) return static_cast<std::uint64_t>(value->get_int64());
  return std::unexpected(fmt::format("{} : entier positif attendu", name));
}

std::string record_text(const std::function<void(json::Writer&)>& write) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  write(out);
  out.end_object();
  return text;
}

std::expected<bj::object, std::string> record_object(std::string_view record) {
  auto parsed = json::parse_strict(record);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_object()) return std::unexpected(std::string("objet attendu"));
  return std::move(parsed->get_object());
}

}  // namespace

GiftTotals& ViewerTotals::operator[](std::string_view key) {
  auto found = map_.find(key);
  if (found == map_.end()) found = map_.emplace(SharedText(key), GiftTotals{}).first;
  return found->second;
}

const GiftTotals& ViewerTotals::at(std::string_view key) const {
  const GiftTotals* found = find(key);
  if (!found) throw std::out_of_range("gift tally: no totals");
  return *found;
}

const GiftTotals* ViewerTotals::find(std::string_view key) const {
  auto found = map_.find(key);
  return found == map_.end() ? nullptr : &found->second;
}

std::vector<const ViewerTotals::Map::value_type*> ViewerTotals::in_order() const {
  std::vector<const Map::value_type*> ordered;
  ordered.reserve(map_.size());
  for (const auto& entry : map_) ordered.push_back(&entry);
  std::sort(ordered.begin(), ordered.end(),
            [](const auto* a, const auto* b) { return a->first.view() < b->first.view(); });
  return ordered;
}

ViewerInfo ViewerRegistry::Stored::info() const {
  return ViewerInfo{nick.str(), has_avatar ? std::optional<std::string>(avatar.str()) : std::nullopt, seen_ms};
}

const ViewerRegistry::Stored* ViewerRegistry::find(std::string_view key) const {
  auto found = map_.find(key);
  return found == map_.end() ? nullptr : &found->second;
}

ViewerInfo ViewerRegistry::at(std::string_view key) const {
  const Stored* found = find(key);
  if (!found) throw std::out_of_range("gift viewers: no viewer");
  return found->info();
}

void ViewerRegistry::put(std::string_view key, const ViewerInfo& info) {
  Stored stored{SharedText(info.nick), {}, info.avatar.has_value(), info.seen_ms};
  if (info.avatar) stored.avatar = SharedText(*info.avatar);
  map_.insert_or_assign(SharedText(key), std::move(stored));
}

std::pair<ViewerRegistry::Stored&, bool> ViewerRegistry::entry(const SharedText& key) {
  auto [it, made] = map_.try_emplace(key);
  return {it->second, made};
}

std::string tally_to_json(const Tally& tally) {
  std::string text;
  json::Writer out(text, json::Writer::Form::pretty);
  lay_out_tally(out, tally);
  return text;
}

void lay_out_tally(json::Writer& out, const Tally& tally) {
  out.begin_object();
  out.key("gifts").begin_object();
  for (const auto& [gift_id, viewers] : tally.gifts) {
    out.key(fmt::format("{}", gift_id)).begin_object();
    for (const auto* entry : viewers.in_order()) {
      out.key(entry->first.view()).begin_object();
      out.key("count").u64(entry->second.count);
      out.key("coins").u64(entry->second.coins);
      out.end_object();
    }
    out.end_object();
  }
  out.end_object();
  out.end_object();
}

std::expected<Tally, std::string> parse_tally(std::string_view text) {
  if (auto quick = read_tally_in_one_pass(text)) return std::move(*quick);
  return parse_tally_through_document(text);
}

std::expected<Tally, std::string> parse_tally_through_document(std::string_view text) {
  auto value = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!value) return std::unexpected(value.error().to_string());
  const bj::value* gifts = nullptr;
  if (const auto* object = value->if_object()) {
    gifts = object->if_contains("gifts");
  } else if (const auto* array = value->if_array()) {
    if (array->size() > 1) return std::unexpected(std::string("un élément au plus"));
    if (!array->empty()) gifts = &(*array)[0];
  } else {
    return std::unexpected(std::string("objet attendu"));
  }
  Tally tally;
  if (!gifts) return tally;
  const auto* by_gift = gifts->if_object();
  if (!by_gift) return std::unexpected(std::string("gifts : objet attendu"));
  for (const auto& gift : *by_gift) {
    const std::string_view id_text(gift.key());
    std::uint64_t gift_id = 0;
    const auto [end, error] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), gift_id);
    if (id_text.empty() || error != std::errc() || end != id_text.data() + id_text.size())
      return std::unexpected(fmt::format("id de cadeau illisible « {} »", id_text));
    const auto* viewers = gift.value().if_object();
    if (!viewers) return std::unexpected(std::string("cadeau : objet attendu"));
    auto& totals_of = tally.gifts[gift_id];
    for (const auto& viewer : *viewers) {
      const auto* totals = viewer.value().if_object();
      if (!totals) return std::unexpected(std::string("totaux : objet attendu"));
      auto count = read_u64(totals->if_contains("count"), "count");
      auto coins = read_u64(totals->if_contains("coins"), "coins");
      if (!count) return std::unexpected(count.error());
      if (!coins) return std::unexpected(coins.error());
      totals_of[std::string_view(viewer.key())] = GiftTotals{*count, *coins};
    }
  }
  return tally;
}

namespace {

void write_viewer_info(json::Writer& out, std::string_view nick, const std::string_view* avatar,
                       std::uint64_t seen_ms) {
  out.begin_object();
  out.key("nick").string(nick);
  if (avatar) {
    out.key("avatar").string(*avatar);
  } else {
    out.key("avatar").null();
  }
  out.key("seen_ms").u64(seen_ms);
  out.end_object();
}

void write_stored_viewer(json::Writer& out, const ViewerRegistry::Stored& info) {
  const std::string_view avatar = info.avatar.view();
  write_viewer_info(out, info.nick.view(), info.has_avatar ? &avatar : nullptr, info.seen_ms);
}

// A viewer's record of the registry's file, as an object or an array of its members.
std::expected<ViewerInfo, std::string> read_viewer_info(const bj::value& value) {
  ViewerInfo info;
  const bj::value* nick = nullptr;
  const bj::value* avatar = nullptr;
  const bj::value* seen = nullptr;
  if (const auto* object = value.if_object()) {
    nick = object->if_contains("nick");
    avatar = object->if_contains("avatar");
    seen = object->if_contains("seen_ms");
  } else if (const auto* array = value.if_array()) {
    if (array->size() > 3) return std::unexpected(std::string("spectateur : trois éléments au plus"));
    if (array->size() > 0) nick = &(*array)[0];
    if (array->size() > 1) avatar = &(*array)[1];
    if (array->size() > 2) seen = &(*array)[2];
  } else {
    return std::unexpected(std::string("spectateur : objet attendu"));
  }
  if (nick) {
    if (!nick->is_string()) return std::unexpected(std::string("nick : texte attendu"));
    info.nick = std::string(nick->get_string());
  }
  if (avatar && !avatar->is_null()) {
    if (!avatar->is_string()) return std::unexpected(std::string("avatar : texte attendu"));
    info.avatar = std::string(avatar->get_string());
  }
  auto seen_ms = read_u64(seen, "seen_ms");
  if (!seen_ms) return std::unexpected(seen_ms.error());
  info.seen_ms = *seen_ms;
  return info;
}

}  // namespace

std::string viewers_to_json(const ViewerRegistry& viewers) {
  std::string text;
  text.reserve(16 + viewers.size() * 140);
  json::Writer out(text, json::Writer::Form::pretty);
  lay_out_viewers(out, viewers);
  return text;
}

void lay_out_viewers(json::Writer& out, const ViewerRegistry& viewers) {
  out.begin_object();
  for (const auto& [key, info] : viewers) write_stored_viewer(out.key(key.view()), info);
  out.end_object();
}

std::expected<ViewerRegistry, std::string> parse_viewers_file(std::string_view text) {
  if (auto quick = read_viewers_in_one_pass(text)) return std::move(*quick);
  return parse_viewers_file_through_document(text);
}

std::expected<ViewerRegistry, std::string> parse_viewers_file_through_document(std::string_view text) {
  // The registry's keys are data (the last of a repeated one wins); a viewer's members are not.
  auto value = json::parse_strict(text, {.reject_duplicate_keys = true, .last_key_wins_depth = 1});
  if (!value) return std::unexpected(value.error().to_string());
  const auto* root = value->if_object();
  if (!root) return std::unexpected(std::string("objet attendu"));
  ViewerRegistry viewers;
  for (const auto& member : *root) {
    auto info = read_viewer_info(member.value());
    if (!info) return std::unexpected(info.error());
    viewers.put(std::string_view(member.key()), *info);
  }
  return viewers;
}

std::expected<void, std::string> apply_viewers_record(ViewerRegistry& viewers, std::string_view record) {
  auto object = record_object(record);
  if (!object) return std::unexpected(object.error());
  const bj::value* key = object->if_contains("v");
  if (!key || !key->is_string()) return std::unexpected(std::string("spectateur manquant"));
  const bj::value* info = object->if_contains("i");
  if (!info) {
    viewers.erase(std::string_view(key->get_string()));
    return {};
  }
  auto read = read_viewer_info(*info);
  if (!read) return std::unexpected(read.error());
  viewers.put(std::string_view(key->get_string()), *read);
  return {};
}

std::expected<void, std::string> apply_tally_record(Tally& tally, std::string_view record) {
  auto object = record_object(record);
  if (!object) return std::unexpected(object.error());
  auto gift = read_u64(object->if_contains("g"), "g");
  auto count = read_u64(object->if_contains("count"), "count");
  auto coins = read_u64(object->if_contains("coins"), "coins");
  const bj::value* viewer = object->if_contains("v");
  if (!gift || !count || !coins || !viewer || !viewer->is_string())
    return std::unexpected(std::string("totaux illisibles"));
  tally.gifts[*gift][std::string_view(viewer->get_string())] = GiftTotals{*count, *coins};
  return {};
}

jsonfile::StoreLabel gift_file_label(const fs::path& data_folder, const fs::path& file) {
  return {.feature = "Classements cadeaux", .shown_name = file.lexically_relative(data_folder).generic_string()};
}

namespace {

// A tally file read with its change log.
change_log::LoggedRead<Tally> read_tally_logged(const fs::path& data_folder, const fs::path& path) {
  return change_log::read_logged<Tally>(
      path, {.label = gift_file_label(data_folder, path)}, [](std::string_view text) { return parse_tally(text); },
      [](Tally& tally, std::string_view record) { return apply_tally_record(tally, record); }, change_log::FoldPolicy{},
      0, false);
}

}  // namespace

TallyRead load_tally_file(const fs::path& data_folder, const fs::path& path) {
  TallyRead result;
  const jsonfile::LoadOptions options{.label = gift_file_label(data_folder, path)};
  auto outcome = jsonfile::load_store(path, options, [&](std::string_view text) -> std::expected<void, std::string> {
    auto tally = parse_tally(text);
    if (!tally) return std::unexpected(std::move(tally.error()));
    result.tally = std::move(*tally);
    return {};
  });
  if (!outcome.loaded) result.tally = Tally{};
  result.warning = std::move(outcome.notice);
  result.from_backup = outcome.from_backup;
  return result;
}

std::map<std::string, Tally> load_day_folder(const fs::path& data_folder, const fs::path& folder,
                                             std::vector<std::string>& warnings, std::set<std::string>* restored,
                                             std::map<std::string, change_log::LoggedFile>* logs) {
  std::map<std::string, Tally> days;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return days;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = utf8_lossy(it->path().filename().string());
    if (name.size() != 15 || !name.ends_with(".json") || !is_day_key(std::string_view(name).substr(0, 10))) continue;
    const std::string key = name.substr(0, 10);
    if (logs) {
      auto read = read_tally_logged(data_folder, it->path());
      if (read.notice) warnings.push_back(std::move(*read.notice));
      if ((read.from_backup || read.file.whole_next) && restored) restored->insert(key);
      days.insert_or_assign(key, std::move(read.value));
      logs->insert_or_assign(key, std::move(read.file));
      continue;
    }
    TallyRead read = load_tally_file(data_folder, it->path());
    if (read.warning) warnings.push_back(std::move(*read.warning));
    if (read.from_backup && restored) restored->insert(key);
    days.insert_or_assign(key, std::move(read.tally));
  }
  return days;
}

void note_viewer(TallyState& state, const std::string& key, std::string_view nick,
                 const std::optional<std::string>& avatar, std::uint64_t seen_ms) {
  // A viewer's every gift brings the same avatar back, and the check parses the whole address: a
  // ninth of the live sink's time went there, all of it at gifts.
  static const gifts::CdnImageUrlCache avatar_checks;
  std::string clean = sanitize_text(nick, 64);
  std::optional<std::string> picture = avatar ? avatar_checks.check(*avatar) : std::nullopt;
  const SharedText shared(key);
  auto [info, made] = state.viewers.entry(shared);
  if (!made) state.by_seen.erase({info.seen_ms, shared});
  if (!clean.empty() && info.nick.view() != clean) info.nick = SharedText(clean);
  if (picture && (!info.has_avatar || info.avatar.view() != *picture)) {
    info.avatar = SharedText(*picture);
    info.has_avatar = true;
  }
  info.seen_ms = seen_ms;
  state.by_seen.emplace(seen_ms, shared);
  state.viewers_dirty = true;
  state.changed_viewers.insert(shared);
  // Above the bound, the viewers seen longest ago go (smallest key first among equals).
  while (state.viewers.size() > state.max_viewers && !state.by_seen.empty()) {
    const auto oldest = state.by_seen.begin();
    state.changed_viewers.insert(oldest->second);
    state.viewers.erase(oldest->second.view());
    state.by_seen.erase(oldest);
  }
}

void note_viewer_if_unknown(TallyState& state, const std::string& key, std::string_view nick,
                            const std::optional<std::string>& avatar) {
  if (const auto* found = state.viewers.find(key); found && !found->nick.empty()) return;
  note_viewer(state, key, nick, avatar, 0);
}

void add_gift(TallyState& state, const std::string& day, std::uint64_t gift_id, const std::string& viewer_key,
              std::uint64_t count, std::uint64_t coins) {
  Tally& tally = state.days[day];
  const bool first_of_day = tally.gifts.empty();
  GiftTotals& totals = tally.gifts[gift_id][viewer_key];
  totals.count = add_saturating(totals.count, count);
  totals.coins = add_saturating(totals.coins, coins);
  state.dirty_days.insert(day);
  state.changed_totals[day].insert(TotalsKey{gift_id, SharedText(viewer_key)});
  if (state.all_time_sums.empty()) return;
  if (first_of_day && state.tik360_days.contains(day)) {
    // The live's own count of the day now replaces TIK360's: the sums are made again.
    state.all_time_sums.clear();
  } else if (const auto sums = state.all_time_sums.find(gift_id); sums != state.all_time_sums.end()) {
    // Saturating sums of counts are the same in any order: adding here gives what adding up
    // every day again would.
    auto found = sums->second.find(std::string_view(viewer_key));
    if (found == sums->second.end()) found = sums->second.emplace(SharedText(viewer_key), GiftTotals{}).first;
    GiftTotals& sum = found->second;
    sum.count = add_saturating(sum.count, count);
    sum.coins = add_saturating(sum.coins, coins);
  }
}

PendingCopies take_pending_copies(TallyState& state, std::uint64_t now_ms, bool force) {
  PendingCopies copies;
  if (force) {
    // A whole pass folds every log in, also that of a file unchanged since its last append.
    if (state.viewers_log && state.viewers_log->log.holds_records()) state.viewers_dirty = true;
    for (const auto& [key, log] : state.day_logs) {
      if (log.log.holds_records() && state.days.contains(key)) state.dirty_days.insert(key);
    }
  }
  for (const std::string& key : std::exchange(state.dirty_days, {})) {
    const auto found = state.days.find(key);
    auto noted = state.changed_totals.extract(key);
    if (found == state.days.end()) continue;
    auto node = state.day_logs.extract(key);
    PendingWrite write{
        key,
        node.empty() ? change_log::LoggedFile(state.base / "days" / (key + ".json")) : std::move(node.mapped()),
        std::nullopt,
        std::nullopt,
        {}};
    // A change not noted (nothing says which totals) writes the day whole.
    if (noted.empty() || write.log.whole_due(state.fold_policy, now_ms, force)) {
      write.tally = found->second;
    } else {
      for (const TotalsKey& changed : noted.mapped()) {
        const auto gift = found->second.gifts.find(changed.gift_id);
        const GiftTotals* totals =
            gift == found->second.gifts.end() ? nullptr : gift->second.find(changed.viewer.view());
        if (!totals) continue;
        write.records.push_back(record_text([&](json::Writer& out) {
          out.key("g").u64(changed.gift_id);
          out.key("v").string(changed.viewer.view());
          out.key("count").u64(totals->count);
          out.key("coins").u64(totals->coins);
        }));
      }
    }
    copies.writes.push_back(std::move(write));
  }
  if (std::exchange(state.viewers_dirty, false)) {
    PendingWrite write{
        {},
        state.viewers_log ? std::move(*state.viewers_log) : change_log::LoggedFile(state.base / "viewers.json"),
        std::nullopt,
        std::nullopt,
        {}};
    state.viewers_log.reset();
    if (state.changed_viewers.empty() || write.log.whole_due(state.fold_policy, now_ms, force)) {
      write.viewers = state.viewers;
    } else {
      for (const SharedText& key : state.changed_viewers) {
        const ViewerRegistry::Stored* info = state.viewers.find(key.view());
        write.records.push_back(record_text([&](json::Writer& out) {
          out.key("v").string(key.view());
          if (info) write_stored_viewer(out.key("i"), *info);
        }));
      }
    }
    state.changed_viewers.clear();
    copies.writes.push_back(std::move(write));
  }
  return copies;
}

FailedWrites write_pending(const fs::path& base, PendingCopies& copies, const change_log::FoldPolicy& policy,
                           std::uint64_t now_ms) {
  (void)base;
  FailedWrites failed;
  for (PendingWrite& write : copies.writes) {
    std::expected<void, std::error_code> written;
    if (write.tally) {
      written =
          write.log.write_whole_laid_out([&](json::Writer& out) { lay_out_tally(out, *write.tally); }, policy, now_ms);
    } else if (write.viewers) {
      written = write.log.write_whole_laid_out([&](json::Writer& out) { lay_out_viewers(out, *write.viewers); }, policy,
                                               now_ms);
    } else {
      written = write.log.write_records(write.records);
    }
    if (written) continue;
    if (write.day.empty()) {
      tally_log().warn("classement des cadeaux : spectateurs non enregistrés : {}", written.error().message());
      failed.viewers = true;
    } else {
      tally_log().warn("classement des cadeaux : jour {} non enregistré : {}", write.day, written.error().message());
      failed.days.push_back(write.day);
    }
  }
  return failed;
}

void mark_failed(TallyState& state, PendingCopies copies, FailedWrites failed) {
  for (PendingWrite& write : copies.writes) {
    if (write.day.empty()) {
      state.viewers_log.emplace(std::move(write.log));
    } else if (state.days.contains(write.day)) {
      state.day_logs.insert_or_assign(write.day, std::move(write.log));
    }
  }
  for (std::string& key : failed.days) {
    if (state.days.contains(key)) state.dirty_days.insert(std::move(key));
  }
  if (failed.viewers) state.viewers_dirty = true;
}

}  // namespace trovalen::giftboards
