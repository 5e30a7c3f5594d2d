#include "backup/prune.h"

#include "backup/manifest.h"
#include "base/logging.h"
#include "base/text.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trovalen::backup {
namespace {

namespace fs = std::filesystem;

constexpr auto prune_log = logging::logger<"trovalen_app::backup">;

constexpr std::size_t kNewestKept = 48;
constexpr std::int64_t kDailyWindowDays = 60;
constexpr std::int64_t kMonthlyWindow = 12;
constexpr auto kStaleAge = std::chrono::seconds(3600);

std::int64_t days_of(const LocalDateTime& t) {
  using namespace std::chrono;
  return sys_days(year_month_day{year{t.year}, month{t.month}, day{t.day}}).time_since_epoch().count();
}

std::int64_t month_index(const LocalDateTime& t) { return std::int64_t{t.year} * 12 + (t.month - 1); }

// Whether a path was last modified more than the stale age ago (strictly); an unreadable time or
// one in the future is not stale.
bool is_stale(const fs::path& path) {
  std::error_code ec;
  auto modified = fs::last_write_time(path, ec);
  if (ec) return false;
  auto now = fs::file_time_type::clock::now();
  return modified <= now && now - modified > kStaleAge;
}

// The names of the listed backups that the retention pattern keeps.
std::set<std::string> retained_names(const std::vector<ListedBackup>& listed, std::int64_t now_ms) {
  std::set<std::string> retained;
  auto today = local_date_time(now_ms);
  if (!today) {
    for (const ListedBackup& backup : listed) retained.insert(backup.name);
    return retained;
  }
  const std::int64_t today_days = days_of(*today);
  const std::int64_t current_month = month_index(*today);
  std::unordered_set<std::int64_t> days;
  std::unordered_set<std::int64_t> months;
  for (std::size_t position = 0; position < listed.size(); ++position) {
    const ListedBackup& backup = listed[position];
    if (position < kNewestKept) retained.insert(backup.name);
    auto date = local_date_time(backup.created_ms);
    if (!date) continue;
    const std::int64_t day = days_of(*date);
    if (today_days - day < kDailyWindowDays && days.insert(day).second) retained.insert(backup.name);
    const std::int64_t month = month_index(*date);
    if (month > current_month - kMonthlyWindow && months.insert(month).second) retained.insert(backup.name);
  }
  return retained;
}

// Which media files the manifests under the root name. The manifests' media lists are shared
// between backups that name the same media, so they are counted by list.
class MediaReferences {
 public:
  void add(const std::shared_ptr<const ManifestSummary>& summary) {
    if (!summary || !summary->media) return;
    auto& held = lists_[summary->media.get()];
    held.list = summary->media;
    ++held.count;
  }
  void remove(const std::shared_ptr<const ManifestSummary>& summary) {
    if (!summary || !summary->media) return;
    if (auto found = lists_.find(summary->media.get()); found != lists_.end() && --found->second.count == 0) {
      lists_.erase(found);
    }
  }
  bool contains(const std::string& sha256) {
    if (!names_) {
      names_.emplace();
      for (const auto& [key, held] : lists_) {
        for (const auto& ref : *held.list) names_->insert(digest_hex(ref.digest));
      }
    }
    return names_->contains(sha256);
  }

 private:
  struct Held {
    std::shared_ptr<const ManifestSummary::MediaList> list;
    std::uint64_t count = 0;
  };
  std::unordered_map<const void*, Held> lists_;
  std::optional<std::unordered_set<std::string>> names_;  // built once every manifest was counted
};

}  // namespace

std::optional<LocalDateTime> local_date_time(std::int64_t unix_ms) {
  std::int64_t seconds = unix_ms / 1000;
  if (unix_ms % 1000 < 0) --seconds;
  const auto t = static_cast<std::time_t>(seconds);
  if (static_cast<std::int64_t>(t) != seconds) return std::nullopt;
  std::tm local{};
  tzset();  // a change of time zone while the program runs is taken into account
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  return LocalDateTime{local.tm_year + 1900,
                       static_cast<unsigned>(local.tm_mon + 1),
                       static_cast<unsigned>(local.tm_mday),
                       static_cast<unsigned>(local.tm_hour),
                       static_cast<unsigned>(local.tm_min),
                       static_cast<unsigned>(local.tm_sec)};
}

PruneCounts prune_backups(const fs::path& root, std::int64_t now_ms) {
  ManifestCache manifests;
  return prune_backups(root, now_ms, manifests);
}

PruneCounts prune_backups(const fs::path& root, std::int64_t now_ms, ManifestCache& manifests) {
  PruneCounts counts;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return counts;

  // One pass over the root reads each manifest once (not at all when it is unchanged since the
  // last run): it lists the valid backups, gathers the media references of every folder (valid or
  // not) and removes stale staging folders.
  SizeCache sizes;
  std::vector<ListedBackup> listed;
  MediaReferences referenced;
  std::vector<fs::path> folders;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != fs::file_type::directory) continue;
    const std::string name = it->path().filename().string();
    if (name == kMediaFolder) continue;
    if (name.starts_with(kStagingPrefix)) {
      if (is_stale(it->path())) {
        std::error_code remove_ec;
        fs::remove_all(it->path(), remove_ec);
        if (!remove_ec) ++counts.staging_removed;
      }
      continue;
    }
    folders.push_back(it->path());
    ManifestCache::Read read = manifests.read(it->path());
    switch (read.kind) {
      case ManifestRead::Kind::missing: break;
      // A manifest that exists but cannot be read now (held open, not yet synced) may name media
      // that its backup needs: nothing is deleted until it reads again.
      case ManifestRead::Kind::unreadable:
      case ManifestRead::Kind::unparsable: counts.media_cleanup_suspended = true; break;
      case ManifestRead::Kind::parsed: referenced.add(read.summary); break;
    }
    if (!read.summary) continue;
    if (auto backup = listed_if_valid(root, name, *read.summary, sizes)) listed.push_back(std::move(*backup));
  }
  // A listing cut short may have missed a manifest.
  if (ec) counts.media_cleanup_suspended = true;

  sort_newest_first(listed);
  const std::set<std::string> retained = retained_names(listed, now_ms);
  for (const ListedBackup& backup : listed) {
    if (retained.contains(backup.name)) continue;
    const fs::path folder = root / backup.name;
    ManifestCache::Read before = manifests.read(folder);
    std::error_code remove_ec;
    fs::remove_all(folder, remove_ec);
    if (remove_ec) prune_log().warn("sauvegarde {} non supprimée : {}", backup.name, remove_ec.message());
    if (!remove_ec) ++counts.backups_removed;
    // What is left of a folder keeps protecting its media while its manifest still reads.
    ManifestCache::Read after = manifests.read(folder);
    if (after.kind == ManifestRead::Kind::unreadable || after.kind == ManifestRead::Kind::unparsable) {
      counts.media_cleanup_suspended = true;
    } else if (after.kind == ManifestRead::Kind::missing && before.kind == ManifestRead::Kind::parsed) {
      referenced.remove(before.summary);
    }
  }
  manifests.keep_only(folders);
  if (counts.media_cleanup_suspended) return counts;

  const fs::path media = root / kMediaFolder;
  fs::directory_iterator media_it(media, ec);
  if (ec) return counts;
  for (; media_it != fs::directory_iterator(); media_it.increment(ec)) {
    if (ec) break;
    const std::string name = media_it->path().filename().string();
    bool remove = false;
    if (name.starts_with(kTempPrefix)) {
      remove = is_stale(media_it->path());
    } else if (is_sha256_name(name)) {
      remove = !referenced.contains(name);
    }
    if (!remove) continue;
    std::error_code remove_ec;
    if (fs::remove(media_it->path(), remove_ec)) ++counts.media_removed;
  }
  return counts;
}

}  // namespace trovalen::backup
