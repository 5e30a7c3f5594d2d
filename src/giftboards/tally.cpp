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

#include <charconv>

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

void remove_viewer_from_index(TallyState& state, const std::string& key, const ViewerInfo& info) {
  state.by_seen.erase({info.seen_ms, key});
}

}  // namespace

std::string tally_to_json(const Tally& tally) {
  std::string text;
  json::Writer out(text, json::Writer::Form::pretty);
  out.begin_object();
  out.key("gifts").begin_object();
  for (const auto& [gift_id, viewers] : tally.gifts) {
    out.key(fmt::format("{}", gift_id)).begin_object();
    for (const auto& [viewer, totals] : viewers) {
      out.key(viewer).begin_object();
      out.key("count").u64(totals.count);
      out.key("coins").u64(totals.coins);
      out.end_object();
    }
    out.end_object();
  }
  out.end_object();
  out.end_object();
  return text;
}

std::expected<Tally, std::string> parse_tally(std::string_view text) {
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
      totals_of[std::string(viewer.key())] = GiftTotals{*count, *coins};
    }
  }
  return tally;
}

std::string viewers_to_json(const std::unordered_map<std::string, ViewerInfo>& viewers) {
  std::string text;
  text.reserve(16 + viewers.size() * 140);
  json::Writer out(text, json::Writer::Form::pretty);
  out.begin_object();
  for (const auto& [key, info] : viewers) {
    out.key(key).begin_object();
    out.key("nick").string(info.nick);
    if (info.avatar) {
      out.key("avatar").string(*info.avatar);
    } else {
      out.key("avatar").null();
    }
    out.key("seen_ms").u64(info.seen_ms);
    out.end_object();
  }
  out.end_object();
  return text;
}

std::expected<std::unordered_map<std::string, ViewerInfo>, std::string> parse_viewers_file(std::string_view text) {
  // The registry's keys are data (the last of a repeated one wins); a viewer's members are not.
  auto value = json::parse_strict(text, {.reject_duplicate_keys = true, .last_key_wins_depth = 1});
  if (!value) return std::unexpected(value.error().to_string());
  const auto* root = value->if_object();
  if (!root) return std::unexpected(std::string("objet attendu"));
  std::unordered_map<std::string, ViewerInfo> viewers;
  viewers.reserve(root->size());
  for (const auto& member : *root) {
    ViewerInfo info;
    const bj::value* nick = nullptr;
    const bj::value* avatar = nullptr;
    const bj::value* seen = nullptr;
    if (const auto* object = member.value().if_object()) {
      nick = object->if_contains("nick");
      avatar = object->if_contains("avatar");
      seen = object->if_contains("seen_ms");
    } else if (const auto* array = member.value().if_array()) {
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
    viewers.insert_or_assign(std::string(member.key()), std::move(info));
  }
  return viewers;
}

jsonfile::StoreLabel gift_file_label(const fs::path& data_folder, const fs::path& file) {
  return {.feature = "Classements cadeaux", .shown_name = file.lexically_relative(data_folder).generic_string()};
}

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
                                             std::vector<std::string>& warnings, std::set<std::string>* restored) {
  std::map<std::string, Tally> days;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return days;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = utf8_lossy(it->path().filename().string());
    if (name.size() != 15 || !name.ends_with(".json") || !is_day_key(std::string_view(name).substr(0, 10))) continue;
    TallyRead read = load_tally_file(data_folder, it->path());
    if (read.warning) warnings.push_back(std::move(*read.warning));
    const std::string key = name.substr(0, 10);
    if (read.from_backup && restored) restored->insert(key);
    days.insert_or_assign(key, std::move(read.tally));
  }
  return days;
}

void note_viewer(TallyState& state, const std::string& key, std::string_view nick,
                 const std::optional<std::string>& avatar, std::uint64_t seen_ms) {
  std::string clean = sanitize_text(nick, 64);
  std::optional<std::string> picture = avatar ? gifts::tiktok_cdn_image_url(*avatar) : std::nullopt;
  auto [it, inserted] = state.viewers.try_emplace(key);
  ViewerInfo& info = it->second;
  if (!inserted) remove_viewer_from_index(state, key, info);
  if (!clean.empty()) info.nick = std::move(clean);
  if (picture) info.avatar = std::move(picture);
  info.seen_ms = seen_ms;
  state.by_seen.emplace(seen_ms, key);
  state.viewers_dirty = true;
  // Above the bound, the viewers seen longest ago go (smallest key first among equals).
  while (state.viewers.size() > state.max_viewers && !state.by_seen.empty()) {
    const auto oldest = state.by_seen.begin();
    state.viewers.erase(oldest->second);
    state.by_seen.erase(oldest);
  }
}

void note_viewer_if_unknown(TallyState& state, const std::string& key, std::string_view nick,
                            const std::optional<std::string>& avatar) {
  if (const auto found = state.viewers.find(key); found != state.viewers.end() && !found->second.nick.empty()) return;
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
  if (state.all_time_sums.empty()) return;
  if (first_of_day && state.tik360_days.contains(day)) {
    // The live's own count of the day now replaces TIK360's: the sums are made again.
    state.all_time_sums.clear();
  } else if (const auto sums = state.all_time_sums.find(gift_id); sums != state.all_time_sums.end()) {
    // Saturating sums of counts are the same in any order: adding here gives what adding up
    // every day again would.
    GiftTotals& sum = sums->second[viewer_key];
    sum.count = add_saturating(sum.count, count);
    sum.coins = add_saturating(sum.coins, coins);
  }
}

PendingCopies take_pending_copies(TallyState& state) {
  PendingCopies copies;
  for (const std::string& key : std::exchange(state.dirty_days, {})) {
    if (const auto found = state.days.find(key); found != state.days.end())
      copies.days.emplace_back(key, found->second);
  }
  if (std::exchange(state.viewers_dirty, false)) copies.viewers = state.viewers;
  return copies;
}

FailedWrites write_pending(const fs::path& base, const PendingCopies& copies) {
  FailedWrites failed;
  for (const auto& [key, tally] : copies.days) {
    if (auto saved = jsonfile::save_json_file(base / "days" / (key + ".json"), tally_to_json(tally)); !saved) {
      tally_log().warn("classement des cadeaux : jour {} non enregistré : {}", key, saved.error().message());
      failed.days.push_back(key);
    }
  }
  if (copies.viewers) {
    if (auto saved = jsonfile::save_json_file(base / "viewers.json", viewers_to_json(*copies.viewers)); !saved) {
      tally_log().warn("classement des cadeaux : spectateurs non enregistrés : {}", saved.error().message());
      failed.viewers = true;
    }
  }
  return failed;
}

void mark_failed(TallyState& state, FailedWrites failed) {
  for (std::string& key : failed.days) {
    if (state.days.contains(key)) state.dirty_days.insert(std::move(key));
  }
  if (failed.viewers) state.viewers_dirty = true;
}

}  // namespace trovalen::giftboards
