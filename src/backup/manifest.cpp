#include "backup/manifest.h"

#include "backup/backup_filter.h"
#include "backup/internal/json_numbers.h"
#include "base/files.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "base/slash_path.h"
#include "base/text.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_set>

namespace trovalen::backup {
namespace {

namespace fs = std::filesystem;

using internal::signed_of;
using internal::unsigned_of;

const boost::json::string* text_of(const json::Json* value) { return value ? value->if_string() : nullptr; }

std::optional<ManifestEntry> parse_entry(const json::Json& value) {
  const auto* object = value.if_object();
  if (!object) return std::nullopt;
  const auto* path = text_of(object->if_contains("path"));
  auto size = unsigned_of(object->if_contains("size"));
  const auto* sha = text_of(object->if_contains("sha256"));
  const json::Json* media = object->if_contains("media");
  if (!path || !size || !sha || !media || !media->is_bool()) return std::nullopt;
  ManifestEntry entry{std::string(*path), *size, std::string(*sha), media->get_bool(), {}};
  if (const auto* original = text_of(object->if_contains("original_path")))
    entry.original_path = std::string(*original);
  return entry;
}

// The notes on files left out; a note of another shape is not part of what makes a backup.
std::vector<LeftOutFile> parse_left_out(const json::Json* value) {
  std::vector<LeftOutFile> notes;
  const auto* array = value ? value->if_array() : nullptr;
  if (!array) return notes;
  for (const auto& element : *array) {
    const auto* object = element.if_object();
    if (!object) continue;
    const auto* path = text_of(object->if_contains("path"));
    const auto* reason = text_of(object->if_contains("reason"));
    if (path && reason) notes.push_back(LeftOutFile{std::string(*path), std::string(*reason)});
  }
  return notes;
}

std::optional<Manifest> parse_manifest(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& object = parsed->get_object();
  auto format = unsigned_of(object.if_contains("format"));
  const auto* version = text_of(object.if_contains("app_version"));
  const json::Json* created = object.if_contains("created_ms");
  const auto* reason = text_of(object.if_contains("reason"));
  const json::Json* files = object.if_contains("files");
  auto total = unsigned_of(object.if_contains("total_bytes"));
  if (!format || *format > std::numeric_limits<std::uint32_t>::max() || !version || !created || !reason || !files ||
      !files->is_array() || !total) {
    return std::nullopt;
  }
  auto created_ms = signed_of(created);
  if (!created_ms) return std::nullopt;
  Manifest manifest;
  manifest.format = static_cast<std::uint32_t>(*format);
  manifest.app_version = std::string(*version);
  manifest.created_ms = *created_ms;
  manifest.reason = std::string(*reason);
  manifest.total_bytes = *total;
  manifest.files.reserve(files->get_array().size());
  for (const auto& element : files->get_array()) {
    auto entry = parse_entry(element);
    if (!entry) return std::nullopt;
    manifest.files.push_back(std::move(*entry));
  }
  manifest.left_out = parse_left_out(object.if_contains("left_out"));
  return manifest;
}

}  // namespace

bool is_manifest_path(std::string_view path) {
  if (path.empty() || path.size() > 400 || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view piece = path.substr(start, end - start);
    if (piece.empty() || piece == "." || piece == "..") return false;
    start = end + 1;
  }
  return true;
}

namespace {

// Whether every content a summary names is there with its size: the backup's own files, then the
// media (a list shared by many backups looked at once per run).
bool summary_contents_present(const fs::path& root, const fs::path& folder, const ManifestSummary& summary,
                              SizeCache& sizes) {
  const fs::path files = folder / kFilesFolder;
  for (const auto& own : summary.own_files) {
    auto size = sizes.size_of(join_slash_path(files, own.path));
    if (!size || *size != own.size) return false;
  }
  return !summary.media || sizes.media_list_present(root / kMediaFolder, *summary.media);
}

// The folders directly under the root (not links), by name; nothing when it cannot be listed.
std::vector<std::string> backup_folder_candidates(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != fs::file_type::directory) continue;
    std::string name = it->path().filename().string();
    if (is_backup_folder_name(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

// The manifest's form: members in their order, an entry's original path and the notes on files
// left out written only when there are some. Reading stays by hand: it skips a note of another
// shape instead of refusing the manifest.
BOOST_DESCRIBE_STRUCT(ManifestEntry, (), (path, size, sha256, media, original_path))
BOOST_DESCRIBE_STRUCT(LeftOutFile, (), (path, reason))
BOOST_DESCRIBE_STRUCT(Manifest, (), (format, app_version, created_ms, reason, files, total_bytes, left_out))

json::RecordForm json_record_form(json::MapTag, const ManifestEntry*) {
  static constexpr std::array<std::string_view, 1> kOmitted = {"original_path"};
  return {.required = {}, .omitted_when_empty = kOmitted};
}

json::RecordForm json_record_form(json::MapTag, const Manifest*) {
  static constexpr std::array<std::string_view, 1> kOmitted = {"left_out"};
  return {.required = {}, .omitted_when_empty = kOmitted};
}

std::string manifest_text(const Manifest& manifest) { return json::to_pretty_json(manifest); }

ManifestRead read_manifest(const fs::path& folder) {
  auto text = files::read_file(folder / kManifestName);
  if (!text) {
    // Only a manifest that is not there means "no backup here"; a passing error (a lock, a
    // sync placeholder) must not look like one.
    return {text.error().kind == files::FileErrorKind::not_found ? ManifestRead::Kind::missing
                                                                 : ManifestRead::Kind::unreadable,
            {}};
  }
  auto manifest = parse_manifest(*text);
  if (!manifest) return {ManifestRead::Kind::unparsable, {}};
  return {ManifestRead::Kind::parsed, std::move(*manifest)};
}

std::optional<std::uint64_t> SizeCache::size_of(const fs::path& path) {
  ++queries_;
  return files::regular_file_size(path);
}

std::optional<std::uint64_t> SizeCache::media_size(const fs::path& media_folder, std::string_view sha256) {
  auto found = media_sizes_.find(sha256);
  if (found != media_sizes_.end()) return found->second;
  auto size = size_of(media_folder / sha256);
  media_sizes_.emplace(std::string(sha256), size);
  return size;
}

bool is_backup_folder_name(std::string_view name) {
  if (name.empty() || name.size() > 120 || name.front() == '.' || name == kMediaFolder) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

bool is_sha256_name(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

namespace {

// The 32 bytes of a digest written as 64 lower-case hexadecimal digits (checked before).
ManifestSummary::MediaRef media_ref(std::string_view sha256, std::uint64_t size) {
  ManifestSummary::MediaRef ref;
  auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
  for (std::size_t i = 0; i < ref.digest.size(); ++i) {
    ref.digest[i] = static_cast<std::uint8_t>(nibble(sha256[2 * i]) << 4 | nibble(sha256[2 * i + 1]));
  }
  ref.size = size;
  return ref;
}

struct MediaListHash {
  std::size_t operator()(const ManifestSummary::MediaList& list) const {
    std::size_t hash = list.size();
    for (const auto& ref : list) {
      std::size_t part = 0;
      std::memcpy(&part, ref.digest.data(), sizeof(part));
      hash = hash * 1'000'003 ^ part ^ (ref.size << 1);
    }
    return hash;
  }
};

}  // namespace

ManifestSummary summarize_manifest(const Manifest& manifest) {
  ManifestSummary summary;
  summary.app_version = manifest.app_version;
  summary.reason = manifest.reason;
  summary.created_ms = manifest.created_ms;
  summary.file_count = manifest.files.size();
  summary.total_bytes = manifest.total_bytes;
  auto media = std::make_shared<ManifestSummary::MediaList>();
  summary.media = media;
  if (manifest.format != 1) return summary;
  // Paths compared without ASCII case: most have no capital letter and are seen as they are.
  std::deque<std::string> lowered;
  std::unordered_set<std::string_view> seen;
  seen.reserve(manifest.files.size());
  for (const ManifestEntry& entry : manifest.files) {
    if (!is_manifest_path(entry.path) || !is_sha256_name(entry.sha256)) return summary;
    std::string_view key = entry.path;
    if (std::any_of(key.begin(), key.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      key = lowered.emplace_back(ascii_lower(key));
    }
    if (!seen.insert(key).second) return summary;
    if (entry.media) {
      media->push_back(media_ref(entry.sha256, entry.size));
    } else {
      summary.own_files.push_back(ManifestSummary::OwnFile{entry.path, entry.size});
    }
  }
  summary.well_formed = true;
  return summary;
}

bool SizeCache::media_list_present(const fs::path& media_folder, const ManifestSummary::MediaList& list) {
  auto [found, added] = lists_.try_emplace(&list, true);
  if (!added) return found->second;
  for (const auto& ref : list) {
    auto size = media_size(media_folder, digest_hex(ref.digest));
    if (!size || *size != ref.size) {
      found->second = false;
      break;
    }
  }
  return found->second;
}

ManifestCache::Read ManifestCache::read(const fs::path& folder) {
  const std::string key = folder.native();
  auto status = files::entry_status(folder / kManifestName);
  if (status && status->kind == files::EntryKind::regular) {
    if (auto found = entries_.find(key); found != entries_.end() && found->second.size == status->size_bytes &&
                                         found->second.modified_ns == status->modified_ns) {
      return {ManifestRead::Kind::parsed, found->second.summary};
    }
  }
  if (entries_.erase(key) != 0) changed_ = true;
  ManifestRead read = read_manifest(folder);
  if (read.kind != ManifestRead::Kind::parsed) return {read.kind, nullptr};
  ++parses_;
  ManifestSummary summary = summarize_manifest(read.manifest);
  summary.media = shared_list(ManifestSummary::MediaList(*summary.media));
  auto kept = std::make_shared<const ManifestSummary>(std::move(summary));
  // Remembered only with the stamp it had before it was read: a manifest changed meanwhile is read again.
  if (status && status->kind == files::EntryKind::regular) {
    entries_.emplace(key, Entry{status->size_bytes, status->modified_ns, kept});
    changed_ = true;
  }
  return {ManifestRead::Kind::parsed, std::move(kept)};
}

std::shared_ptr<const ManifestSummary::MediaList> ManifestCache::shared_list(ManifestSummary::MediaList list) {
  const std::size_t hash = MediaListHash()(list);
  if (auto found = lists_.find(hash); found != lists_.end()) {
    if (auto shared = found->second.lock(); shared && *shared == list) return shared;
  }
  auto shared = std::make_shared<const ManifestSummary::MediaList>(std::move(list));
  lists_[hash] = shared;
  return shared;
}

void ManifestCache::keep_only(const std::vector<fs::path>& folders) {
  std::unordered_set<std::string> kept;
  for (const fs::path& folder : folders) kept.insert(folder.native());
  if (std::erase_if(entries_, [&](const auto& item) { return !kept.contains(item.first); }) != 0) changed_ = true;
  std::erase_if(lists_, [](const auto& item) { return item.second.expired(); });
}

bool manifest_is_valid(const fs::path& root, const fs::path& folder, const Manifest& manifest, SizeCache& sizes) {
  ManifestSummary summary = summarize_manifest(manifest);
  return summary.well_formed && summary_contents_present(root, folder, summary, sizes);
}

std::optional<ListedBackup> listed_if_valid(const fs::path& root, const std::string& name, const ManifestRead& read,
                                            SizeCache& sizes) {
  if (!is_backup_folder_name(name) || read.kind != ManifestRead::Kind::parsed) return std::nullopt;
  return listed_if_valid(root, name, summarize_manifest(read.manifest), sizes);
}

std::optional<ListedBackup> listed_if_valid(const fs::path& root, const std::string& name,
                                            const ManifestSummary& summary, SizeCache& sizes) {
  if (!is_backup_folder_name(name) || !summary.well_formed ||
      !summary_contents_present(root, root / name, summary, sizes)) {
    return std::nullopt;
  }
  return ListedBackup{
      name, summary.app_version, summary.reason, summary.created_ms, summary.file_count, summary.total_bytes};
}

void sort_newest_first(std::vector<ListedBackup>& listed) {
  std::sort(listed.begin(), listed.end(), [](const ListedBackup& a, const ListedBackup& b) {
    if (a.created_ms != b.created_ms) return a.created_ms > b.created_ms;
    return a.name > b.name;
  });
}

std::vector<ListedBackup> list_valid_backups(const fs::path& root, SizeCache& sizes) {
  std::vector<ListedBackup> listed;
  ManifestCache manifests;
  for (const std::string& name : backup_folder_candidates(root)) {
    ManifestCache::Read read = manifests.read(root / name);
    if (!read.summary) continue;
    if (auto backup = listed_if_valid(root, name, *read.summary, sizes)) listed.push_back(std::move(*backup));
  }
  sort_newest_first(listed);
  return listed;
}

std::vector<ListedBackup> list_valid_backups(const fs::path& root) {
  SizeCache sizes;
  return list_valid_backups(root, sizes);
}

bool has_valid_backup(const fs::path& root, SizeCache& sizes) {
  ManifestCache manifests;
  return has_valid_backup(root, sizes, manifests);
}

bool has_valid_backup(const fs::path& root, SizeCache& sizes, ManifestCache& manifests) {
  std::vector<std::string> names = backup_folder_candidates(root);
  std::sort(names.begin(), names.end(), std::greater<>());
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    ManifestCache::Read read = manifests.read(root / name);
    return read.summary && listed_if_valid(root, name, *read.summary, sizes).has_value();
  });
}

}  // namespace trovalen::backup
