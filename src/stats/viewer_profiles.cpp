#include "stats/viewer_profiles.h"

#include "base/clock.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"
#include "stats/carry_over.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace trovalen::stats {
namespace {

namespace fs = std::filesystem;

constexpr auto viewer_profiles_log = logging::logger<"trovalen_app::stats::profiles">;
// The most changed profiles a save copies in one hold of the data lock.
constexpr std::size_t kProfilesCopiedPerHold = 1024;
// The most open visits a save credits in one hold of the data lock.
constexpr std::size_t kVisitsCreditedPerHold = 2048;

bool is_presence(const ZezaEventKind& kind) {
  return kind.is<ZezaEventKind::Gift>() || kind.is<ZezaEventKind::Like>() || kind.is<ZezaEventKind::Follow>() ||
         kind.is<ZezaEventKind::Share>() || kind.is<ZezaEventKind::Subscribe>() || kind.is<ZezaEventKind::Chat>() ||
         kind.is<ZezaEventKind::Join>();
}

// A number the file must hold as a non-negative integer within `max`; a missing key keeps `out`.
std::expected<void, std::string> read_number(const boost::json::object& object, std::string_view key, std::uint64_t max,
                                             std::uint64_t& out) {
  const json::Json* value = object.if_contains(key);
  if (!value) return {};
  if (value->is_uint64()) {
    out = value->get_uint64();
  } else if (value->is_int64() && value->get_int64() >= 0) {
    out = static_cast<std::uint64_t>(value->get_int64());
  } else {
    return std::unexpected(fmt::format("{} : entier positif attendu", key));
  }
  if (out > max) return std::unexpected(fmt::format("{} : nombre trop grand", key));
  return {};
}

// An optional member: absent or null reads as none.
std::expected<void, std::string> read_optional_number(const boost::json::object& object, std::string_view key,
                                                      std::uint64_t max, std::optional<std::uint64_t>& out) {
  const json::Json* value = object.if_contains(key);
  if (!value || value->is_null()) return {};
  std::uint64_t number = 0;
  if (auto read = read_number(object, key, max, number); !read) return read;
  out = number;
  return {};
}

std::expected<void, std::string> read_optional_text(const boost::json::object& object, std::string_view key,
                                                    std::optional<std::string>& out) {
  const json::Json* value = object.if_contains(key);
  if (!value || value->is_null()) return {};
  if (!value->is_string()) return std::unexpected(fmt::format("{} : texte attendu", key));
  out = std::string(value->get_string());
  return {};
}

std::expected<Profile, std::string> read_profile(const json::Json& value) {
  const auto* object = value.if_object();
  if (!object) return std::unexpected(std::string("objet attendu"));
  Profile profile;
  std::uint64_t lives = 0;
  for (auto read : {read_number(*object, "first_seen_ms", UINT64_MAX, profile.first_seen_ms),
                    read_number(*object, "last_seen_ms", UINT64_MAX, profile.last_seen_ms),
                    read_number(*object, "lives", UINT32_MAX, lives),
                    read_number(*object, "last_zeza", UINT64_MAX, profile.last_zeza),
                    read_number(*object, "follow_since_ms", UINT64_MAX, profile.follow_since_ms),
                    read_number(*object, "watch_ms", UINT64_MAX, profile.watch_ms)}) {
    if (!read) return std::unexpected(std::move(read.error()));
  }
  profile.lives = static_cast<std::uint32_t>(lives);
  std::optional<std::uint64_t> level;
  if (auto read = read_optional_number(*object, "team_level", 255, level); !read) return std::unexpected(read.error());
  if (level) profile.team_level = static_cast<std::uint8_t>(*level);
  if (auto read = read_optional_text(*object, "team_badge", profile.team_badge); !read) {
    return std::unexpected(read.error());
  }
  if (auto read = read_optional_text(*object, "team_name", profile.team_name); !read) {
    return std::unexpected(read.error());
  }
  return profile;
}

void write_profile(json::Writer& out, const Profile& profile) {
  out.begin_object();
  out.key("first_seen_ms").u64(profile.first_seen_ms);
  out.key("last_seen_ms").u64(profile.last_seen_ms);
  out.key("lives").u64(profile.lives);
  out.key("last_zeza").u64(profile.last_zeza);
  if (profile.follow_since_ms != 0) out.key("follow_since_ms").u64(profile.follow_since_ms);
  if (profile.watch_ms != 0) out.key("watch_ms").u64(profile.watch_ms);
  if (profile.team_level) out.key("team_level").u64(*profile.team_level);
  if (profile.team_badge) out.key("team_badge").string(*profile.team_badge);
  if (profile.team_name) out.key("team_name").string(*profile.team_name);
  out.end_object();
}

template <class Viewers>
std::string write_profiles(std::uint64_t zeza_id, const std::optional<std::string>& owner,
                           std::optional<std::uint64_t> last_activity_ms, const Viewers& viewers) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.key("zeza_id").u64(zeza_id);
  if (owner) out.key("owner").string(*owner);
  if (last_activity_ms) out.key("last_activity_ms").u64(*last_activity_ms);
  out.key("viewers").begin_object();
  for (const auto& [key, profile] : viewers) write_profile(out.key(key), profile);
  out.end_object();
  out.end_object();
  return text;
}

bool blank_key(std::string_view key) { return trim_white_space(key).empty(); }

}  // namespace

std::uint64_t visit_credit_ms(std::uint64_t since_ms, std::uint64_t last_ms, std::uint64_t now_ms) {
  const std::uint64_t end = std::min(add_saturating(last_ms, kPresenceLapseMs), now_ms);
  return end > since_ms ? std::min(end - since_ms, kMaxVisitCreditMs) : 0;
}

std::string write_profiles_file(const ProfilesFile& file) {
  return write_profiles(file.zeza_id, file.owner, file.last_activity_ms, file.viewers);
}

std::expected<ProfilesFile, std::string> parse_profiles_file(std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  const auto* root = parsed->if_object();
  if (!root) return std::unexpected(std::string("objet attendu"));
  ProfilesFile file;
  if (auto read = read_number(*root, "zeza_id", UINT64_MAX, file.zeza_id); !read) return std::unexpected(read.error());
  if (auto read = read_optional_text(*root, "owner", file.owner); !read) return std::unexpected(read.error());
  if (auto read = read_optional_number(*root, "last_activity_ms", UINT64_MAX, file.last_activity_ms); !read) {
    return std::unexpected(read.error());
  }
  if (const json::Json* viewers = root->if_contains("viewers")) {
    const auto* object = viewers->if_object();
    if (!object) return std::unexpected(std::string("viewers : objet attendu"));
    file.viewers.reserve(object->size());
    for (const auto& member : *object) {
      auto profile = read_profile(member.value());
      if (!profile)
        return std::unexpected(fmt::format("viewers.{} : {}", std::string_view(member.key()), profile.error()));
      file.viewers.insert_or_assign(std::string(member.key()), std::move(*profile));
    }
  }
  return file;
}

ViewerProfiles::Loaded ViewerProfiles::load(const fs::path& path, std::shared_ptr<const Clock> clock) {
  ProfilesFile file;
  const auto outcome = jsonfile::load_store(path, {}, [&](std::string_view text) -> std::expected<void, std::string> {
    auto read = parse_profiles_file(text);
    if (!read) return std::unexpected(std::move(read.error()));
    file = std::move(*read);
    return {};
  });
  if (!outcome.loaded) file = ProfilesFile{};
  Loaded loaded{std::make_shared<ViewerProfiles>(path, std::move(clock), std::move(file)), outcome.notice};
  if (outcome.from_backup) {
    // The damaged file was set aside: the registry taken back is written under its own name now.
    {
      std::lock_guard lock(loaded.profiles->mutex_);
      loaded.profiles->data_.dirty = true;
    }
    if (auto saved = loaded.profiles->save_viewer_profiles(true); !saved) {
      viewer_profiles_log().warn("visites des spectateurs reprises non réécrites : {}", saved.error());
    }
  }
  return loaded;
}

ViewerProfiles::ViewerProfiles(fs::path path, std::shared_ptr<const Clock> clock, ProfilesFile file)
    : path_(std::move(path)), clock_(std::move(clock)), written_(file.viewers) {
  data_.file = std::move(file);
}

ViewerProfiles::Visit* ViewerProfiles::OpenVisits::find(std::string_view key) {
  auto found = position_.find(key);
  return found == position_.end() ? nullptr : &entries_[found->second].visit;
}

const ViewerProfiles::Visit* ViewerProfiles::OpenVisits::find(std::string_view key) const {
  auto found = position_.find(key);
  return found == position_.end() ? nullptr : &entries_[found->second].visit;
}

void ViewerProfiles::OpenVisits::add(const std::string& key, Visit visit) {
  position_.emplace(key, entries_.size());
  entries_.push_back(Entry{key, visit});
}

void ViewerProfiles::OpenVisits::erase_at(std::size_t at) {
  position_.erase(entries_[at].key);
  if (at + 1 != entries_.size()) {
    entries_[at] = std::move(entries_.back());
    position_.find(entries_[at].key)->second = at;
  }
  entries_.pop_back();
}

void ViewerProfiles::OpenVisits::clear() {
  entries_.clear();
  position_.clear();
}

void ViewerProfiles::credit_locked(Data& data, const std::string& key, const Visit& visit, std::uint64_t now) {
  auto found = data.file.viewers.find(key);
  if (found == data.file.viewers.end()) return;  // a credit without a profile is lost
  const std::uint64_t credit = visit_credit_ms(visit.since_ms, visit.last_ms, now);
  if (credit == 0) return;
  found->second.watch_ms = add_saturating(found->second.watch_ms, credit);
  data.changed_keys.insert(key);
}

void ViewerProfiles::close_visits_locked(Data& data, std::uint64_t now) {
  for (const auto& [key, visit] : data.visits.entries()) credit_locked(data, key, visit, now);
  data.visits.clear();
}

void ViewerProfiles::record_presence(const ZezaEvent& event) {
  if (!event.user || blank_key(event.user->id)) return;
  const ZezaUser& user = *event.user;
  const bool presence = is_presence(event.kind);
  struct Team {
    std::uint8_t level = 0;
    std::optional<std::string> badge;
    std::optional<std::string> name;
  };
  std::optional<Team> team;
  if (user.team_level && *user.team_level >= 1 && *user.team_level <= 50) {
    team = Team{static_cast<std::uint8_t>(*user.team_level), user.team_badge,
                user.team_name && !user.team_name->empty() ? user.team_name : std::nullopt};
  }
  const std::uint64_t now = clock_->now_ms();
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  Data& data = data_;
  auto found = data.file.viewers.find(user.id);
  if (found == data.file.viewers.end()) {
    if (!presence) return;
    found = data.file.viewers.emplace(user.id, Profile{}).first;
  }
  wake.mark();
  if (presence) {
    data.file.last_activity_ms = now;
    Visit* visit = data.visits.find(user.id);
    if (!visit) {
      data.visits.add(user.id, Visit{now, now});
    } else if (visit->last_ms <= now && now - visit->last_ms <= kPresenceLapseMs) {
      visit->last_ms = now;
    } else {
      // A pause of more than 5 minutes, or a clock that went back: the visit so far is credited.
      credit_locked(data, user.id, *visit, now);
      *visit = Visit{now, now};
    }
  }
  Profile& profile = found->second;
  if (profile.first_seen_ms == 0) profile.first_seen_ms = now;
  if (presence) {
    profile.last_seen_ms = std::max(profile.last_seen_ms, now);
    if (profile.lives == 0 || profile.last_zeza != data.file.zeza_id) {
      if (profile.lives != std::numeric_limits<std::uint32_t>::max()) ++profile.lives;
      profile.last_zeza = data.file.zeza_id;
    }
  }
  if (profile.follow_since_ms == 0 && (event.kind.is<ZezaEventKind::Follow>() || user.follow)) {
    profile.follow_since_ms = now;
  }
  if (team) {
    profile.team_level = team->level;
    profile.team_badge = std::move(team->badge);
    profile.team_name = std::move(team->name);
  }
  data.changed_keys.insert(user.id);
  data.dirty = true;
}

void ViewerProfiles::close_visits() {
  const std::uint64_t now = clock_->now_ms();
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  if (data_.visits.empty()) return;
  wake.mark();
  close_visits_locked(data_, now);
  data_.dirty = true;
}

void ViewerProfiles::begin_zeza(std::string_view account) {
  const std::uint64_t now = clock_->now_ms();
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  wake.mark();
  Data& data = data_;
  close_visits_locked(data, now);
  bool new_zeza = true;
  if (!data.decided_this_run) {
    data.decided_this_run = true;
    new_zeza =
        data.file.zeza_id == 0 || !continues_previous_zeza(data.file.owner, data.file.last_activity_ms, account, now);
  }
  if (new_zeza) {
    data.file.zeza_id = data.file.zeza_id == std::numeric_limits<std::uint64_t>::max() ? 1 : data.file.zeza_id + 1;
  }
  data.file.owner = normalize_owner_name(account);
  data.file.last_activity_ms = now;
  data.dirty = true;
}

void ViewerProfiles::record_viewer_profile(const std::vector<ProfileImport>& rows) {
  if (rows.empty()) return;
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  wake.mark();
  for (const ProfileImport& row : rows) {
    if (blank_key(row.key)) continue;
    Profile& profile = data_.file.viewers[row.key];
    if (row.first_seen_ms) profile.first_seen_ms = *row.first_seen_ms;
    if (row.lives) profile.lives = *row.lives;
    if (row.last_seen_ms) profile.last_seen_ms = std::max(profile.last_seen_ms, *row.last_seen_ms);
    if (profile.first_seen_ms == 0) profile.first_seen_ms = profile.last_seen_ms;
    data_.changed_keys.insert(row.key);
  }
  data_.dirty = true;
}

void ViewerProfiles::prune_locked(Data& data) {
  auto& viewers = data.file.viewers;
  if (viewers.size() <= kMaxProfiles) return;
  // The latest seen first, equal times by key; everything after the first kMaxProfiles goes.
  std::vector<std::pair<std::uint64_t, const std::string*>> order;
  order.reserve(viewers.size());
  for (const auto& [key, profile] : viewers) order.emplace_back(profile.last_seen_ms, &key);
  const auto before = [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return *a.second < *b.second;
  };
  std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kMaxProfiles), order.end(), before);
  std::vector<std::string> removed;
  removed.reserve(order.size() - kMaxProfiles);
  for (auto it = order.begin() + static_cast<std::ptrdiff_t>(kMaxProfiles); it != order.end(); ++it) {
    removed.push_back(*it->second);
  }
  for (std::string& key : removed) {
    viewers.erase(key);
    data.changed_keys.insert(std::move(key));
  }
}

ViewerProfiles::SaveResult ViewerProfiles::save_viewer_profiles(bool force) {
  std::lock_guard save_lock(save_mutex_);
  const std::uint64_t now = clock_->now_ms();
  std::vector<std::pair<std::string, std::optional<Profile>>> changes;
  std::unordered_set<std::string> changed_keys;
  std::uint64_t zeza_id = 0;
  std::optional<std::string> owner;
  std::optional<std::uint64_t> last_activity_ms;
  {
    std::lock_guard lock(mutex_);
    const bool due = force || data_.last_save_ms == 0 || now < data_.last_save_ms ||
                     now - data_.last_save_ms >= kProfilesSaveIntervalMs;
    if (!due || (!data_.dirty && data_.visits.empty())) return {};
  }
  // The open visits are credited up to now, those still running going on from now, a slice at a
  // time from the last one back, the lock let go between slices so that the live never waits
  // for a walk that grows with the audience. A visit moved meanwhile into a place already walked
  // waits for the next save, and one walked twice credits nothing the second time: no credit is
  // lost or counted twice, as each credit runs from the visit's start, which it moves to now.
  std::size_t next = std::numeric_limits<std::size_t>::max();
  for (bool walked = false; !walked;) {
    std::lock_guard lock(mutex_);
    Data& data = data_;
    next = std::min(next, data.visits.size());
    for (std::size_t n = 0; n < kVisitsCreditedPerHold && next > 0; ++n) {
      --next;
      OpenVisits::Entry& entry = data.visits.at(next);
      const Visit visit = entry.visit;
      const std::uint64_t end = std::min(add_saturating(visit.last_ms, kPresenceLapseMs), now);
      if (visit.since_ms < end) {
        credit_locked(data, entry.key, visit, now);
        data.dirty = true;
      }
      const std::uint64_t since = std::max(end, visit.since_ms);
      if (since >= now) {
        entry.visit.since_ms = since;
      } else {
        data.visits.erase_at(next);  // silent for more than 5 minutes
      }
    }
    walked = next == 0;
    if (!walked) continue;
    if (!data.dirty) return {};
    prune_locked(data);
    data.dirty = false;
    data.last_save_ms = now == 0 ? 1 : now;
    changed_keys = std::exchange(data.changed_keys, {});
    zeza_id = data.file.zeza_id;
    owner = data.file.owner;
    last_activity_ms = data.file.last_activity_ms;
  }
  // The changed profiles are copied a slice at a time, the lock let go between slices so that the
  // live never waits for a copy that grows with the audience. A profile that changes meanwhile is
  // taken as it is then and noted changed again for the next save; the live number and the
  // activity are taken with the last slice, so that no profile written is newer than them.
  changes.reserve(changed_keys.size());
  for (auto it = changed_keys.begin(); it != changed_keys.end();) {
    std::lock_guard lock(mutex_);
    for (std::size_t n = 0; n < kProfilesCopiedPerHold && it != changed_keys.end(); ++n, ++it) {
      auto found = data_.file.viewers.find(*it);
      changes.emplace_back(*it, found == data_.file.viewers.end() ? std::nullopt : std::optional(found->second));
    }
    zeza_id = data_.file.zeza_id;
    owner = data_.file.owner;
    last_activity_ms = data_.file.last_activity_ms;
  }
  for (auto& [key, profile] : changes) {
    if (profile) {
      written_.insert_or_assign(std::move(key), std::move(*profile));
    } else {
      written_.erase(key);
    }
  }
  const std::string text = write_profiles(zeza_id, owner, last_activity_ms, written_);
  if (auto saved = jsonfile::save_json_file(path_, text); !saved) {
    std::lock_guard lock(mutex_);
    data_.dirty = true;
    data_.last_save_ms = 0;
    return std::unexpected(saved.error().message());
  }
  return {};
}

bool ViewerProfiles::has_pending() {
  std::lock_guard lock(mutex_);
  const bool pending = data_.dirty || !data_.visits.empty();
  if (!pending) saver_wake.nothing_pending_locked();
  return pending;
}

std::optional<Profile> ViewerProfiles::get_profile(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = data_.file.viewers.find(std::string(key));
  if (found == data_.file.viewers.end()) return std::nullopt;
  return found->second;
}

void ViewerProfiles::visit_profiles(std::span<const std::string> keys,
                                    const std::function<void(std::size_t, const Profile&)>& read) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (auto found = data_.file.viewers.find(keys[i]); found != data_.file.viewers.end()) read(i, found->second);
  }
}

std::uint64_t ViewerProfiles::watch_time_now(std::string_view key) const {
  const std::optional<Profile> profile = profile_now(key);
  return profile ? profile->watch_ms : 0;
}

std::optional<Profile> ViewerProfiles::profile_now(std::string_view key) const {
  const std::uint64_t now = clock_->now_ms();
  const std::string id(key);
  std::lock_guard lock(mutex_);
  auto found = data_.file.viewers.find(id);
  if (found == data_.file.viewers.end()) return std::nullopt;
  Profile profile = found->second;
  if (const Visit* visit = data_.visits.find(id)) {
    profile.watch_ms = add_saturating(profile.watch_ms, visit_credit_ms(visit->since_ms, visit->last_ms, now));
  }
  return profile;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> ViewerProfiles::seen_spans() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  spans.reserve(data_.file.viewers.size());
  for (const auto& [key, profile] : data_.file.viewers) spans.emplace_back(profile.first_seen_ms, profile.last_seen_ms);
  return spans;
}

std::uint64_t ViewerProfiles::zeza_id() const {
  std::lock_guard lock(mutex_);
  return data_.file.zeza_id;
}

}  // namespace trovalen::stats
