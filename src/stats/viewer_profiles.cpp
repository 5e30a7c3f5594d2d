#include "stats/viewer_profiles.h"

#include "base/clock.h"
#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"
#include "stats/carry_over.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <tuple>

namespace trovalen::stats {
namespace {

namespace fs = std::filesystem;

constexpr auto viewer_profiles_log = logging::logger<"trovalen_app::stats::profiles">;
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

namespace {

// The registry's file (compact) written from its kept form.
void write_stored(json::Writer& out, std::uint64_t first_seen_ms, std::uint64_t last_seen_ms, std::uint32_t lives,
                  std::uint64_t last_zeza, std::uint64_t follow_since_ms, std::uint64_t watch_ms,
                  std::optional<std::uint8_t> team_level, std::optional<std::string_view> team_badge,
                  std::optional<std::string_view> team_name) {
  out.begin_object();
  out.key("first_seen_ms").u64(first_seen_ms);
  out.key("last_seen_ms").u64(last_seen_ms);
  out.key("lives").u64(lives);
  out.key("last_zeza").u64(last_zeza);
  if (follow_since_ms != 0) out.key("follow_since_ms").u64(follow_since_ms);
  if (watch_ms != 0) out.key("watch_ms").u64(watch_ms);
  if (team_level) out.key("team_level").u64(*team_level);
  if (team_badge) out.key("team_badge").string(*team_badge);
  if (team_name) out.key("team_name").string(*team_name);
  out.end_object();
}

// Record kinds of the registry's change log.
constexpr std::string_view kProfileKey = "p";      // a profile as it is now, with its open visit ("o")
constexpr std::string_view kRemovedKey = "x";      // a profile removed
constexpr std::string_view kSeenKey = "s";         // a profile seen again at "t", with its open visit ("o")
constexpr std::string_view kFlushKey = "flush";    // the open visits credited at that time
constexpr std::string_view kVisitsKey = "visits";  // visits open when the file was written whole
constexpr std::string_view kDropKey = "drop";      // the visits a start read back, let go
constexpr std::string_view kFactsKey = "f";        // the live's number, account and activity

std::string record_text(const std::function<void(json::Writer&)>& write) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  write(out);
  out.end_object();
  return text;
}

}  // namespace

ViewerProfiles::Stored ViewerProfiles::Stored::of(const Profile& profile) {
  Stored stored{profile.first_seen_ms,
                profile.last_seen_ms,
                profile.last_zeza,
                profile.follow_since_ms,
                profile.watch_ms,
                profile.lives,
                0,
                false,
                false,
                false,
                {},
                {}};
  if (profile.team_level) {
    stored.has_team_level = true;
    stored.team_level = *profile.team_level;
  }
  if (profile.team_badge) {
    stored.has_team_badge = true;
    stored.team_badge = SharedText(*profile.team_badge);
  }
  if (profile.team_name) {
    stored.has_team_name = true;
    stored.team_name = SharedText(*profile.team_name);
  }
  return stored;
}

Profile ViewerProfiles::Stored::profile() const {
  Profile out{first_seen_ms, last_seen_ms, lives,        last_zeza,   follow_since_ms,
              watch_ms,      std::nullopt, std::nullopt, std::nullopt};
  if (has_team_level) out.team_level = team_level;
  if (has_team_badge) out.team_badge = team_badge.str();
  if (has_team_name) out.team_name = team_name.str();
  return out;
}

ViewerProfiles::Registry ViewerProfiles::registry_of(ProfilesFile file) {
  Registry registry;
  registry.zeza_id = file.zeza_id;
  registry.owner = std::move(file.owner);
  registry.last_activity_ms = file.last_activity_ms;
  registry.viewers.reserve(file.viewers.size());
  for (auto& [key, profile] : file.viewers) registry.viewers.insert_or_assign(SharedText(key), Stored::of(profile));
  return registry;
}

ProfilesFile ViewerProfiles::file_of(const Registry& registry) {
  ProfilesFile file{registry.zeza_id, registry.owner, registry.last_activity_ms, {}};
  file.viewers.reserve(registry.viewers.size());
  for (const auto& [key, stored] : registry.viewers) file.viewers.emplace(key.str(), stored.profile());
  return file;
}

std::expected<ProfilesFile, std::string> ViewerProfiles::parse_for_testing(std::string_view text, bool long_way_only) {
  auto registry = long_way_only ? parse_registry_through_document(text) : parse_registry(text);
  if (!registry) return std::unexpected(std::move(registry.error()));
  return file_of(*registry);
}

std::optional<ProfilesFile> ViewerProfiles::read_in_one_pass_for_testing(std::string_view text) {
  auto registry = read_registry_in_one_pass(text);
  if (!registry) return std::nullopt;
  return file_of(*registry);
}

std::expected<ViewerProfiles::Registry, std::string> ViewerProfiles::parse_registry(std::string_view text) {
  if (auto quick = read_registry_in_one_pass(text)) return std::move(*quick);
  return parse_registry_through_document(text);
}

std::expected<ViewerProfiles::Registry, std::string> ViewerProfiles::parse_registry_through_document(
    std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  const auto* root = parsed->if_object();
  if (!root) return std::unexpected(std::string("objet attendu"));
  Registry registry;
  if (auto read = read_number(*root, "zeza_id", UINT64_MAX, registry.zeza_id); !read)
    return std::unexpected(read.error());
  if (auto read = read_optional_text(*root, "owner", registry.owner); !read) return std::unexpected(read.error());
  if (auto read = read_optional_number(*root, "last_activity_ms", UINT64_MAX, registry.last_activity_ms); !read) {
    return std::unexpected(read.error());
  }
  if (const json::Json* viewers = root->if_contains("viewers")) {
    const auto* object = viewers->if_object();
    if (!object) return std::unexpected(std::string("viewers : objet attendu"));
    registry.viewers.reserve(object->size());
    for (const auto& member : *object) {
      auto profile = read_profile(member.value());
      if (!profile)
        return std::unexpected(fmt::format("viewers.{} : {}", std::string_view(member.key()), profile.error()));
      registry.viewers.insert_or_assign(SharedText(std::string_view(member.key())), Stored::of(*profile));
    }
  }
  return registry;
}

void ViewerProfiles::lay_out_registry(json::Writer& out, const Registry& registry) {
  out.begin_object();
  out.key("zeza_id").u64(registry.zeza_id);
  if (registry.owner) out.key("owner").string(*registry.owner);
  if (registry.last_activity_ms) out.key("last_activity_ms").u64(*registry.last_activity_ms);
  out.key("viewers").begin_object();
  for (const auto& [key, p] : registry.viewers) {
    write_stored(out.key(key.view()), p.first_seen_ms, p.last_seen_ms, p.lives, p.last_zeza, p.follow_since_ms,
                 p.watch_ms, p.has_team_level ? std::optional<std::uint8_t>(p.team_level) : std::nullopt,
                 p.has_team_badge ? std::optional(p.team_badge.view()) : std::nullopt,
                 p.has_team_name ? std::optional(p.team_name.view()) : std::nullopt);
  }
  out.end_object();
  out.end_object();
}

bool ViewerProfiles::flush_visit(Registry& registry, OpenVisits::Entry& entry, std::uint64_t now, bool& credited) {
  const Visit visit = entry.visit;
  const std::uint64_t end = std::min(add_saturating(visit.last_ms, kPresenceLapseMs), now);
  if (visit.since_ms < end) {
    credit(registry, entry.key, visit, now);
    credited = true;
  }
  const std::uint64_t since = std::max(end, visit.since_ms);
  if (since < now) return false;  // silent for more than 5 minutes
  entry.visit.since_ms = since;
  return true;
}

std::expected<void, std::string> ViewerProfiles::apply_record(Registry& registry, std::string_view record) {
  auto parsed = json::parse_strict(record);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  const auto* object = parsed->if_object();
  if (!object) return std::unexpected(std::string("objet attendu"));
  const auto text_of = [&](std::string_view key) -> std::optional<std::string_view> {
    const json::Json* value = object->if_contains(key);
    if (!value || !value->is_string()) return std::nullopt;
    return std::string_view(value->get_string());
  };
  // The record's open visit ("o") in place of the one the key had.
  const auto open_visit_of = [&](std::string_view key) -> std::expected<void, std::string> {
    registry.visits.erase(key);
    if (const json::Json* open = object->if_contains("o"); open && open->is_array() && open->get_array().size() == 2) {
      std::uint64_t since = 0;
      std::uint64_t last = 0;
      const auto& pair = open->get_array();
      if (auto read = json::read_value(pair[0], since); !read) return std::unexpected(read.error().to_string());
      if (auto read = json::read_value(pair[1], last); !read) return std::unexpected(read.error().to_string());
      registry.visits.add(SharedText(key), Visit{since, last});
    }
    return {};
  };
  if (const auto key = text_of(kProfileKey)) {
    const json::Json* value = object->if_contains("v");
    if (!value) return std::unexpected(std::string("profil manquant"));
    auto profile = read_profile(*value);
    if (!profile) return std::unexpected(profile.error());
    registry.viewers.insert_or_assign(SharedText(*key), Stored::of(*profile));
    if (auto visit = open_visit_of(*key); !visit) return visit;
  } else if (const auto seen = text_of(kSeenKey)) {
    const json::Json* at = object->if_contains("t");
    std::uint64_t last_seen = 0;
    if (!at) return std::unexpected(std::string("heure manquante"));
    if (auto read = json::read_value(*at, last_seen); !read) return std::unexpected(read.error().to_string());
    auto found = registry.viewers.find(*seen);
    // Only a profile the log holds is seen again; the time alone of another restores nothing.
    if (found == registry.viewers.end()) return {};
    found->second.last_seen_ms = last_seen;
    if (auto visit = open_visit_of(*seen); !visit) return visit;
  } else if (const auto gone = text_of(kRemovedKey)) {
    registry.viewers.erase(*gone);
  } else if (const json::Json* flush = object->if_contains(kFlushKey)) {
    std::uint64_t now = 0;
    if (auto read = json::read_value(*flush, now); !read) return std::unexpected(read.error().to_string());
    bool credited = false;
    for (std::size_t i = registry.visits.size(); i > 0; --i) {
      if (!flush_visit(registry, registry.visits.at(i - 1), now, credited)) registry.visits.erase_at(i - 1);
    }
  } else if (const json::Json* visits = object->if_contains(kVisitsKey); visits && visits->is_array()) {
    for (const json::Json& item : visits->get_array()) {
      const auto* triple = item.if_array();
      if (!triple || triple->size() != 3 || !(*triple)[0].is_string())
        return std::unexpected(std::string("visite illisible"));
      std::uint64_t since = 0;
      std::uint64_t last = 0;
      if (auto read = json::read_value((*triple)[1], since); !read) return std::unexpected(read.error().to_string());
      if (auto read = json::read_value((*triple)[2], last); !read) return std::unexpected(read.error().to_string());
      const std::string_view key((*triple)[0].get_string());
      registry.visits.erase(key);
      registry.visits.add(SharedText(key), Visit{since, last});
    }
  } else if (object->contains(kDropKey)) {
    registry.visits.clear();
  } else if (object->contains(kFactsKey)) {
    registry.owner.reset();
    registry.last_activity_ms.reset();
    if (auto read = read_number(*object, "zeza_id", UINT64_MAX, registry.zeza_id); !read)
      return std::unexpected(read.error());
    if (auto read = read_optional_text(*object, "owner", registry.owner); !read) return std::unexpected(read.error());
    if (auto read = read_optional_number(*object, "last_activity_ms", UINT64_MAX, registry.last_activity_ms); !read)
      return std::unexpected(read.error());
  } else {
    return std::unexpected(std::string("enregistrement inconnu"));
  }
  return {};
}

ViewerProfiles::Loaded ViewerProfiles::load(const fs::path& path, std::shared_ptr<const Clock> clock,
                                            change_log::FoldPolicy policy) {
  auto read = change_log::read_logged<Registry>(
      path, {}, [](std::string_view text) { return parse_registry(text); },
      [](Registry& registry, std::string_view record) { return apply_record(registry, record); }, policy,
      clock->now_ms());
  Loaded loaded{std::make_shared<ViewerProfiles>(path, std::move(clock), ProfilesFile{}), read.notice};
  ViewerProfiles& profiles = *loaded.profiles;
  profiles.fold_policy = policy;
  // Visits live in memory only: those the log gave back are let go, in the log too, so that what
  // it credits later is what this run credits.
  const bool visits_back = !read.value.visits.empty();
  read.value.visits.clear();
  profiles.data_.file = std::move(read.value);
  const bool write_back = read.from_backup || read.file.whole_next;
  if (visits_back && read.file.log.active()) {
    const std::array<std::string, 1> drop{record_text([](json::Writer& out) { out.key(kDropKey).u64(1); })};
    if (!read.file.write_records(drop)) viewer_profiles_log().warn("visites reprises non fermées dans le journal");
  }
  profiles.data_.log.emplace(std::move(read.file));
  if (write_back || profiles.data_.log->whole_next) {
    // The damaged file was set aside: the registry taken back is written under its own name now.
    {
      std::lock_guard lock(profiles.mutex_);
      profiles.data_.dirty = true;
    }
    if (auto saved = profiles.save_viewer_profiles(true); !saved) {
      viewer_profiles_log().warn("visites des spectateurs reprises non réécrites : {}", saved.error());
    }
  }
  return loaded;
}

ViewerProfiles::ViewerProfiles(fs::path path, std::shared_ptr<const Clock> clock, ProfilesFile file)
    : path_(std::move(path)), clock_(std::move(clock)) {
  data_.file = registry_of(std::move(file));
}

ViewerProfiles::Visit* ViewerProfiles::OpenVisits::find(std::string_view key) {
  auto found = position_.find(key);
  return found == position_.end() ? nullptr : &entries_[found->second].visit;
}

const ViewerProfiles::Visit* ViewerProfiles::OpenVisits::find(std::string_view key) const {
  auto found = position_.find(key);
  return found == position_.end() ? nullptr : &entries_[found->second].visit;
}

void ViewerProfiles::OpenVisits::add(const SharedText& key, Visit visit) {
  position_.emplace(key, static_cast<std::uint32_t>(entries_.size()));
  entries_.push_back(Entry{key, visit});
}

void ViewerProfiles::OpenVisits::erase(std::string_view key) {
  if (auto found = position_.find(key); found != position_.end()) erase_at(found->second);
}

void ViewerProfiles::OpenVisits::erase_at(std::size_t at) {
  position_.erase(entries_[at].key);
  if (at + 1 != entries_.size()) {
    entries_[at] = std::move(entries_.back());
    position_.find(entries_[at].key)->second = static_cast<std::uint32_t>(at);
  }
  entries_.pop_back();
}

void ViewerProfiles::OpenVisits::clear() {
  entries_.clear();
  position_.clear();
}

void ViewerProfiles::credit(Registry& registry, const SharedText& key, const Visit& visit, std::uint64_t now) {
  auto found = registry.viewers.find(key);
  if (found == registry.viewers.end()) return;  // a credit without a profile is lost
  const std::uint64_t credit = visit_credit_ms(visit.since_ms, visit.last_ms, now);
  if (credit == 0) return;
  found->second.watch_ms = add_saturating(found->second.watch_ms, credit);
}

void ViewerProfiles::credit_locked(Data& data, const SharedText& key, const Visit& visit, std::uint64_t now) {
  credit(data.file, key, visit, now);
  data.changed_keys.insert(key);
  data.seen_only_keys.erase(key);
}

void ViewerProfiles::close_visits_locked(Data& data, std::uint64_t now) {
  for (const auto& [key, visit] : data.file.visits.entries()) credit_locked(data, key, visit, now);
  data.file.visits.clear();
}

void ViewerProfiles::record_presence(const ZezaEvent& event) {
  if (!event.user || blank_key(event.user->id)) return;
  const ZezaUser& user = *event.user;
  const bool presence = is_presence(event.kind);
  // The event's own texts, read in place: the lock is taken after, the event outlives the call.
  struct Team {
    std::uint8_t level = 0;
    const std::string* badge = nullptr;
    const std::string* name = nullptr;
  };
  std::optional<Team> team;
  if (user.team_level && *user.team_level >= 1 && *user.team_level <= 50) {
    team = Team{static_cast<std::uint8_t>(*user.team_level), user.team_badge ? &*user.team_badge : nullptr,
                user.team_name && !user.team_name->empty() ? &*user.team_name : nullptr};
  }
  // A viewer's badge and team name come back with every event: the stored text is kept when it
  // reads the same.
  const auto keep_or_set = [](SharedText& stored, const std::string* text) {
    if (!text) {
      stored = SharedText();
    } else if (text->empty() || stored.view() != *text) {
      stored = SharedText(*text);
    }
  };
  const std::uint64_t now = clock_->now_ms();
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  Data& data = data_;
  auto found = data.file.viewers.find(std::string_view(user.id));
  const bool known = found != data.file.viewers.end();
  if (!known) {
    if (!presence) return;
    found = data.file.viewers.emplace(SharedText(user.id), Stored{}).first;
  }
  const SharedText key = found->first;
  // What a record of the last seen time alone would leave as it was.
  const auto rest_of = [](const Stored& p) {
    return std::tuple(p.first_seen_ms, p.last_zeza, p.follow_since_ms, p.watch_ms, p.lives, p.team_level,
                      p.has_team_level, p.has_team_badge, p.has_team_name, p.team_badge.slot(), p.team_name.slot());
  };
  const auto rest_before = rest_of(found->second);
  const bool seen_only_before =
      !data.crediting && (!data.changed_keys.contains(key) || data.seen_only_keys.contains(key));
  wake.mark();
  if (presence) {
    data.file.last_activity_ms = now;
    Visit* visit = data.file.visits.find(user.id);
    if (!visit) {
      data.file.visits.add(key, Visit{now, now});
    } else if (visit->last_ms <= now && now - visit->last_ms <= kPresenceLapseMs) {
      visit->last_ms = now;
    } else {
      // A pause of more than 5 minutes, or a clock that went back: the visit so far is credited.
      credit(data.file, key, *visit, now);
      *visit = Visit{now, now};
    }
  }
  Stored& profile = found->second;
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
    profile.has_team_level = true;
    profile.team_level = team->level;
    profile.has_team_badge = team->badge != nullptr;
    keep_or_set(profile.team_badge, team->badge);
    profile.has_team_name = team->name != nullptr;
    keep_or_set(profile.team_name, team->name);
  }
  if (known && seen_only_before && rest_of(profile) == rest_before) {
    data.seen_only_keys.insert(key);
  } else {
    data.seen_only_keys.erase(key);
  }
  data.changed_keys.insert(key);
  data.dirty = true;
}

void ViewerProfiles::close_visits() {
  const std::uint64_t now = clock_->now_ms();
  SaverWake::Scope wake(saver_wake);
  std::lock_guard lock(mutex_);
  if (data_.file.visits.empty()) return;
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
    auto found = data_.file.viewers.find(std::string_view(row.key));
    if (found == data_.file.viewers.end()) found = data_.file.viewers.emplace(SharedText(row.key), Stored{}).first;
    Stored& profile = found->second;
    if (row.first_seen_ms) profile.first_seen_ms = *row.first_seen_ms;
    if (row.lives) profile.lives = *row.lives;
    if (row.last_seen_ms) profile.last_seen_ms = std::max(profile.last_seen_ms, *row.last_seen_ms);
    if (profile.first_seen_ms == 0) profile.first_seen_ms = profile.last_seen_ms;
    data_.changed_keys.insert(found->first);
    data_.seen_only_keys.erase(found->first);
  }
  data_.dirty = true;
}

void ViewerProfiles::prune_locked(Data& data, std::vector<SharedText>* removed) {
  auto& viewers = data.file.viewers;
  if (viewers.size() <= kMaxProfiles) return;
  // The latest seen first, equal times by key; everything after the first kMaxProfiles goes.
  std::vector<std::pair<std::uint64_t, const SharedText*>> order;
  order.reserve(viewers.size());
  for (const auto& [key, profile] : viewers) order.emplace_back(profile.last_seen_ms, &key);
  const auto before = [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second->view() < b.second->view();
  };
  std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kMaxProfiles), order.end(), before);
  std::vector<SharedText> gone;
  gone.reserve(order.size() - kMaxProfiles);
  for (auto it = order.begin() + static_cast<std::ptrdiff_t>(kMaxProfiles); it != order.end(); ++it) {
    gone.push_back(*it->second);
  }
  for (const SharedText& key : gone) {
    viewers.erase(key);
    data.changed_keys.erase(key);
    data.seen_only_keys.erase(key);
  }
  if (removed) removed->insert(removed->end(), gone.begin(), gone.end());
}

ViewerProfiles::SaveResult ViewerProfiles::save_viewer_profiles(bool force) {
  std::lock_guard save_lock(save_mutex_);
  const std::uint64_t now = clock_->now_ms();
  bool whole = false;
  // What an append writes: the changed profiles as they were before the crediting below (with
  // their open visits), then the crediting as one record, the removals and the live's facts.
  struct Changed {
    SharedText key;
    std::optional<Stored> profile;
    std::optional<Visit> visit;
    bool seen_only = false;
  };
  std::vector<Changed> changed;
  {
    std::lock_guard lock(mutex_);
    const bool due = force || data_.last_save_ms == 0 || now < data_.last_save_ms ||
                     now - data_.last_save_ms >= kProfilesSaveIntervalMs;
    // A whole save folds the log in, also when nothing changed since the start that replayed it:
    // the stop's save leaves the next start (or an older version) the whole file.
    if (force && data_.log && data_.log->log.holds_records()) data_.dirty = true;
    if (!due || (!data_.dirty && data_.file.visits.empty())) return {};
    if (!data_.log) data_.log.emplace(path_);
    whole = data_.log->whole_due(fold_policy, now, force);
    if (!whole) {
      changed.reserve(data_.changed_keys.size());
      for (const SharedText& key : data_.changed_keys) {
        Changed change{key, std::nullopt, std::nullopt, data_.seen_only_keys.contains(key)};
        if (auto found = data_.file.viewers.find(key); found != data_.file.viewers.end())
          change.profile = found->second;
        if (const Visit* visit = data_.file.visits.find(key.view())) change.visit = *visit;
        changed.push_back(std::move(change));
      }
      data_.changed_keys.clear();
      data_.seen_only_keys.clear();
    }
    data_.crediting = true;
  }
  // The open visits are credited up to now, those still running going on from now, a slice at a
  // time from the last one back, the lock let go between slices so that the live never waits
  // for a walk that grows with the audience. A visit moved meanwhile into a place already walked
  // waits for the next save, and one walked twice credits nothing the second time: no credit is
  // lost or counted twice, as each credit runs from the visit's start, which it moves to now. A
  // profile an event changes meanwhile goes to the next save's records whole, over what the
  // crediting record gives it.
  std::size_t next = std::numeric_limits<std::size_t>::max();
  std::optional<Registry> snapshot;
  std::vector<std::string> records;
  std::vector<SharedText> removed;
  std::optional<change_log::LoggedFile> log;
  for (bool walked = false; !walked;) {
    std::lock_guard lock(mutex_);
    Data& data = data_;
    next = std::min(next, data.file.visits.size());
    for (std::size_t n = 0; n < kVisitsCreditedPerHold && next > 0; ++n) {
      --next;
      bool credited = false;
      if (!flush_visit(data.file, data.file.visits.at(next), now, credited)) data.file.visits.erase_at(next);
      if (credited) data.dirty = true;
    }
    walked = next == 0;
    if (!walked) continue;
    data.crediting = false;
    if (!data.dirty) return {};
    prune_locked(data, whole ? nullptr : &removed);
    data.dirty = false;
    data.last_save_ms = now == 0 ? 1 : now;
    log.emplace(std::move(*data.log));
    data.log.reset();
    if (whole) {
      // The registry as it is now, visits included, written whole; its changes are in it.
      snapshot = data.file;
      data.changed_keys.clear();
      data.seen_only_keys.clear();
    } else {
      records.push_back(record_text([&](json::Writer& out) { out.key(kFlushKey).u64(now); }));
    }
    records.push_back(record_text([&](json::Writer& out) {
      out.key(kFactsKey).u64(1);
      out.key("zeza_id").u64(data.file.zeza_id);
      if (data.file.owner) out.key("owner").string(*data.file.owner);
      if (data.file.last_activity_ms) out.key("last_activity_ms").u64(*data.file.last_activity_ms);
    }));
  }

  std::expected<void, std::error_code> written;
  if (whole) {
    written = log->write_whole_laid_out([&](json::Writer& out) { lay_out_registry(out, *snapshot); }, fold_policy, now,
                                        json::Writer::Form::compact);
    if (written && log->log.active() && !snapshot->visits.empty()) {
      // What the next crediting records credit: the visits open when the file was written, given
      // to the log (not counted as its growth: they are the file's own).
      std::vector<std::string> visits;
      const auto& entries = snapshot->visits.entries();
      for (std::size_t at = 0; at < entries.size(); at += 1024) {
        visits.push_back(record_text([&](json::Writer& out) {
          out.key(kVisitsKey).begin_array();
          for (std::size_t i = at; i < std::min(entries.size(), at + 1024); ++i) {
            out.begin_array();
            out.string(entries[i].key.view());
            out.u64(entries[i].visit.since_ms);
            out.u64(entries[i].visit.last_ms);
            out.end_array();
          }
          out.end_array();
        }));
      }
      written = log->write_records(visits);
      if (written) log->log.count_from_here();
    }
  } else {
    std::vector<std::string> all;
    all.reserve(changed.size() + removed.size() + records.size());
    for (const Changed& change : changed) {
      if (!change.profile) {
        all.push_back(record_text([&](json::Writer& out) { out.key(kRemovedKey).string(change.key.view()); }));
        continue;
      }
      const auto open_visit = [&](json::Writer& out) {
        if (!change.visit) return;
        out.key("o").begin_array();
        out.u64(change.visit->since_ms);
        out.u64(change.visit->last_ms);
        out.end_array();
      };
      if (change.seen_only) {
        // The log holds the rest of the profile: the usual event of a busy live costs a few
        // dozen bytes, not the whole profile.
        all.push_back(record_text([&](json::Writer& out) {
          out.key(kSeenKey).string(change.key.view());
          out.key("t").u64(change.profile->last_seen_ms);
          open_visit(out);
        }));
        continue;
      }
      all.push_back(record_text([&](json::Writer& out) {
        out.key(kProfileKey).string(change.key.view());
        const Stored& p = *change.profile;
        write_stored(out.key("v"), p.first_seen_ms, p.last_seen_ms, p.lives, p.last_zeza, p.follow_since_ms, p.watch_ms,
                     p.has_team_level ? std::optional<std::uint8_t>(p.team_level) : std::nullopt,
                     p.has_team_badge ? std::optional(p.team_badge.view()) : std::nullopt,
                     p.has_team_name ? std::optional(p.team_name.view()) : std::nullopt);
        open_visit(out);
      }));
    }
    all.push_back(records.front());  // the crediting, after the profiles it credits
    for (const SharedText& key : removed)
      all.push_back(record_text([&](json::Writer& out) { out.key(kRemovedKey).string(key.view()); }));
    all.insert(all.end(), records.begin() + 1, records.end());
    written = log->write_records(all);
  }
  std::lock_guard lock(mutex_);
  data_.log.emplace(std::move(*log));
  if (!written) {
    data_.dirty = true;
    data_.last_save_ms = 0;
    return std::unexpected(files::cause_text(written.error()));
  }
  return {};
}

bool ViewerProfiles::has_pending() {
  std::lock_guard lock(mutex_);
  const bool pending = data_.dirty || !data_.file.visits.empty();
  if (!pending) saver_wake.nothing_pending_locked();
  return pending;
}

std::optional<Profile> ViewerProfiles::get_profile(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = data_.file.viewers.find(key);
  if (found == data_.file.viewers.end()) return std::nullopt;
  return found->second.profile();
}

void ViewerProfiles::visit_profiles(std::span<const std::string> keys,
                                    const std::function<void(std::size_t, const Profile&)>& read) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (auto found = data_.file.viewers.find(std::string_view(keys[i])); found != data_.file.viewers.end())
      read(i, found->second.profile());
  }
}

std::uint64_t ViewerProfiles::watch_time_now(std::string_view key) const {
  const std::optional<Profile> profile = profile_now(key);
  return profile ? profile->watch_ms : 0;
}

std::optional<Profile> ViewerProfiles::profile_now(std::string_view key) const {
  const std::uint64_t now = clock_->now_ms();
  std::lock_guard lock(mutex_);
  auto found = data_.file.viewers.find(key);
  if (found == data_.file.viewers.end()) return std::nullopt;
  Profile profile = found->second.profile();
  if (const Visit* visit = data_.file.visits.find(key)) {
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
