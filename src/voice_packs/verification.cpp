#include "voice_packs/verification.h"

#include "base/file_digest.h"
#include "base/files.h"
#include "base/json.h"
#include "base/logging.h"
#include "base/slash_path.h"
#include "base/text.h"
#include "voice_packs/internal/record_form.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <system_error>

namespace trovalen::voice_packs {

namespace fs = std::filesystem;

// The stamp's records, read by the mapping's document reader (a member given twice refused).
json::Status from_json_value(json::MapTag tag, const json::Json& value, StampEntry& out) {
  const auto* array = value.if_array();
  if (!array) return std::unexpected(json::kind_mismatch("une liste", value));
  if (array->size() != 2) return std::unexpected(json::MapError{"deux nombres attendus", {}});
  return internal::read_record(tag, value,
                               {internal::field("size", out.size), internal::field("time", out.modified_ns)});
}

json::Status from_json_value(json::MapTag tag, const json::Json& value, Stamp& out) {
  return internal::read_record(tag, value,
                               {internal::field("version", out.version), internal::field("files", out.files)});
}

namespace {

constexpr auto verification_log = logging::logger<"trovalen_app::tts::voice_pack">;

bool is_folder(const fs::path& path) {
  const auto status = files::entry_status(path);
  return status && status->kind == files::EntryKind::directory;
}

// Removes what stands at `path`: a folder (not a link) with all it holds, anything else alone.
void remove_entry(const fs::path& path) {
  std::error_code ignored;
  if (is_folder(path)) {
    fs::remove_all(path, ignored);
  } else {
    fs::remove(path, ignored);
  }
}

bool remove_file(const fs::path& path) {
  std::error_code error;
  return fs::remove(path, error) && !error;
}

std::optional<Stamp> load_stamp(const fs::path& voices_dir, std::uint32_t version) {
  auto text = files::read_file(voices_dir / kStampName);
  if (!text) return std::nullopt;
  auto stamp = read_stamp(*text);
  if (!stamp || stamp->version != version) return std::nullopt;
  return stamp;
}

// Takes a good copy of the entry over from the old installation folder: moved when the two
// folders share a volume, else copied beside its place and renamed into it.
bool take_over(const fs::path& old_file, const fs::path& full, const VoicePackFile& entry) {
  const auto old_status = files::target_status(old_file);
  if (!old_status || old_status->kind != files::EntryKind::regular || old_status->size_bytes != entry.size) {
    return false;
  }
  if (!file_matches_digest(old_file, entry.sha256)) return false;
  std::error_code error;
  files::make_folders(full.parent_path(), error);
  if (error) {
    verification_log().warn("voix : {} non repris de l'ancien dossier : {}", entry.path, error.message());
    return false;
  }
  fs::rename(old_file, full, error);
  if (error) {
    const fs::path copy = part_path(full);
    error.clear();
    files::copy_file_as_own(old_file, copy, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(copy, full, error);
    if (error) {
      verification_log().warn("voix : {} non repris de l'ancien dossier : {}", entry.path, error.message());
      return false;
    }
    std::error_code ignored;
    fs::remove(old_file, ignored);
  }
  const auto placed = files::target_status(full);
  if (placed && placed->size_bytes == entry.size) return true;
  std::error_code ignored;
  fs::remove(full, ignored);
  return false;
}

// The manifest entry whose ".part" file `rel` is, if any.
std::optional<std::size_t> part_owner(const VoiceManifest& manifest, std::string_view rel) {
  constexpr std::string_view kPart = ".part";
  if (rel.size() < kPart.size() || !rel.ends_with(kPart)) return std::nullopt;
  const std::string_view owner = rel.substr(0, rel.size() - kPart.size());
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    if (manifest.files[i].path == owner) return i;
  }
  return std::nullopt;
}

}  // namespace

std::string stamp_text(const Stamp& stamp) {
  boost::json::object files;
  files.reserve(stamp.files.size());
  for (const auto& [path, entry] : stamp.files) files.emplace(path, boost::json::array{entry.size, entry.modified_ns});
  boost::json::object out;
  out.emplace("version", stamp.version);
  out.emplace("files", std::move(files));
  return json::to_compact(out);
}

std::optional<Stamp> read_stamp(std::string_view text) {
  auto stamp = json::read_document<Stamp>(text);
  if (!stamp) return std::nullopt;
  return std::move(*stamp);
}

std::expected<std::string, files::FileError> file_sha256_hex(const fs::path& path) {
  auto digest = file_sha256(path);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return digest_hex(*digest);
}

bool file_matches_digest(const fs::path& path, const Sha256& expected) {
  const auto actual = file_sha256_hex(path);
  return actual && *actual == digest_hex(expected);
}

fs::path part_path(const fs::path& path) {
  fs::path name = path.filename();
  name += ".part";
  if (!path.has_filename()) return path / name;
  fs::path out = path;
  out.replace_filename(name);
  return out;
}

std::vector<std::pair<std::string, fs::path>> list_relative_files(const fs::path& dir, const fs::path& root) {
  std::vector<std::pair<std::string, fs::path>> out;
  // The text of `dir` below `root`, or none when `root` is no prefix of it.
  std::optional<std::string> prefix = std::string();
  {
    auto d = dir.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++d) {
      if (r->empty()) continue;
      if (d == dir.end() || *d != *r) {
        prefix.reset();
        break;
      }
    }
    if (prefix) {
      for (; d != dir.end(); ++d) {
        if (d->empty()) continue;
        if (!prefix->empty()) *prefix += '/';
        *prefix += utf8_lossy(d->string());
      }
    }
  }
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) return out;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code entry_error;
    const fs::file_status status = it->symlink_status(entry_error);
    if (entry_error) continue;
    const fs::path full = it->path();
    if (status.type() == fs::file_type::directory) {
      auto inner = list_relative_files(full, root);
      out.insert(out.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
      continue;
    }
    std::string rel;
    if (prefix) {
      rel = *prefix;
      if (!rel.empty()) rel += '/';
      rel += utf8_lossy(full.filename().string());
    }
    out.emplace_back(std::move(rel), full);
  }
  return out;
}

void prune_empty_dirs(const fs::path& dir, bool remove_self) {
  std::error_code error;
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(dir, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code entry_error;
    if (it->symlink_status(entry_error).type() == fs::file_type::directory && !entry_error) {
      folders.push_back(it->path());
    }
  }
  for (const fs::path& folder : folders) prune_empty_dirs(folder, true);
  if (remove_self) {
    std::error_code ignored;
    fs::remove(dir, ignored);  // a folder that still holds anything stays
  }
}

VerifyOutcome verify_voice_packs(const fs::path& voices_dir, const std::optional<fs::path>& old_voices_dir,
                                 const VoiceManifest& manifest) {
  std::error_code ignored;
  files::make_folders(voices_dir, ignored);
  const std::optional<Stamp> stamp = load_stamp(voices_dir, manifest.version);
  VerifyOutcome outcome;
  outcome.ok.assign(manifest.files.size(), 0);

  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const VoicePackFile& entry = manifest.files[i];
    const fs::path full = join_slash_path(voices_dir, entry.path);
    if (const auto status = files::entry_status(full)) {
      bool verified = false;
      if (status->kind == files::EntryKind::regular && status->size_bytes == entry.size) {
        bool stamp_hit = false;
        if (stamp) {
          const auto recorded = stamp->files.find(entry.path);
          stamp_hit =
              recorded != stamp->files.end() && recorded->second == StampEntry{status->size_bytes, status->modified_ns};
        }
        verified = stamp_hit || file_matches_digest(full, entry.sha256);
      }
      if (verified) {
        outcome.ok[i] = 1;
        continue;
      }
      verification_log().warn("voix : {} abîmé, retéléchargé", entry.path);
      remove_entry(full);
    }
    if (old_voices_dir && take_over(join_slash_path(*old_voices_dir, entry.path), full, entry)) {
      outcome.ok[i] = 1;
      ++outcome.moved;
    }
  }

  // What the manifest does not list.
  for (const auto& [rel, full] : list_relative_files(voices_dir, voices_dir)) {
    if (rel == kStampName || manifest.find(rel)) continue;
    if (const auto owner = part_owner(manifest, rel); owner && outcome.ok[*owner] == 0) continue;
    if (remove_file(full)) verification_log().info("voix : {} retiré (pas dans voices-v{})", rel, manifest.version);
  }
  prune_empty_dirs(voices_dir, false);

  // The old installation folder keeps only the good copies that were not taken over.
  bool old_folder = false;
  if (old_voices_dir) {
    const auto status = files::target_status(*old_voices_dir);
    old_folder = status && status->kind == files::EntryKind::directory;
  }
  if (old_folder) {
    for (const auto& [rel, full] : list_relative_files(*old_voices_dir, *old_voices_dir)) {
      if (rel == ".keep") {
        remove_file(full);
        continue;
      }
      const auto index = manifest.find(rel);
      if (!index) continue;
      if (outcome.ok[*index] == 1 || !file_matches_digest(full, manifest.files[*index].sha256)) remove_file(full);
    }
    prune_empty_dirs(*old_voices_dir, true);
  }

  write_stamp(voices_dir, manifest, outcome.ok);
  return outcome;
}

void write_stamp(const fs::path& voices_dir, const VoiceManifest& manifest, std::span<const std::uint8_t> ok) {
  Stamp stamp;
  stamp.version = manifest.version;
  const std::size_t count = std::min(ok.size(), manifest.files.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (ok[i] != 1) continue;
    const VoicePackFile& entry = manifest.files[i];
    if (const auto status = files::target_status(join_slash_path(voices_dir, entry.path))) {
      stamp.files.insert_or_assign(entry.path, StampEntry{status->size_bytes, status->modified_ns});
    }
  }
  const fs::path temporary = voices_dir / kStampTemporaryName;
  auto written = files::write_file(temporary, stamp_text(stamp), {.durability = files::Durability::cached});
  std::error_code error;
  if (written) fs::rename(temporary, voices_dir / kStampName, error);
  if (!written || error)
    verification_log().warn("voix : relevé de vérification non écrit dans {}", voices_dir.string());
}

}  // namespace trovalen::voice_packs
