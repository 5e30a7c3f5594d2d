#include "history/history_store.h"

#include "base/clock.h"
#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"
#include "live_records/gift_value.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace trovalen::history {
namespace {

namespace fs = std::filesystem;

constexpr auto history_store_log = logging::logger<"trovalen_app::history">;

std::int64_t floor_minute(std::int64_t ms) {
  const std::int64_t q = ms / 60'000;
  return (ms % 60'000 < 0 ? q - 1 : q) * 60'000;
}

// The first 8 hexadecimal digits of a new random version-4 UUID.
std::string short_uuid() {
  thread_local boost::uuids::random_generator generator;
  const boost::uuids::uuid uuid = generator();
  return fmt::format("{:02x}{:02x}{:02x}{:02x}", uuid.data[0], uuid.data[1], uuid.data[2], uuid.data[3]);
}

bool all_zero(const Totals& totals) { return totals == Totals{}; }

// The live's minute bucket of `now`, opened when the last one is older and there is room.
Minute* minute_of(ZezaRecord& live, std::int64_t now) {
  const std::int64_t at = floor_minute(now);
  if ((live.timeline.empty() || live.timeline.back().at_ms < at) && live.timeline.size() < kMaxTimelineMinutes) {
    live.timeline.push_back(Minute{at});
  }
  return live.timeline.empty() ? nullptr : &live.timeline.back();
}

// A file name's extension as the history reads it: the text after its last "." when that is not
// the first character. The dashboard's index of the lives it received lives beside them and is no
// live: set aside, it would make every live go out again.
bool is_live_file_name(const std::string& name) {
  if (name == "cockpit-uploaded.json") return false;
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "json";
}

bool sorted_before(const SharedRecord& a, const SharedRecord& b) {
  if (a->started_ms != b->started_ms) return a->started_ms > b->started_ms;
  return a->id > b->id;
}

}  // namespace

ActiveScene no_active_scene() {
  return ActiveScene{std::string(presets::kNoActiveSceneName), std::nullopt, std::nullopt};
}

std::int64_t HistoryClock::now_ms() const {
  const std::uint64_t now = clock_->now_ms();
  return now > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : static_cast<std::int64_t>(now);
}

Totals& active_scene_totals(ZezaRecord& live, const ActiveScene& scene) {
  auto found = std::find_if(live.scenes.begin(), live.scenes.end(), [&](const SceneSeg& segment) {
    return scene.id ? segment.scene_id == scene.id : !segment.scene_id.has_value();
  });
  if (found == live.scenes.end()) {
    live.scenes.push_back(SceneSeg{scene.id, "", std::nullopt, Totals{}});
    found = std::prev(live.scenes.end());
  }
  found->scene_name = scene.name;
  found->game = scene.game;
  return found->totals;
}

void book_connected_time(ZezaRecord& live, std::int64_t from, std::int64_t to, const ActiveScene& scene,
                         const HistoryClock& clock) {
  while (from < to) {
    const std::int64_t next_day = clock.next_day_start_ms(from);
    const std::int64_t end = next_day > from && next_day <= to ? next_day : to;
    const auto spent = static_cast<std::uint64_t>(end - from);
    live.totals.connected_ms = add_saturating(live.totals.connected_ms, spent);
    Totals& segment = active_scene_totals(live, scene);
    segment.connected_ms = add_saturating(segment.connected_ms, spent);
    Totals& day = live.days[clock.day_key(from)];
    day.connected_ms = add_saturating(day.connected_ms, spent);
    from = end;
  }
  live.last_ms = std::max(live.last_ms, to);
}

HistoryStore::HistoryStore(fs::path lives_dir, HistoryClock clock) : dir_(std::move(lives_dir)), clock_(clock) {}

HistoryStore::SaveResult HistoryStore::write_live(const ZezaRecord& record) const {
  if (auto saved = jsonfile::save_json_file(dir_ / (record.id + ".json"), write_zeza_record(record)); !saved) {
    return std::unexpected(files::cause_text(saved.error()));
  }
  return {};
}

HistoryStore::Loaded HistoryStore::load(const fs::path& lives_dir, HistoryClock clock) {
  Loaded loaded{std::make_shared<HistoryStore>(lives_dir, clock), {}};
  HistoryStore& store = *loaded.store;
  std::vector<std::pair<ZezaRecord, bool>> kept;  // the record and whether it came from its backup
  std::error_code ec;
  fs::directory_iterator it(lives_dir, ec);
  if (!ec) {
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;  // a listing error part-way keeps what was read
      const fs::path path = it->path();
      const std::string name = path.filename().string();
      if (!is_live_file_name(name)) continue;
      std::error_code kind_error;
      if (!it->is_regular_file(kind_error) || kind_error) continue;
      ZezaRecord record;
      const auto outcome = jsonfile::load_store(path, {.reject_duplicate_keys = true},
                                                [&](std::string_view text) -> std::expected<void, std::string> {
                                                  auto read = parse_zeza_record(text);
                                                  if (!read) return std::unexpected(std::move(read.error()));
                                                  record = std::move(*read);
                                                  return {};
                                                });
      if (!outcome.loaded) {
        if (outcome.notice) loaded.warnings.push_back(*outcome.notice);
        continue;  // vanished, or damaged without a usable backup
      }
      if (outcome.notice) loaded.warnings.push_back(*outcome.notice);
      const std::string stem = name.substr(0, name.rfind('.'));
      if (record.id.empty() || record.id != stem) {
        const jsonfile::SetAsideResult aside =
            jsonfile::set_aside_unreadable_file(path, fmt::format("zeza id {} is not the file name", record.id));
        loaded.warnings.push_back(
            aside.moved
                ? fmt::format("Le fichier {} a été ignoré : identifiant incohérent avec son nom. Il a été mis de "
                              "côté ({}).",
                              name, aside.new_file_name)
                : fmt::format("Le fichier {} a été ignoré : identifiant incohérent avec son nom. Il n'a pas pu "
                              "être mis de côté.",
                              name));
        continue;
      }
      kept.emplace_back(std::move(record), outcome.from_backup);
    }
  }
  for (auto& [record, from_backup] : kept) {
    // A live left unfinished (the program stopped during it) ends at its last known instant; a
    // live taken back from its backup has no file of its own any more. Both are written now, and
    // queued for the next save when that fails.
    bool write = from_backup;
    if (!record.ended_ms) {
      const std::int64_t end = std::max(record.last_ms, record.started_ms);
      record.ended_ms = end;
      record.last_ms = end;
      history_store_log().info("zeza {} non terminé : clos à son dernier instant connu", record.id);
      write = true;
    }
    bool queued = false;
    if (write) {
      if (auto written = store.write_live(record); !written) {
        history_store_log().warn("historique : enregistrement du live {} impossible : {}", record.id, written.error());
        loaded.warnings.push_back(fmt::format("L'historique du live {} n'a pas pu être enregistré.", record.id));
        queued = true;
      }
    }
    auto shared = std::make_shared<const ZezaRecord>(std::move(record));
    if (queued) store.state_.pending.push_back(shared);
    store.state_.lives.insert_or_assign(shared->id, shared);
  }
  return loaded;
}

void HistoryStore::book_from_cursor_locked(State& state, std::int64_t now) {
  if (!state.cursor) return;
  if (state.current) {
    book_connected_time(*state.current, *state.cursor, now, state.active_scene, clock_);
    if (*state.cursor < now) state.dirty = true;
  }
}

void HistoryStore::finish_locked(State& state, std::int64_t now) {
  if (state.cursor && state.current)
    book_connected_time(*state.current, *state.cursor, now, state.active_scene, clock_);
  state.cursor.reset();
  if (state.current) {
    ZezaRecord live = std::move(*state.current);
    state.current.reset();
    if (!(all_zero(live.totals) && live.donors.empty() && !state.last_saved_ms)) {
      live.ended_ms = std::max(now, live.started_ms);
      live.last_ms = std::max(live.last_ms, *live.ended_ms);
      auto shared = std::make_shared<const ZezaRecord>(std::move(live));
      state.lives.insert_or_assign(shared->id, shared);
      state.pending.push_back(std::move(shared));
    }
  }
  state.dirty = false;
  state.last_saved_ms.reset();
  state.seen.clear();
}

void HistoryStore::finish_zeza_now() {
  const std::int64_t now = clock_.now_ms();
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  wake.mark();
  finish_locked(state_, now);
}

void HistoryStore::start_zeza(std::string_view account) {
  const std::int64_t now = clock_.now_ms();
  std::string id = fmt::format("{}-{}", now, short_uuid());
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  wake.mark();
  finish_locked(state_, now);
  ZezaRecord live;
  live.id = std::move(id);
  live.username = std::string(account);
  live.started_ms = now;
  live.last_ms = now;
  state_.current = std::move(live);
}

void HistoryStore::record_zeza_event(const ZezaEvent& event, const ActiveScene& scene) {
  const std::int64_t now = clock_.now_ms();
  const std::string day = clock_.day_key(now);
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  State& state = state_;
  if (!state.current) return;
  wake.mark();
  ZezaRecord& live = *state.current;
  bool changed = false;
  auto touch = [&] {
    if (now > live.last_ms) {
      live.last_ms = now;
      changed = true;
    }
  };
  // The same change in the live's totals, the scene's and the day's.
  auto everywhere = [&](auto change) {
    change(live.totals);
    change(active_scene_totals(live, scene));
    change(live.days[day]);
  };
  auto bucket = [&]() -> Minute* {
    const std::size_t before = live.timeline.size();
    Minute* minute = minute_of(live, now);
    if (live.timeline.size() != before) changed = true;
    return minute;
  };

  if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>()) {
    // A streak counts once, when it finishes, with its final count.
    if (event.user && !mid_streak(*gift)) {
      const std::uint64_t n = std::max<std::uint32_t>(gift->count, 1);
      const std::uint64_t value = gift_value(*gift);
      everywhere([&](Totals& t) {
        t.diamonds = add_saturating(t.diamonds, value);
        t.gifts = add_saturating(t.gifts, n);
      });
      if (Minute* minute = bucket()) {
        minute->diamonds = add_saturating(minute->diamonds, value);
        minute->gifts = add_saturating(minute->gifts, n);
      }
      Donor& donor = live.donors[event.user->id];
      if (!event.user->nick.empty() || donor.nick.empty()) donor.nick = event.user->nick;
      donor.avatar = event.user->avatar;
      donor.diamonds = add_saturating(donor.diamonds, value);
      donor.gifts = add_saturating(donor.gifts, n);
      changed = true;
      touch();
    }
  } else if (const auto* like = event.kind.get_if<ZezaEventKind::Like>()) {
    everywhere([&](Totals& t) { t.likes = add_saturating(t.likes, like->count); });
    if (Minute* minute = bucket()) minute->likes = add_saturating(minute->likes, like->count);
    if (like->count != 0) changed = true;
    touch();
  } else if (event.kind.is<ZezaEventKind::Follow>()) {
    everywhere([&](Totals& t) { t.follows = add_saturating(t.follows, 1); });
    if (Minute* minute = bucket()) minute->follows = add_saturating(minute->follows, 1);
    changed = true;
    touch();
  } else if (event.kind.is<ZezaEventKind::Share>()) {
    if (Minute* minute = bucket()) minute->shares = add_saturating(minute->shares, 1);
    changed = true;
  } else if (event.kind.is<ZezaEventKind::Chat>()) {
    if (Minute* minute = bucket()) minute->comments = add_saturating(minute->comments, 1);
    changed = true;
  } else if (event.kind.is<ZezaEventKind::Join>()) {
    if (Minute* minute = bucket()) minute->joins = add_saturating(minute->joins, 1);
    changed = true;
  } else if (const auto* stats = event.kind.get_if<ZezaEventKind::RoomStats>()) {
    const std::uint64_t viewers = stats->viewers;
    everywhere([&](Totals& t) { t.peak_viewers = std::max(t.peak_viewers, viewers); });
    if (live.viewers_last) {
      // The previous count is credited until this report, at most a minute per report.
      const std::int64_t elapsed = std::clamp<std::int64_t>(now - live.viewers_last->at_ms, 0, 60'000);
      live.viewers_ms_sum = add_saturating(
          live.viewers_ms_sum, mul_saturating(static_cast<std::uint64_t>(elapsed), live.viewers_last->viewers));
      live.viewers_ms = add_saturating(live.viewers_ms, static_cast<std::uint64_t>(elapsed));
      live.viewers_last = ViewerSample{std::max(live.viewers_last->at_ms, now), viewers};
    } else {
      live.viewers_last = ViewerSample{now, viewers};
    }
    if (Minute* minute = bucket()) minute->viewers = std::max(minute->viewers.value_or(0), viewers);
    changed = true;
    touch();
  } else if (const auto* total = event.kind.get_if<ZezaEventKind::ViewerTotal>()) {
    if (total->viewer_total != 0) {
      live.views = std::max(live.views.value_or(0), total->viewer_total);
      changed = true;
      touch();
    }
  }
  if (event.user) {
    std::string key(trim_white_space(event.user->id));
    if (!key.empty() && state.seen.size() < kSeenLimit && !state.seen.contains(key)) {
      state.seen.insert(std::move(key));
      live.seen_viewers = state.seen.size();
      changed = true;
    }
  }
  if (changed) state.dirty = true;
}

void HistoryStore::resume_booking(const ActiveScene& scene) {
  const std::int64_t now = clock_.now_ms();
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  if (!state_.current) return;
  wake.mark();
  book_from_cursor_locked(state_, now);
  state_.cursor = now;
  state_.active_scene = scene;
}

void HistoryStore::pause_booking() {
  const std::int64_t now = clock_.now_ms();
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  wake.mark();
  book_from_cursor_locked(state_, now);
  state_.cursor.reset();
  // The time until the next viewer count after the connection comes back is not credited.
  if (state_.current && state_.current->viewers_last) {
    state_.current->viewers_last.reset();
    state_.dirty = true;
  }
}

void HistoryStore::set_active_scene(const ActiveScene& scene) {
  const std::int64_t now = clock_.now_ms();
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  wake.mark();
  if (state_.cursor) {
    book_from_cursor_locked(state_, now);
    state_.cursor = std::max(*state_.cursor, now);
  }
  state_.active_scene = scene;
}

HistoryStore::SaveResult HistoryStore::save_zeza_history() {
  std::lock_guard save_lock(save_mutex_);
  const std::int64_t now = clock_.now_ms();
  std::optional<ZezaRecord> current;
  std::vector<SharedRecord> pending;
  {
    std::lock_guard lock(mutex_);
    State& state = state_;
    if (state.current &&
        (!state.last_saved_ms || now < *state.last_saved_ms || now - *state.last_saved_ms >= kCurrentSaveIntervalMs)) {
      if (state.dirty || state.cursor) {
        if (state.cursor) {
          book_connected_time(*state.current, *state.cursor, now, state.active_scene, clock_);
          state.cursor = std::max(*state.cursor, now);
        }
        state.dirty = false;
        state.last_saved_ms = now;
        current = *state.current;
      }
    }
    pending = state.pending;
  }
  SaveResult result;
  if (current) {
    if (auto written = write_live(*current); !written) {
      std::lock_guard lock(mutex_);
      if (state_.current && state_.current->id == current->id) state_.dirty = true;
      result = std::unexpected(written.error());
    }
  }
  for (const SharedRecord& live : pending) {
    if (auto written = write_live(*live); !written) {
      if (result) result = std::unexpected(written.error());
      continue;
    }
    // A newer copy queued since (the live was edited again) stays queued.
    std::lock_guard lock(mutex_);
    auto found = std::find(state_.pending.begin(), state_.pending.end(), live);
    if (found != state_.pending.end()) state_.pending.erase(found);
  }
  return result;
}

bool HistoryStore::has_pending() {
  std::lock_guard lock(mutex_);
  const bool pending = state_.dirty || state_.cursor.has_value() || !state_.pending.empty();
  if (!pending) saver_wake.nothing_pending_locked();
  return pending;
}

std::vector<SharedRecord> HistoryStore::lives_snapshot() const {
  const std::int64_t now = clock_.now_ms();
  std::vector<SharedRecord> lives;
  {
    std::lock_guard lock(mutex_);
    lives.reserve(state_.lives.size() + 1);
    for (const auto& [id, live] : state_.lives) lives.push_back(live);
    if (state_.current) {
      ZezaRecord copy = *state_.current;
      if (state_.cursor) book_connected_time(copy, *state_.cursor, now, state_.active_scene, clock_);
      lives.push_back(std::make_shared<const ZezaRecord>(std::move(copy)));
    }
  }
  std::sort(lives.begin(), lives.end(), sorted_before);
  return lives;
}

HistoryStore::Edit HistoryStore::edit_zeza(std::string_view id, const std::function<bool(ZezaRecord&)>& edit) {
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  wake.mark();
  if (state_.current && state_.current->id == id) {
    ZezaRecord copy = *state_.current;
    if (!edit(copy)) return Edit::left;
    *state_.current = std::move(copy);
    state_.dirty = true;
    return Edit::booked;
  }
  auto found = state_.lives.find(id);
  if (found == state_.lives.end()) return Edit::missing;
  ZezaRecord copy = *found->second;
  if (!edit(copy)) return Edit::left;
  auto shared = std::make_shared<const ZezaRecord>(std::move(copy));
  found->second = shared;
  std::erase_if(state_.pending, [&](const SharedRecord& queued) { return queued->id == id; });
  state_.pending.push_back(std::move(shared));
  return Edit::booked;
}

std::optional<std::pair<std::string, std::uint64_t>> HistoryStore::backfill_seen_viewers(
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& spans) {
  const std::vector<SharedRecord> lives = lives_snapshot();
  if (lives.empty()) return std::nullopt;
  const ZezaRecord& newest = *lives.front();
  if (newest.seen_viewers || newest.started_ms < 0 || !newest.ended_ms || *newest.ended_ms < 0) return std::nullopt;
  const auto started = static_cast<std::uint64_t>(newest.started_ms);
  const std::uint64_t window_end = add_saturating(static_cast<std::uint64_t>(*newest.ended_ms), 60'000);
  std::optional<std::uint64_t> first;
  for (const auto& [first_seen, last_seen] : spans) {
    if (first_seen != 0 && (!first || first_seen < *first)) first = first_seen;
  }
  if (!first || *first > add_saturating(started, 600'000)) return std::nullopt;
  std::uint64_t count = 0;
  for (const auto& [first_seen, last_seen] : spans) {
    if (last_seen > window_end) return std::nullopt;
    if (last_seen >= started) ++count;
  }
  if (count == 0) return std::nullopt;
  const std::string id = newest.id;
  const Edit done = edit_zeza(id, [&](ZezaRecord& live) {
    if (!live.seen_viewers) live.seen_viewers = count;
    return true;
  });
  if (done == Edit::missing) return std::nullopt;
  return std::pair{id, count};
}

}  // namespace trovalen::history
