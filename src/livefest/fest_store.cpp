#include "livefest/fest_store.h"

#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "commands/shared_helpers.h"
#include "gifts/image_urls.h"
#include "live_records/gift_value.h"
#include "livefest/fest_file.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>

namespace trovalen::livefest {

namespace fs = std::filesystem;

namespace {

constexpr auto fest_store_log = logging::logger<"trovalen_app::livefest">;

std::string today_of(const DayClock* day_clock) { return day_clock ? today_key(*day_clock) : date_key(utc_date_of(0)); }

// The record holder of each fest gift, as the counters give it after a start.
void elect_holders(FestData& data) {
  for (const auto& [gift, map] : data.counts.senders) {
    if (auto top = top_supporter(map)) data.holders.insert_or_assign(gift, top->first);
  }
}

void drop_refused_avatars(std::optional<std::string>& avatar, std::size_t& dropped) {
  if (avatar && !gifts::tiktok_cdn_image_url(*avatar)) {
    avatar.reset();
    ++dropped;
  }
}

// Pictures that are not the platform's own (an edited file) go: the pages would load them.
std::size_t drop_refused_avatars(Counts& counts) {
  std::size_t dropped = 0;
  auto in_map = [&](SupporterMap& map) {
    for (auto& [id, s] : map) drop_refused_avatars(s.avatar, dropped);
  };
  in_map(counts.supporters);
  for (auto& [gift, map] : counts.senders) in_map(map);
  for (auto& [key, ball] : counts.balls) in_map(ball.by);
  for (auto& [gift, viewer] : counts.last_donor) drop_refused_avatars(viewer.avatar, dropped);
  return dropped;
}

// The eight fictional first names of the sample data.
constexpr std::array<std::string_view, 8> kSampleNicks = {"Camille", "Léo",    "Manon", "Hugo",
                                                          "Chloé",   "Nathan", "Inès",  "Jules"};
constexpr std::array<std::uint64_t, 8> kSampleCounts = {1240, 86, 31, 12, 9, 5, 3, 2};

void write_viewer(json::Writer& out, std::string_view id, std::string_view nick,
                  const std::optional<std::string>& avatar) {
  out.begin_object();
  out.field("id", id);
  out.field("nick", nick);
  out.nullable("avatar", avatar);
  out.end_object();
}

}  // namespace

boost::json::value snapshot_json(const FestSnapshot& snapshot) {
  boost::json::array overlays;
  overlays.reserve(snapshot.overlays.size());
  for (const FestOverlay& overlay : snapshot.overlays) overlays.emplace_back(overlay_json(overlay));
  boost::json::array supporters;
  supporters.reserve(snapshot.supporters.size());
  for (const Supporter& s : snapshot.supporters) {
    supporters.emplace_back(
        boost::json::object{{"nick", s.nick},
                            {"avatar", s.avatar ? boost::json::value(*s.avatar) : boost::json::value(nullptr)},
                            {"points", s.points}});
  }
  return boost::json::object{
      {"overlays", std::move(overlays)}, {"total", snapshot.total}, {"today", snapshot.today},
      {"zeza", snapshot.zeza},           {"rank", nullptr},         {"supporters", std::move(supporters)}};
}

ZezaFest::ZezaFest(FestOptions options, FestFile file) : options_(std::move(options)) {
  if (!options_.clock) options_.clock = std::make_shared<SystemClock>();
  data_.overlays = std::move(file.overlays);
  data_.counts = std::move(file.counts);
  elect_holders(data_);
}

std::expected<void, std::error_code> ZezaFest::write_file(std::string_view text) const {
  if (options_.save_for_testing) return options_.save_for_testing(options_.path, text);
  return jsonfile::save_json_file(options_.path, text);
}

std::uint64_t ZezaFest::random() const { return options_.random ? options_.random() : commands::random_u64(); }

void ZezaFest::record_gift(const FestViewer& viewer, std::uint64_t gift_id, std::uint32_t count,
                           std::uint32_t diamonds) {
  const bool fest_gift = is_zeza_fest_gift(gift_id);
  const std::uint64_t value = gifts_worth(diamonds, count);
  const std::uint64_t points = fest_gift ? mul_saturating(value, 2) : value;
  const std::uint64_t now = options_.clock->now_ms();
  const std::string today = today_of(options_.day_clock.get());
  std::vector<std::pair<std::string, std::string>> bursts;  // (ball name, winner) to log
  {
    std::lock_guard lock(mutex_);
    FestData& d = data_;
    Counts& c = d.counts;
    d.zeza = add_saturating(d.zeza, points);
    c.total = add_saturating(c.total, points);
    std::uint64_t& day = c.days[today];
    day = add_saturating(day, points);
    while (c.days.size() > kMaxDays) c.days.erase(c.days.begin());
    credit_supporter(c.supporters, viewer, points);

    bool new_record = false;
    if (fest_gift) {
      SupporterMap& senders = c.senders[gift_id];
      auto holder = d.holders.find(gift_id);
      const std::string kept = holder != d.holders.end() ? holder->second : std::string();
      credit_supporter(senders, viewer, count, kept);
      auto held = kept.empty() ? senders.end() : senders.find(kept);
      if (held == senders.end()) {
        d.holders.insert_or_assign(gift_id, top_supporter(senders)->first);
        new_record = true;
      } else if (kept != viewer.id && senders.at(viewer.id).points > held->second.points) {
        // Only more than the holder takes the record: an equal count (whatever the nicks) does not.
        d.holders.insert_or_assign(gift_id, viewer.id);
        new_record = true;
      }
      c.last_donor.insert_or_assign(gift_id, viewer);
    }

    for (const FestOverlay& overlay : d.overlays) {
      if (overlay.kind != FestKind::pop) continue;
      if (!fest_gift && overlay.comptes != FestCounting::tous) continue;
      const std::uint64_t gain = fest_gift ? mul_saturating(overlay.multiplicateur, value) : value;
      Ball& ball = c.balls[overlay.key];
      ball.charge = add_saturating(ball.charge, gain);
      credit_supporter(ball.by, viewer, gain);
      if (ball.charge < overlay.seuil) continue;
      std::uint64_t sum = 0;
      for (const auto& [id, s] : ball.by) sum = add_saturating(sum, s.points);
      std::optional<Supporter> winner;
      if (sum > 0) winner = draw_winner(ball.by, random() % sum);
      ball.by.clear();
      ball.charge = 0;
      if (!winner) continue;
      std::optional<std::string> lot;
      if (!overlay.lots.empty()) lot = overlay.lots[random() % overlay.lots.size()];
      bursts.emplace_back(overlay.name, winner->nick);
      d.wins.insert_or_assign(overlay.key,
                              BallWin{winner->nick, winner->avatar, std::move(lot),
                                      add_saturating(now, mul_saturating(overlay.duree_victoire_s, 1000))});
    }
    if (new_record) d.record_banner = RecordBanner{gift_id, add_saturating(now, kRecordBannerMs)};
    d.dirty = true;
  }
  for (const auto& [name, nick] : bursts) {
    fest_store_log().info("ZEZA Fest : la boule « {} » éclate, gagnant {}", name, nick);
  }
  marked.notify();
  changed.notify();
}

void ZezaFest::reset_zeza() {
  with_data([](FestData& d) { d.zeza = 0; });
  changed.notify();
}

FestSnapshot ZezaFest::snapshot() const {
  const std::string today = today_of(options_.day_clock.get());
  FestSnapshot out;
  std::lock_guard lock(mutex_);
  std::vector<const SupporterMap::value_type*> ranked;
  ranked.reserve(data_.counts.supporters.size());
  for (const auto& entry : data_.counts.supporters) ranked.push_back(&entry);
  const auto order = [](const auto* a, const auto* b) {
    if (a->second.points != b->second.points) return a->second.points > b->second.points;
    if (a->second.nick != b->second.nick) return a->second.nick < b->second.nick;
    return a->first < b->first;
  };
  const std::size_t shown = std::min(ranked.size(), kSnapshotSupporters);
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown), ranked.end(), order);
  out.supporters.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) out.supporters.push_back(ranked[i]->second);
  out.overlays = data_.overlays;
  out.total = data_.counts.total;
  if (auto day = data_.counts.days.find(today); day != data_.counts.days.end()) out.today = day->second;
  out.zeza = data_.zeza;
  return out;
}

void ZezaFest::save_if_changed() {
  std::lock_guard saving(save_lock);
  std::string text;
  {
    std::lock_guard lock(mutex_);
    if (!data_.dirty) return;
    data_.dirty = false;
    text = fest_file_text(data_.overlays, data_.counts, last_text_size_);
    last_text_size_ = text.size();
  }
  if (auto saved = write_file(text); !saved) {
    fest_store_log().warn("ZEZA Fest non enregistré : {}", saved.error().message());
    with_data([](FestData& d) { d.dirty = true; });
    marked.notify();
  }
}

std::expected<void, std::string> ZezaFest::change_overlays(const OverlayChange& change,
                                                           const std::function<void(FestData&)>& after) {
  {
    std::lock_guard saving(save_lock);
    std::vector<FestOverlay> next;
    std::string text;
    bool was_dirty = false;
    {
      std::lock_guard lock(mutex_);
      auto changed_list = change(data_.overlays);
      if (!changed_list) return std::unexpected(std::move(changed_list.error()));
      next = std::move(*changed_list);
      text = fest_file_text(next, data_.counts, last_text_size_);
      last_text_size_ = text.size();
      was_dirty = std::exchange(data_.dirty, false);
    }
    if (auto saved = write_file(text); !saved) {
      // Nothing changes: the list stays, and what the file lacked it still lacks.
      with_data([was_dirty](FestData& d) { d.dirty = d.dirty || was_dirty; });
      if (was_dirty) marked.notify();
      return std::unexpected("ZEZA Fest non enregistré : " + files::cause_text(saved.error()));
    }
    with_data([&](FestData& d) {
      d.overlays = std::move(next);
      if (after) after(d);
      if (d.dirty) marked.notify();
    });
  }
  changed.notify();
  return {};
}

std::optional<std::string> ZezaFest::page_picture(std::string_view key, bool preview) const {
  struct GiftRow {
    std::uint64_t id = 0;
    std::string name;
    std::uint32_t diamonds = 0;
    std::optional<std::pair<std::string, Supporter>> holder;  // user id and entry
    std::optional<FestViewer> donor;
  };
  const std::uint64_t now = options_.clock->now_ms();
  std::optional<FestOverlay> overlay;
  bool demo = false;
  std::array<GiftRow, kZezaFestGifts.size()> gifts;
  std::optional<BallWin> winner;
  std::optional<std::uint64_t> new_record;
  std::uint64_t charge = 0;
  std::uint64_t points = 0;
  {
    std::lock_guard lock(mutex_);
    const FestData& d = data_;
    for (const FestOverlay& o : d.overlays) {
      if (o.key == key) {
        overlay = o;
        break;
      }
    }
    if (!overlay && preview) {
      overlay = livefest_demo_overlay(key);
      demo = overlay.has_value();
    }
    if (!overlay) return std::nullopt;
    for (std::size_t i = 0; i < kZezaFestGifts.size(); ++i) {
      const FestGift& gift = kZezaFestGifts[i];
      GiftRow& row = gifts[i];
      row.id = gift.id;
      row.name = std::string(gift.name);
      row.diamonds = gift.diamonds;
      // The catalogue's lock is taken inside the fest's, never the other way round.
      if (options_.gift_info) {
        if (auto known = options_.gift_info(gift.id); known && !known->first.empty()) {
          row.name = known->first;
          row.diamonds = known->second;
        }
      }
      if (auto senders = d.counts.senders.find(gift.id); senders != d.counts.senders.end()) {
        auto holder = d.holders.find(gift.id);
        auto entry = holder != d.holders.end() ? senders->second.find(holder->second) : senders->second.end();
        if (entry != senders->second.end()) {
          row.holder.emplace(entry->first, entry->second);
        } else {
          row.holder = top_supporter(senders->second);
        }
      }
      if (auto donor = d.counts.last_donor.find(gift.id); donor != d.counts.last_donor.end()) row.donor = donor->second;
    }
    if (auto win = d.wins.find(std::string(key)); win != d.wins.end() && now < win->second.until_ms) {
      winner = win->second;
    }
    if (auto ball = d.counts.balls.find(std::string(key)); ball != d.counts.balls.end()) charge = ball->second.charge;
    points = d.counts.total;
    if (d.record_banner && now < d.record_banner->until_ms) new_record = d.record_banner->gift_id;
  }
  const bool sample = preview && (demo || (points == 0 && !winner));
  if (sample) {
    points = 48200;
    charge = overlay->seuil * 64 / 100;
  }

  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.key("overlay");
  write_overlay(out, *overlay);
  out.key("rank").null();
  out.field("points", points);
  auto write_gift = [&](const GiftRow& row) {
    out.key("gift").begin_object();
    out.field("id", row.id);
    out.field("name", row.name);
    out.field("diamonds", row.diamonds);
    out.end_object();
  };
  out.key("records").begin_array();
  for (std::size_t i = 0; i < gifts.size(); ++i) {
    const GiftRow& row = gifts[i];
    if (!sample && !row.holder) continue;
    out.begin_object();
    write_gift(row);
    out.key("viewer");
    if (sample) {
      write_viewer(out, fmt::format("demo{}", i), kSampleNicks[i], std::nullopt);
      out.field("count", kSampleCounts[i]);
    } else {
      write_viewer(out, row.holder->first, row.holder->second.nick, row.holder->second.avatar);
      out.field("count", row.holder->second.points);
    }
    out.end_object();
  }
  out.end_array();
  out.key("new_record");
  if (new_record) {
    out.u64(*new_record);
  } else {
    out.null();
  }
  out.key("guide").begin_array();
  for (std::size_t i = 0; i < gifts.size(); ++i) {
    const GiftRow& row = gifts[i];
    out.begin_object();
    write_gift(row);
    out.key("donor");
    if (sample && i == 0) {
      write_viewer(out, "demo", kSampleNicks[0], std::nullopt);
    } else if (!sample && row.donor) {
      write_viewer(out, row.donor->id, row.donor->nick, row.donor->avatar);
    } else {
      out.null();
    }
    out.end_object();
  }
  out.end_array();
  out.field("charge", charge);
  out.key("winner");
  if (winner) {
    out.begin_object();
    out.field("nick", winner->nick);
    out.nullable("avatar", winner->avatar);
    out.nullable("lot", winner->lot);
    out.field("until_ms", winner->until_ms);
    out.end_object();
  } else {
    out.null();
  }
  out.field("sample", sample);
  out.end_object();
  return text;
}

LoadedFest load_livefest(const fs::path& data_folder, FestOptions options) {
  options.path = data_folder / "livefest.json";
  auto loaded = jsonfile::load_store_value<FestFile>(options.path, {.label = {"ZEZA Fest", "livefest.json"}},
                                                     [](std::string_view text) { return parse_fest_file(text); });
  FestFile file = loaded.value ? std::move(*loaded.value) : FestFile{};
  file.overlays = normalize_overlays(std::move(file.overlays));
  if (const std::size_t dropped = drop_refused_avatars(file.counts)) {
    fest_store_log().info("ZEZA Fest : {} image(s) de profil refusée(s) au chargement", dropped);
  }
  auto fest = std::make_shared<ZezaFest>(std::move(options), std::move(file));
  if (loaded.from_backup) {
    // The store file itself was set aside: the content taken back is written at once.
    fest->with_data([](FestData& d) { d.dirty = true; });
    fest->save_if_changed();
  }
  return LoadedFest{std::move(fest), std::move(loaded.notice)};
}

}  // namespace trovalen::livefest
