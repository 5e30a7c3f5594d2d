#include "backup/backup_run.h"

#include "backup/backup_filter.h"
#include "backup/prune.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/slash_path.h"
#include "base/text.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <system_error>
#include <unordered_set>

namespace trovalen::backup {
namespace {

namespace fs = std::filesystem;

constexpr auto backup_run_log = logging::logger<"trovalen_app::backup">;

constexpr std::string_view kFailedPrefix = "Dernière sauvegarde échouée : ";

// SHA-256 fed piece by piece.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
  }
  void update(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }
  std::string hex() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length);
    return digest_hex(std::span<const std::uint8_t, 32>(digest));
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

std::string sha256_of(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.hex();
}

using files::regular_file_size;

// The file's own path for a manifest entry whose stored name differs from it.
std::string original_path_of(const WalkedFile& file) { return file.stored == file.rel ? std::string() : file.rel; }

// A media copy written under ".tmp-<uuid>" in the store; removed unless it was put in place.
class MediaTemp {
 public:
  explicit MediaTemp(const fs::path& media) : path_(media / (std::string(kTempPrefix) + random_name())) {}
  MediaTemp(const MediaTemp&) = delete;
  MediaTemp& operator=(const MediaTemp&) = delete;
  ~MediaTemp() {
    if (!placed_) {
      std::error_code ec;
      fs::remove(path_, ec);
    }
  }
  const fs::path& path() const { return path_; }

  // Gives the finished copy its content name. A stored file of that name with the copy's size is
  // the same content and stays; one of another size (a truncated copy) is replaced.
  std::expected<void, std::string> place(const fs::path& media, const std::string& digest, std::uint64_t size) {
    const fs::path target = media / digest;
    if (auto existing = regular_file_size(target); existing && *existing == size) return {};
    if (auto renamed = files::rename_durably(path_, target); !renamed) return std::unexpected(renamed.error().detail);
    placed_ = true;
    return {};
  }

 private:
  fs::path path_;
  bool placed_ = false;
};

struct StoredMedia {
  std::string digest;
  std::uint64_t size = 0;
};

// What copying a file into the media store gave.
struct MediaCopy {
  enum class Kind { stored, failed, stopped, not_clean };
  Kind kind = Kind::failed;
  StoredMedia stored;
  std::string error;                       // failed: the system's text
  SecretCheck check = SecretCheck::clean;  // not_clean: what the scan found
};

// Copies a file into the media store in chunks, hashing while writing; flushed before it is named.
// The exit is looked at between chunks, so a large file does not hold it up. A JSON file is
// checked for secrets on the way: one that is not clean is not stored.
MediaCopy copy_to_media(const fs::path& source, const fs::path& media, const BackupContext& context,
                        bool check_secrets) {
  MediaTemp temp(media);
  auto out = files::FileWriter::create(temp.path());
  if (!out) return {.error = out.error().detail};
  std::optional<JsonSecretScan> scan;
  if (check_secrets) scan.emplace();
  Sha256 sha;
  std::uint64_t size = 0;
  std::optional<files::FileError> write_error;
  bool stopped = false;
  auto read = files::read_file_pieces(source, kMediaChunkBytes, [&](std::string_view piece) {
    if (context.stopping()) {
      stopped = true;
      return false;
    }
    if (scan && !scan->feed(piece)) return false;
    sha.update(piece);
    if (auto written = out->append(piece); !written) {
      write_error = std::move(written.error());
      return false;
    }
    size += piece.size();
    return true;
  });
  if (stopped) return {.kind = MediaCopy::Kind::stopped};
  if (!read) return {.error = read.error().detail};
  if (write_error) return {.error = write_error->detail};
  if (scan) {
    if (SecretCheck check = scan->finish(); check != SecretCheck::clean) {
      return {.kind = MediaCopy::Kind::not_clean, .check = check};
    }
  }
  if (auto finished = out->finish(); !finished) return {.error = finished.error().detail};
  StoredMedia stored{sha.hex(), size};
  if (auto placed = temp.place(media, stored.digest, size); !placed) return {.error = placed.error()};
  return {.kind = MediaCopy::Kind::stored, .stored = std::move(stored)};
}

// Whether a stored root would lie in the data folder (the backups would back themselves up).
bool is_inside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  auto [end_b, end_a] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end_b == b.end() || (std::next(end_b) == b.end() && end_b->empty());
}

// The root a run uses, or the reason it cannot run.
std::expected<fs::path, std::string> choose_root(BackupContext& context) {
  std::optional<std::string> dir;
  {
    std::lock_guard lock(context.state_mutex);
    dir = context.state.dir;
  }
  if (dir) {
    const fs::path chosen(*dir);
    if (!chosen.is_absolute()) {
      return std::unexpected(
          fmt::format("le dossier de sauvegarde {} de backup.json n'est pas un chemin complet", quoted_text(*dir)));
    }
    if (is_inside(chosen, context.data_folder)) {
      return std::unexpected(
          fmt::format("le dossier de sauvegarde {} de backup.json est dans le dossier des données", quoted_text(*dir)));
    }
    return chosen;
  }
  std::error_code ec;
  files::make_folders(context.preferred_root, ec);
  if (!ec) return context.preferred_root;
  backup_run_log().warn("dossier de sauvegarde {} inaccessible : {} utilisé à la place",
                        context.preferred_root.string(), context.fallback_root.string());
  return context.fallback_root;
}

struct Creation {
  const fs::path& root;
  const fs::path& staging;
  const fs::path& media;
  const std::vector<WalkedFile>& files;
  std::map<std::string, MediaIndexEntry>& index;
  const std::string& app_version;
  std::int64_t created_ms;
  std::string_view reason;
  const BackupContext& context;
};

// Why a file is left out of a backup, as its manifest's note says.
constexpr std::string_view kNameRefused = "nom de fichier que les sauvegardes ne peuvent pas enregistrer";
constexpr std::string_view kJsonUnchecked = "JSON illisible : ses secrets ne peuvent pas être vérifiés";
constexpr std::string_view kJsonTooLargeToScrub = "JSON trop volumineux pour en retirer les secrets";

// A file stored in the backup's own folder: the small text files, and a large JSON file that
// held a secret member (its scrubbed copy must not be shared as media).
std::expected<ManifestEntry, std::string> store_text(const Creation& c, const WalkedFile& file, std::string bytes) {
  if (auto written = write_file_atomic(join_slash_path(c.staging / kFilesFolder, file.stored), bytes); !written) {
    return std::unexpected(fmt::format("écriture impossible ({})", written.error()));
  }
  return ManifestEntry{file.stored, bytes.size(), sha256_of(bytes), false, original_path_of(file)};
}

// The media store's copy of a file, reused from the index when the stored copy is whole.
std::optional<StoredMedia> reused_media(const Creation& c, const WalkedFile& file) {
  auto found = c.index.find(file.stored);
  if (found == c.index.end()) return std::nullopt;
  const MediaIndexEntry& entry = found->second;
  if (entry.size != file.size || entry.modified != file.modified || !is_sha256_name(entry.sha256)) return std::nullopt;
  // A stored copy of another size (cut short by a full disk, damaged by hand) is made again.
  auto stored = regular_file_size(c.media / entry.sha256);
  if (!stored || *stored != entry.size) return std::nullopt;
  return StoredMedia{entry.sha256, *stored};
}

// Leaves a file out of the backup, with a note in its manifest and the log.
void leave_out(Manifest& manifest, const WalkedFile& file, std::string reason) {
  backup_run_log().warn("sauvegarde : {} ignoré ({})", file.rel, reason);
  manifest.left_out.push_back(LeftOutFile{file.rel, std::move(reason)});
}

std::variant<BackupFailed, BackupInterrupted, ListedBackup> create_backup(const Creation& c) {
  std::error_code ec;
  files::make_folders(c.staging / kFilesFolder, ec);
  if (ec) return BackupFailed{fmt::format("dossier de sauvegarde inaccessible ({})", files::cause_text(ec))};
  Manifest manifest;
  manifest.app_version = c.app_version;
  manifest.created_ms = c.created_ms;
  manifest.reason = std::string(c.reason);
  manifest.files.reserve(c.files.size());
  // Appends a copy stored in the backup's own folder; false when it could not be written.
  std::optional<std::string> write_error;
  auto add_text = [&](const WalkedFile& file, std::string bytes) {
    auto entry = store_text(c, file, std::move(bytes));
    if (!entry) {
      write_error = std::move(entry.error());
      return false;
    }
    manifest.total_bytes += entry->size;
    manifest.files.push_back(std::move(*entry));
    return true;
  };
  for (const WalkedFile& file : c.files) {
    if (c.context.stopping()) return BackupInterrupted{};
    if (file.stored.empty()) {
      leave_out(manifest, file, std::string(kNameRefused));
      continue;
    }
    const bool json = has_json_extension(file.rel);
    if (file.size <= kMaxTextFileBytes && has_text_extension(file.rel)) {
      auto bytes = files::read_file(file.path);
      if (!bytes) {
        backup_run_log().warn("sauvegarde : {} illisible, ignoré", file.rel);
        manifest.left_out.push_back(LeftOutFile{file.rel, fmt::format("illisible ({})", bytes.error().detail)});
        continue;
      }
      std::optional<std::string> kept = json ? remove_secrets_from_json(std::move(*bytes)) : std::move(*bytes);
      if (!kept) {
        leave_out(manifest, file, std::string(kJsonUnchecked));
        continue;
      }
      if (!add_text(file, std::move(*kept))) return BackupFailed{std::move(*write_error)};
      continue;
    }
    std::optional<StoredMedia> stored = reused_media(c, file);
    if (!stored) {
      // A JSON file of any size may hold a secret member: it is checked while it is copied.
      MediaCopy copy = copy_to_media(file.path, c.media, c.context, json);
      if (copy.kind == MediaCopy::Kind::stopped) return BackupInterrupted{};
      if (copy.kind == MediaCopy::Kind::failed) {
        leave_out(manifest, file, std::move(copy.error));
        continue;
      }
      if (copy.kind == MediaCopy::Kind::not_clean) {
        // One that held a secret goes, scrubbed, into the backup's own folder, when it is small
        // enough to be rebuilt; never unchecked.
        if (copy.check != SecretCheck::has_secrets) {
          leave_out(manifest, file, std::string(kJsonUnchecked));
          continue;
        }
        if (file.size > kMaxScrubbedJsonBytes) {
          leave_out(manifest, file, std::string(kJsonTooLargeToScrub));
          continue;
        }
        auto bytes = files::read_file(file.path);
        if (!bytes) {
          leave_out(manifest, file, bytes.error().detail);
          continue;
        }
        std::optional<std::string> scrubbed = remove_secrets_from_json(std::move(*bytes));
        if (!scrubbed) {
          leave_out(manifest, file, std::string(kJsonUnchecked));
          continue;
        }
        if (!add_text(file, std::move(*scrubbed))) return BackupFailed{std::move(*write_error)};
        c.index.erase(file.stored);
        continue;
      }
      stored = std::move(copy.stored);
    }
    c.index[file.stored] = MediaIndexEntry{file.size, file.modified, stored->digest};
    const std::uint64_t size = regular_file_size(c.media / stored->digest).value_or(file.size);
    manifest.total_bytes += size;
    manifest.files.push_back(ManifestEntry{file.stored, size, stored->digest, true, original_path_of(file)});
  }
  if (c.context.stopping()) return BackupInterrupted{};

  std::set<std::string_view> walked;
  for (const WalkedFile& file : c.files) {
    if (!file.stored.empty()) walked.insert(file.stored);
  }
  std::erase_if(c.index, [&](const auto& item) { return !walked.contains(item.first); });
  if (auto written = write_file_atomic(c.staging / kManifestName, manifest_text(manifest)); !written) {
    return BackupFailed{fmt::format("écriture impossible ({})", written.error())};
  }
  std::string name = backup_folder_name(c.created_ms, c.app_version);
  for (int n = 2; fs::exists(fs::symlink_status(c.root / name, ec)); ++n) {
    name = fmt::format("{}-{}", backup_folder_name(c.created_ms, c.app_version), n);
  }
  if (auto renamed = files::rename_durably(c.staging, c.root / name); !renamed) {
    return BackupFailed{fmt::format("finalisation impossible ({})", renamed.error().detail)};
  }
  return ListedBackup{
      name, manifest.app_version, manifest.reason, manifest.created_ms, manifest.files.size(), manifest.total_bytes};
}

void save_state(const BackupContext& context, const BackupState& state) {
  auto saved = jsonfile::save_json_file(context.data_folder / kStateFileName, backup_state_text(state));
  if (!saved) backup_run_log().warn("état des sauvegardes non enregistré : {}", saved.error().message());
}

// What the runs read of the manifests, for the next start; without it that start only reads them again.
void save_manifest_cache(ManifestCache& manifests) {
  if (auto saved = manifests.save(); !saved) {
    backup_run_log().warn("cache des manifestes de sauvegarde non enregistré : {}", saved.error());
  }
}

// The walk in ascending byte order of the relative paths (a path before those it prefixes), with
// the names the backup stores the files under. Names that read the same keep the order of their
// bytes on disk, so that each twin keeps its stored name from run to run.
std::vector<WalkedFile> sorted_walk(const fs::path& data_folder) {
  auto walked = walk_data_folder(data_folder, {}, 0);
  std::sort(walked.begin(), walked.end(), [](const WalkedFile& a, const WalkedFile& b) {
    if (a.rel != b.rel) return a.rel < b.rel;
    return a.path.native() < b.path.native();
  });
  assign_stored_names(walked);
  return walked;
}

BackupOutcome record_failure(BackupContext& context, std::string message) {
  backup_run_log().warn("sauvegarde impossible : {}", message);
  BackupState state = context.state_copy();
  state.last_error = std::string(kFailedPrefix) + message;
  {
    std::lock_guard lock(context.state_mutex);
    context.state = state;
  }
  save_state(context, state);
  return BackupFailed{std::move(message)};
}

}  // namespace

std::string random_name() {
  thread_local boost::uuids::random_generator generate;
  const boost::uuids::uuid id = generate();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t byte : id) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0f]);
  }
  return out;
}

std::vector<WalkedFile> walk_data_folder(const fs::path& folder, const std::string& prefix, int level) {
  std::vector<WalkedFile> out;
  if (level > kMaxWalkLevel) return out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const std::string name = utf8_lossy(path.filename().native());
    std::string rel = prefix.empty() ? name : prefix + "/" + name;
    // One metadata query per entry gives the kind, the size and the time; links are not followed.
    auto status = files::entry_status(path);
    if (!status) continue;
    if (status->kind == files::EntryKind::directory) {
      if (level == 0 && is_excluded_top_folder(name)) continue;
      auto inner = walk_data_folder(path, rel, level + 1);
      out.insert(out.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
    } else if (status->kind == files::EntryKind::regular && !is_excluded_path(rel)) {
      out.push_back(WalkedFile{path, status->modified_ns, std::move(rel), status->size_bytes});
    }
  }
  return out;
}

void assign_stored_names(std::vector<WalkedFile>& files) {
  // Every name and folder of the walk, lower-cased: a twin's new name must hide none of them.
  std::unordered_set<std::string> taken;
  for (const WalkedFile& file : files) {
    if (!is_manifest_path(file.rel)) continue;
    std::string key = ascii_lower(file.rel);
    for (auto slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
      taken.insert(key.substr(0, slash));
    }
    taken.insert(std::move(key));
  }
  std::unordered_set<std::string> given;
  for (WalkedFile& file : files) {
    file.stored.clear();
    if (!is_manifest_path(file.rel)) continue;
    if (given.insert(ascii_lower(file.rel)).second) {
      file.stored = file.rel;
      continue;
    }
    const auto slash = file.rel.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    auto dot = file.rel.rfind('.');
    if (dot == std::string::npos || dot <= name_start) dot = file.rel.size();
    for (int n = 2;; ++n) {
      std::string candidate = fmt::format("{}~{}{}", file.rel.substr(0, dot), n, file.rel.substr(dot));
      if (!is_manifest_path(candidate)) break;  // too long: left out
      std::string key = ascii_lower(candidate);
      if (taken.contains(key)) continue;
      taken.insert(key);
      given.insert(std::move(key));
      file.stored = std::move(candidate);
      break;
    }
  }
}

std::string walk_fingerprint(const std::vector<WalkedFile>& files) {
  Sha256 sha;
  for (const WalkedFile& file : files) sha.update(fmt::format("{}|{}|{}\n", file.rel, file.size, file.modified));
  return sha.hex();
}

std::string backup_folder_name(std::int64_t created_ms, std::string_view version) {
  std::string cleaned;
  for (char c : version) {
    if (cleaned.size() == 30) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
      cleaned.push_back(c);
    }
  }
  if (cleaned.empty()) cleaned = "0";
  const LocalDateTime t = local_date_time(created_ms).value_or(LocalDateTime{});
  return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}_v{}", t.year, t.month, t.day, t.hour, t.minute, t.second,
                     cleaned);
}

std::expected<void, std::string> write_file_atomic(const fs::path& target, std::string_view bytes) {
  std::error_code ec;
  files::make_folders(target.parent_path(), ec);
  if (ec) return std::unexpected(files::cause_text(ec));
  auto replaced = files::replace_file(target, target.parent_path() / (std::string(kTempPrefix) + random_name()), bytes);
  if (!replaced) return std::unexpected(replaced.error().detail);
  return {};
}

BackupOutcome run_backup(BackupContext& context, std::string_view reason, bool forced) {
  std::unique_lock run(context.run_lock);
  if (context.stopping()) return BackupInterrupted{};

  auto root = choose_root(context);
  if (!root) return record_failure(context, std::move(root.error()));
  context.manifests->use_root(*root);

  auto walked = sorted_walk(context.data_folder);
  const std::string fingerprint = walk_fingerprint(walked);

  bool version_changed = false;
  bool data_changed = false;
  std::map<std::string, MediaIndexEntry> index;
  {
    std::lock_guard lock(context.state_mutex);
    version_changed = context.state.last_version && *context.state.last_version != context.app_version;
    data_changed = !context.state.last_fingerprint || *context.state.last_fingerprint != fingerprint;
    index = context.state.index;
  }
  std::string run_reason(reason);
  if (!forced) {
    if (version_changed) {
      run_reason = std::string(kReasonUpdate);
    } else if (!data_changed) {
      SizeCache sizes;
      if (has_valid_backup(*root, sizes, *context.manifests)) {
        save_manifest_cache(*context.manifests);
        return BackupSkipped{};
      }
    }
  }

  const auto created_ms = static_cast<std::int64_t>(context.clock->now_ms());
  walked = sorted_walk(context.data_folder);

  const fs::path media = *root / kMediaFolder;
  std::error_code ec;
  files::make_folders(media, ec);
  if (ec) return record_failure(context, fmt::format("dossier de sauvegarde inaccessible ({})", files::cause_text(ec)));

  const fs::path staging = *root / (std::string(kStagingPrefix) + random_name());
  auto created = create_backup(
      Creation{*root, staging, media, walked, index, context.app_version, created_ms, run_reason, context});
  if (std::holds_alternative<BackupInterrupted>(created)) return BackupInterrupted{};
  if (auto* failed = std::get_if<BackupFailed>(&created)) {
    fs::remove_all(staging, ec);
    return record_failure(context, std::move(failed->message));
  }
  ListedBackup summary = std::get<ListedBackup>(std::move(created));

  BackupState state = context.state_copy();
  state.last_fingerprint = fingerprint;
  state.last_version = context.app_version;
  state.last_ok_ms = created_ms;
  state.last_bytes = summary.total_bytes;
  state.last_error.reset();
  state.index = std::move(index);
  {
    std::lock_guard lock(context.state_mutex);
    context.state = state;
  }
  save_state(context, state);
  prune_backups(*root, created_ms, *context.manifests);
  save_manifest_cache(*context.manifests);
  return summary;
}

}  // namespace trovalen::backup
