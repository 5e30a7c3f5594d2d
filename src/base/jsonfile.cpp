#include "base/jsonfile.h"

#include "base/files.h"
#include "base/logging.h"
#include "base/text.h"

#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace trovalen::jsonfile {
namespace {

namespace fs = std::filesystem;

constexpr auto jsonfile_log = logging::logger<"trovalen_app::jsonfile">;

std::string text_of(const fs::path& path) {
#ifdef _WIN32
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return utf8_lossy(path.native());
#endif
}

fs::path sibling(const fs::path& path, std::string_view suffix) {
  return path.parent_path() / fs::path(text_of(path.filename()) + std::string(suffix));
}

bool is_not_found(const files::FileError& error) { return error.kind == files::FileErrorKind::not_found; }

// A store held open by another program (an antivirus, a sync client) fails to read for a moment;
// it is read again a few times before it counts as unreadable.
std::expected<std::string, files::FileError> read_store(const fs::path& path, const LoadOptions& options) {
  for (int attempt = 0;; ++attempt) {
    auto text = files::read_file(path);
    if (text || is_not_found(text.error()) || attempt >= options.read_retries) return text;
    std::this_thread::sleep_for(options.retry_delay);
  }
}

std::string path_key(const fs::path& path) {
  std::error_code ignored;
  return fs::absolute(path, ignored).lexically_normal().string();
}

// Two saves of one store would share the temporary names, so saves of a path are serialised.
// A fixed table of locks keyed by the path's hash: distinct stores rarely share one, and when
// they do they merely wait for each other.
std::mutex& save_lock(const std::string& key) {
  static std::array<std::mutex, 64> locks;
  return locks[std::hash<std::string>{}(key) % locks.size()];
}

// The size and modification time a file had right after this process wrote it.
struct WrittenStamp {
  std::uintmax_t size = 0;
  fs::file_time_type modified;
  friend bool operator==(const WrittenStamp&, const WrittenStamp&) = default;
};

std::optional<WrittenStamp> stamp_of(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) return std::nullopt;
  const auto modified = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return WrittenStamp{size, modified};
}

// What a store file held when this process wrote it: its size and time right after, and a digest
// of its bytes.
struct Written {
  WrittenStamp stamp;
  std::uint64_t digest = 0;
};

// The digest of a text given whole or piece by piece, the same for the same bytes however they
// are cut: the bytes are taken in blocks of a fixed size, each hashed, the hashes mixed in order.
class TextDigest {
 public:
  void add(std::string_view bytes) {
    size_ += bytes.size();
    if (!carry_.empty()) {
      const std::size_t taken = std::min(kBlock - carry_.size(), bytes.size());
      carry_.append(bytes.substr(0, taken));
      bytes.remove_prefix(taken);
      if (carry_.size() < kBlock) return;
      mix(carry_);
      carry_.clear();
    }
    while (bytes.size() >= kBlock) {
      mix(bytes.substr(0, kBlock));
      bytes.remove_prefix(kBlock);
    }
    carry_.assign(bytes);
  }
  [[nodiscard]] std::uint64_t value() const {
    TextDigest last = *this;
    last.mix(last.carry_);
    return last.state_ ^ last.size_;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  void mix(std::string_view block) {
    state_ = std::rotl(state_, 23) ^ std::hash<std::string_view>{}(block);
    state_ *= 0x9E3779B97F4A7C15u;
  }

  std::string carry_;
  std::uint64_t state_ = 0;
  std::uint64_t size_ = 0;
};

std::uint64_t digest_of(std::string_view bytes) {
  TextDigest digest;
  digest.add(bytes);
  return digest.value();
}

// The store files this process wrote or read cleanly, as it left or found them. A file that still
// shows the same size and time holds those bytes, which were JSON: the next save need not parse it
// again before keeping it as the backup (a 100,000-record store spent a third of its save there),
// nor read it to tell whether the new bytes differ (the digest tells).
class WrittenFiles {
 public:
  // The digest of what this process wrote, when the file still holds it.
  std::optional<std::uint64_t> digest_if_unchanged(const std::string& key, const fs::path& path) const {
    std::optional<WrittenStamp> now = stamp_of(path);
    std::lock_guard lock(mutex_);
    auto found = stamps_.find(key);
    if (!now || found == stamps_.end() || found->second.stamp != *now) return std::nullopt;
    return found->second.digest;
  }
  void forget(const std::string& key) {
    std::lock_guard lock(mutex_);
    stamps_.erase(key);
  }
  // A file read whole at `read_at` and found JSON: noted only when nothing touched it since.
  void note_read(const std::string& key, const fs::path& path, const WrittenStamp& read_at, std::uint64_t digest) {
    std::optional<WrittenStamp> now = stamp_of(path);
    std::lock_guard lock(mutex_);
    if (now && *now == read_at) {
      stamps_.insert_or_assign(key, Written{*now, digest});
    } else {
      stamps_.erase(key);
    }
  }
  void note_written(const std::string& key, const fs::path& path, std::uint64_t digest) {
    std::optional<WrittenStamp> now = stamp_of(path);
    std::lock_guard lock(mutex_);
    if (now) {
      stamps_.insert_or_assign(key, Written{*now, digest});
    } else {
      stamps_.erase(key);
    }
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Written> stamps_;
};

WrittenFiles& written_files() {
  static WrittenFiles files;
  return files;
}

// Gives the store file the backup's temporary name too (a stale one from an interrupted save
// goes first).
bool link_as_backup(const fs::path& path, const fs::path& backup_temporary) {
  std::error_code ignored;
  fs::remove(backup_temporary, ignored);
  return files::link_file(path, backup_temporary).has_value();
}

// The store files that failed to read at load (an I/O error, not a damaged text) and could not be
// set aside either: they still hold the user's data, which the store never saw, so no save may
// write over them while they are there.
class UnreadFiles {
 public:
  void keep(const std::string& key) {
    std::lock_guard lock(mutex_);
    keys_.insert(key);
  }
  void forget(const std::string& key) {
    std::lock_guard lock(mutex_);
    keys_.erase(key);
  }
  bool contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return keys_.contains(key);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::string> keys_;
};

UnreadFiles& unread_files() {
  static UnreadFiles files;
  return files;
}

// The saves that tests stop after a step, by path key.
class SaveStops {
 public:
  void set(const std::string& key, SaveStep step) {
    std::lock_guard lock(mutex_);
    steps_.insert_or_assign(key, step);
  }
  void clear(const std::string& key) {
    std::lock_guard lock(mutex_);
    steps_.erase(key);
  }
  bool stops_after(const std::string& key, SaveStep step) const {
    std::lock_guard lock(mutex_);
    auto found = steps_.find(key);
    return found != steps_.end() && found->second == step;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, SaveStep> steps_;
};

SaveStops& save_stops() {
  static SaveStops stops;
  return stops;
}

// The time after which a file counts as newer than another, now.
void mark_modified_now(const fs::path& path) {
  std::error_code ignored;
  fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
}

class StoreFileCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "trovalen.jsonfile"; }
  std::string message(int value) const override {
    switch (static_cast<StoreFileErrc>(value)) {
      case StoreFileErrc::unread_file_kept:
        return "le fichier n'a pas pu être lu au démarrage ni être mis de côté : il est conservé tel quel et n'est "
               "pas remplacé";
      case StoreFileErrc::unreadable_file_kept:
        return "le fichier en place n'a pas pu être lu ni être mis de côté : il est conservé tel quel et n'est pas "
               "remplacé";
    }
    return "erreur de fichier";
  }
};

// The system's errors of a save as the streamer reads them: the answers and the log lines show
// message() as it is, in French (files::cause_text), while comparisons with std::errc hold as for
// the system's own code.
class WordedFileCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "trovalen.file"; }
  std::string message(int value) const override {
    return files::cause_text(std::error_code(value, std::generic_category()));
  }
  std::error_condition default_error_condition(int value) const noexcept override {
    return {value, std::generic_category()};
  }
};

std::error_code worded(std::error_code code) {
  static const WordedFileCategory category;
  const std::error_condition condition = code.default_error_condition();
  if (condition.category() != std::generic_category()) return code;
  return {condition.value(), category};
}

std::expected<void, std::error_code> worded(std::expected<void, std::error_code> result) {
  if (result) return result;
  return std::unexpected(worded(result.error()));
}

}  // namespace

std::error_code make_error_code(StoreFileErrc error) {
  static const StoreFileCategory category;
  return {static_cast<int>(error), category};
}

SaveStopForTesting::SaveStopForTesting(fs::path path, SaveStep step) : key_(path_key(path)) {
  save_stops().set(key_, step);
}

SaveStopForTesting::~SaveStopForTesting() { save_stops().clear(key_); }

namespace {

// How many names a set-aside tries within one second before it gives up.
constexpr int kSetAsideNamesPerSecond = 1000;

std::int64_t unix_seconds_now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::max<std::int64_t>(seconds, 0);
}

// Whether a file (or a link) already holds the name: an earlier set-aside that must stay.
bool holds_file(const fs::path& path) {
  auto status = files::entry_status(path);
  return status && (status->kind == files::EntryKind::regular || status->kind == files::EntryKind::link);
}

bool is_exists_error(const std::error_code& error) { return error == std::errc::file_exists; }

// Where place_aside put a file's bytes: the name chosen, and the failure when they are not there.
struct Placed {
  std::string name;
  std::error_code error;
};

// How place_aside puts the bytes under their new name.
enum class Placing {
  move,  // renamed: the store file is gone from its own name
  copy,  // copied: the store file stays in place
  link,  // given a second name, no byte read (a file the process may not read): it stays in place
};

// Puts the store file's bytes under its first set-aside name that holds no file: "<name>.bak-<s>",
// then "-2", "-3"... after it, as `placing` says; a rename or a second name that fails falls back
// to a copy. A name taken by something else (a folder) is used as it is, and the set-aside fails
// there. The names are those of `named_after` (the store of a backup set aside) when it is given.
Placed place_aside(const fs::path& path, Placing placing, const fs::path& named_after = {}) {
  const fs::path& store = named_after.empty() ? path : named_after;
  const std::string base = fmt::format("{}.bak-{}", text_of(store.filename()), unix_seconds_now());
  Placed placed{base, std::make_error_code(std::errc::file_exists)};
  for (int n = 1; n <= kSetAsideNamesPerSecond; ++n) {
    placed.name = n == 1 ? base : fmt::format("{}-{}", base, n);
    const fs::path target = path.parent_path() / fs::path(placed.name);
    if (holds_file(target)) continue;
    if (placing != Placing::copy) {
      auto placed_there =
          placing == Placing::move ? files::rename_no_replace(path, target) : files::link_file(path, target);
      if (placed_there) return {placed.name, {}};
      if (is_exists_error(placed_there.error().code) && holds_file(target)) continue;  // taken meanwhile
    }
    // Something else holding the name (a folder) stays, and says so.
    if (files::entry_status(target)) return {placed.name, std::make_error_code(std::errc::file_exists)};
    files::copy_file_as_own(path, target, fs::copy_options::none, placed.error);
    if (!placed.error) return placed;
    if (is_exists_error(placed.error) && holds_file(target)) continue;
    return placed;
  }
  return placed;
}

// What the save of a store file puts in place: the new text staged under "<name>.tmp", its digest,
// and whether the file's current bytes differ from it.
struct StagedText {
  files::StagedFile staged;
  std::uint64_t digest = 0;
  std::function<bool(std::string_view current)> differs;
};
using StageText = std::function<std::expected<StagedText, std::error_code>(const fs::path& temporary)>;

// The store file in place, which a save about to replace it cannot read (its access rights, a disk
// error), gets its set-aside name as a second name first: its bytes, which nobody saw, stay there
// once the new text takes the store's name. False, with the log saying why, when it cannot be set
// aside: the save must leave it then.
bool set_aside_unread_before_save(const fs::path& path, std::string_view reason) {
  const std::string name = text_of(path.filename());
  Placed placed = place_aside(path, Placing::link);
  if (placed.error) {
    jsonfile_log().warn(
        "Le fichier {} n'a pas pu être lu ({}) ni être mis de côté ({}) : il est conservé tel quel et n'est pas "
        "remplacé.",
        name, reason, files::cause_text(placed.error));
    return false;
  }
  jsonfile_log().warn("{} set aside before a save ({}) as {}", text_of(path), reason, placed.name);
  jsonfile_log().warn("Le fichier {} n'a pas pu être lu ({}) : il a été mis de côté ({}) avant d'être remplacé.", name,
                      reason, placed.name);
  return true;
}

// The store file's current text, found not to be JSON by a save that is about to replace it, is
// copied to its set-aside name first, with its warning in the log.
void set_aside_before_save(const fs::path& path, std::string_view reason) {
  const std::string name = text_of(path.filename());
  if (auto aside = copy_file_aside(path)) {
    jsonfile_log().warn("{} set aside before a save ({}) as {}", text_of(path), reason, *aside);
    jsonfile_log().warn(
        "Le fichier {} était illisible (modifié hors du programme ?) : il a été mis de côté ({}) avant d'être "
        "remplacé.",
        name, *aside);
  } else {
    jsonfile_log().warn("Le fichier {} est illisible et n'a pas pu être mis de côté ({}) : il est remplacé.", name,
                        files::cause_text(aside.error()));
  }
}

// Why the file in place can no longer be opened for reading (its rights changed since this process
// wrote or read it: a chmod keeps its size and time), if it cannot. Nothing of it is read.
std::optional<files::FileError> refused_reading(const fs::path& path) {
  auto opened = files::check_readable(path);
  if (opened || is_not_found(opened.error())) return std::nullopt;
  return std::move(opened.error());
}

std::expected<void, std::error_code> save_staged(const fs::path& path, const StageText& stage,
                                                 files::FileAccess access = files::FileAccess::standard) {
  const std::string key = path_key(path);
  std::lock_guard guard(save_lock(key));
  if (unread_files().contains(key)) {
    // Only a file that is gone (removed or moved by the user) may be written again.
    auto status = files::entry_status(path);
    if (status || !is_not_found(status.error()))
      return std::unexpected(make_error_code(StoreFileErrc::unread_file_kept));
    unread_files().forget(key);
  }
  // A folder made where the store file belongs is someone's: it stays as it is, and nothing is
  // staged beside it.
  if (auto status = files::entry_status(path); status && status->kind == files::EntryKind::directory)
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  std::error_code error;
  if (path.has_parent_path()) {
    files::make_folders(path.parent_path(), error);
    if (error) return std::unexpected(error);
  }

  // A test stops the save here the way a killed process would stop: nothing after it happens.
  const auto stopped_after = [&](SaveStep step) {
    if (!save_stops().stops_after(key, step)) return false;
    written_files().forget(key);
    return true;
  };
  const auto interrupted = [] { return std::unexpected(std::make_error_code(std::errc::interrupted)); };

  auto text = stage(sibling(path, ".tmp"));
  if (!text) return std::unexpected(text.error());
  files::StagedFile& staged = text->staged;
  if (stopped_after(SaveStep::staged)) return interrupted();

  // Keep the version being replaced as the backup, unless it is the same or no longer JSON, and
  // before the new version takes its place: stopped between the two, the store still holds that
  // version, and never sits beside a backup two versions old. What this process wrote and nothing
  // touched since is JSON, and its digest tells whether it differs: it becomes the backup under a
  // second name, neither read nor copied (a 100,000-viewer board spent half its save reading and
  // copying it), marked as changed now so that it counts as no older than the new version. Another
  // file is read, compared and checked, and so is every file where the system makes no second
  // name. A backup that cannot be written leaves the previous one.
  const std::uint64_t digest = text->digest;
  const fs::path backup_temporary = sibling(path, ".bak.tmp");
  const std::optional<std::uint64_t> written = written_files().digest_if_unchanged(key, path);
  if (auto refused = written ? refused_reading(path) : std::nullopt) {
    // Its size and time are what this process left, its rights no longer: kept as the backup it
    // would be a backup nobody can read, and the version it holds would go unseen. It is set aside
    // as a file never seen is.
    if (!set_aside_unread_before_save(path, refused->detail))
      return std::unexpected(make_error_code(StoreFileErrc::unreadable_file_kept));
  } else if (written && *written == digest) {
    // The same bytes: the backup stays the older version.
  } else if (written && link_as_backup(path, backup_temporary)) {
    mark_modified_now(backup_temporary);
    // The replaced version under its second name is the same file: a private store's stays so.
    if (access == files::FileAccess::owner_only)
      fs::permissions(backup_temporary, fs::perms::owner_read | fs::perms::owner_write, error);
    if (!files::set_file_aside(backup_temporary, json_backup_path(path).filename()))
      fs::remove(backup_temporary, error);
  } else if (auto current = files::read_file(path); !current) {
    if (!is_not_found(current.error()) && !set_aside_unread_before_save(path, current.error().detail))
      return std::unexpected(make_error_code(StoreFileErrc::unreadable_file_kept));
  } else if (text->differs(*current)) {
    if (written) {
      (void)files::replace_file(json_backup_path(path), backup_temporary, *current, {.access = access});
    } else if (auto parsed = json::parse_strict(without_byte_order_mark(*current)); parsed) {
      (void)files::replace_file(json_backup_path(path), backup_temporary, *current, {.access = access});
    } else {
      // Another program left text that is not JSON (a hand edit cut short): it is kept aside as a
      // load keeps an unreadable file, never overwritten unseen, and the backup stays the last
      // version that parses. A copy, so that the store file is never missing if the save stops.
      set_aside_before_save(path, parsed.error().to_string());
    }
  }
  if (stopped_after(SaveStep::backup_kept)) return interrupted();

  // The commit flushes the folder, and with it the backup's new name.
  if (auto committed = staged.commit(); !committed) return std::unexpected(committed.error().code);
  if (stopped_after(SaveStep::committed)) return interrupted();
  written_files().note_written(key, path, digest);
  return {};
}

}  // namespace

std::expected<void, std::error_code> save_json_file(const fs::path& path, std::string_view bytes) {
  return save_json_file(path, bytes, files::FileAccess::standard);
}

std::expected<void, std::error_code> save_json_file(const fs::path& path, std::string_view bytes,
                                                    files::FileAccess access) {
  return worded(save_staged(
      path,
      [&](const fs::path& temporary) -> std::expected<StagedText, std::error_code> {
        auto staged = files::StagedFile::write(path, temporary, bytes, {.access = access});
        if (!staged) return std::unexpected(staged.error().code);
        return StagedText{std::move(*staged), digest_of(bytes),
                          [bytes](std::string_view current) { return current != bytes; }};
      },
      access));
}

std::expected<void, std::error_code> save_json_file_laid_out(const fs::path& path, json::Writer::Form form,
                                                             const LayOut& lay_out, const LaidOutSteps& steps) {
  return worded(save_staged(path, [&](const fs::path& temporary) -> std::expected<StagedText, std::error_code> {
    TextDigest digest;
    std::uint64_t size = 0;
    auto staged = files::StagedFile::write_pieces(
        path, temporary, [&](files::FileWriter& file) -> std::expected<void, files::FileError> {
          std::string piece;
          piece.reserve(kLaidOutPieceBytes + kLaidOutPieceBytes / 4);
          std::expected<void, files::FileError> written;
          const auto hand_on = [&](std::string& text) {
            if (written) written = file.append(text);
            digest.add(text);
            if (steps.each_piece) steps.each_piece(text);
            size += text.size();
            text.clear();
          };
          json::Writer out(piece, form);
          out.drain_above(kLaidOutPieceBytes, hand_on);
          lay_out(out);
          hand_on(piece);
          return written;
        });
    if (!staged) return std::unexpected(staged.error().code);
    if (steps.before_replacing) {
      // An error drops the staged text with the StagedFile.
      if (auto ready = steps.before_replacing(); !ready) return std::unexpected(ready.error());
    }
    const std::uint64_t value = digest.value();
    // The new text is on disk only: the current one differs when its size or its digest does.
    return StagedText{std::move(*staged), value, [size, value](std::string_view current) {
                        return current.size() != size || digest_of(current) != value;
                      }};
  }));
}

fs::path json_backup_path(const fs::path& path) { return sibling(path, ".bak"); }

SetAsideResult set_aside_unreadable_file(const fs::path& path, std::string_view reason) {
  SetAsideResult result;
  result.file_name = text_of(path.filename());
  Placed placed = place_aside(path, Placing::move);
  result.new_file_name = std::move(placed.name);
  result.moved = !placed.error;
  const fs::path target = path.parent_path() / fs::path(result.new_file_name);
  jsonfile_log().warn("{} set aside ({}); moved={} as {}", text_of(path), reason, result.moved, text_of(target));
  return result;
}

std::expected<std::string, std::error_code> copy_file_aside(const fs::path& path) {
  Placed placed = place_aside(path, Placing::copy);
  if (placed.error) return std::unexpected(worded(placed.error));
  return std::move(placed.name);
}

bool is_set_aside_name(std::string_view store_file_name, std::string_view name) {
  if (!name.starts_with(store_file_name)) return false;
  name.remove_prefix(store_file_name.size());
  if (!name.starts_with(".bak-")) return false;
  name.remove_prefix(5);
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return digits(name);
  return digits(name.substr(0, dash)) && digits(name.substr(dash + 1));
}

namespace {

// How a notice begins: "Le fichier settings.json", or with the feature and the folder,
// "Points : le fichier points/zeza.json".
std::string notice_subject(const fs::path& path, const StoreLabel& label) {
  const std::string shown = label.shown_name.empty() ? text_of(path.filename()) : label.shown_name;
  if (label.feature.empty()) return fmt::format("Le fichier {}", shown);
  return fmt::format("{} : le fichier {}", label.feature, shown);
}

// How a notice goes on after a file set aside with no backup taken back: " et " and what took its
// place, or nothing.
std::string replacement(const StoreLabel& label) {
  return label.replaced.empty() ? std::string() : fmt::format(" et {}", label.replaced);
}

// The notices of a folder found in a store file's place (a store is a file: the folder is set aside
// whole, or left where it is), the feature first when the store gives one.
std::string folder_notice(const fs::path& path, const StoreLabel& label, const SetAsideResult& aside,
                          bool from_backup) {
  const std::string shown = label.shown_name.empty() ? text_of(path.filename()) : label.shown_name;
  std::string text;
  if (!aside.moved) {
    text = fmt::format(
        "un dossier occupe la place du fichier {} et n'a pas pu être mis de côté : il est conservé tel quel et ne "
        "sera pas remplacé.",
        shown);
  } else if (from_backup) {
    text = fmt::format(
        "un dossier occupait la place du fichier {} : sa version précédente a été reprise (le dossier est mis de "
        "côté).",
        shown);
  } else {
    text = fmt::format("un dossier occupait la place du fichier {} : il a été mis de côté ({}){}.", shown,
                       aside.new_file_name, replacement(label));
  }
  if (!label.feature.empty()) return fmt::format("{} : {}", label.feature, text);
  text[0] = 'U';
  return text;
}

bool is_folder(const fs::path& path) {
  auto status = files::entry_status(path);
  return status && status->kind == files::EntryKind::directory;
}

std::string set_aside_notice(const SetAsideResult& result, std::string_view subject, const StoreLabel& label) {
  if (result.moved) {
    return fmt::format("{} était illisible : il a été mis de côté ({}){}.", subject, result.new_file_name,
                       replacement(label));
  }
  return fmt::format(
      "{} est illisible et n'a pas pu être mis de côté : il risque d'être écrasé à la prochaine sauvegarde.", subject);
}

// A store read cleanly is copied to its backup when that is missing, older than the store, or the
// store file itself under a second name (a save stopped after keeping it): a store written only
// when edited then has a copy to be taken back from too. The copy keeps the store file's access
// rights (a private store has a private backup). Failures only leave things as they were.
void keep_last_good_copy(const fs::path& path, const std::string& key, std::string_view text) {
  const fs::path backup = json_backup_path(path);
  std::lock_guard guard(save_lock(key));
  std::error_code error;
  const auto store_time = fs::last_write_time(path, error);
  if (error) return;
  const auto store_status = fs::status(path, error);
  if (error) return;
  if (const auto backup_time = fs::last_write_time(backup, error);
      !error && backup_time >= store_time && !fs::equivalent(path, backup, error)) {
    return;
  }
  const bool private_file =
      (store_status.permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
  if (auto copied =
          files::replace_file(backup, sibling(path, ".bak.tmp"), text,
                              {.access = private_file ? files::FileAccess::owner_only : files::FileAccess::standard});
      !copied) {
    jsonfile_log().warn("{} : copie de secours non écrite : {}", text_of(backup), copied.error().detail);
  }
}

}  // namespace

std::string unreadable_file_notice(const fs::path& path, std::string_view reason) {
  const bool folder = is_folder(path);
  SetAsideResult aside = set_aside_unreadable_file(path, reason);
  return folder ? folder_notice(path, {}, aside, false) : set_aside_notice(aside, notice_subject(path, {}), {});
}

BackupReplaced replace_backup(const fs::path& path, std::string_view bytes) {
  const fs::path backup = json_backup_path(path);
  std::lock_guard guard(save_lock(path_key(path)));
  std::error_code error;
  const auto store_status = fs::status(path, error);
  // A store whose rights cannot be read keeps a private backup: it may hold a secret.
  const bool private_file =
      error || (store_status.permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
  auto written =
      files::replace_file(backup, sibling(path, ".bak.tmp"), bytes,
                          {.access = private_file ? files::FileAccess::owner_only : files::FileAccess::standard});
  if (written) return BackupReplaced::replaced;
  // Not written (a full disk): no backup at all rather than the version that must not come back.
  if (auto removed = files::remove_file(backup); !removed) {
    jsonfile_log().warn("{} : copie de secours ni remplacée ({}) ni supprimée ({})", text_of(backup),
                        written.error().detail, removed.error().detail);
    return BackupReplaced::left;
  }
  jsonfile_log().warn("{} : copie de secours non remplacée ({}) : supprimée", text_of(backup), written.error().detail);
  return BackupReplaced::removed;
}

std::string set_aside_unreadable_backup(const fs::path& path, std::string_view reason, std::string_view shown_name) {
  const fs::path backup = json_backup_path(path);
  const std::string shown =
      fmt::format("{}.bak", shown_name.empty() ? text_of(path.filename()) : std::string(shown_name));
  Placed placed = place_aside(backup, Placing::move, path);
  if (placed.error) {
    jsonfile_log().warn(
        "La copie de secours {} n'a pas pu être lue ({}) ni être mise de côté ({}) : elle risque d'être remplacée à "
        "la prochaine sauvegarde.",
        text_of(backup), reason, files::cause_text(placed.error));
    return fmt::format(
        " Sa copie de secours {} n'a pas pu être lue : elle risque d'être remplacée à la prochaine sauvegarde.", shown);
  }
  jsonfile_log().warn("La copie de secours {} n'a pas pu être lue ({}) : elle a été mise de côté ({}).",
                      text_of(backup), reason, placed.name);
  return fmt::format(" Sa copie de secours {} n'a pas pu être lue : elle a été mise de côté ({}).", shown, placed.name);
}

std::expected<std::string, std::error_code> move_backup_aside(const fs::path& path, std::string_view reason) {
  const fs::path backup = json_backup_path(path);
  Placed placed = place_aside(backup, Placing::move, path);
  if (placed.error) return std::unexpected(worded(placed.error));
  jsonfile_log().warn("{} mise de côté ({}) : {}", text_of(backup), reason, placed.name);
  return std::move(placed.name);
}

LoadOutcome load_store(const fs::path& path, const LoadOptions& options, const ParseText& parse) {
  const std::string key = path_key(path);
  std::string reason;
  bool read_failed = false;
  const std::optional<WrittenStamp> read_at = stamp_of(path);
  if (auto text = read_store(path, options); !text) {
    if (is_not_found(text.error())) {
      unread_files().forget(key);
      return {};
    }
    reason = text.error().detail;
    read_failed = true;
  } else if (auto parsed = parse(without_byte_order_mark(*text)); parsed) {
    unread_files().forget(key);
    keep_last_good_copy(path, key, *text);
    // The first save of a big store then keeps this version as the backup by a second name: the
    // statistics of a long live would otherwise read back and check 50 MB at the stop.
    if (read_at) written_files().note_read(key, path, *read_at, digest_of(*text));
    return {.loaded = true};
  } else {
    reason = std::move(parsed.error());
  }

  bool from_backup = false;
  // Why the backup, there, could not be taken back in its place.
  std::optional<std::string> backup_fault;
  if (auto backup = read_store(json_backup_path(path), options)) {
    auto parsed = parse(without_byte_order_mark(*backup));
    from_backup = parsed.has_value();
    if (!parsed) backup_fault = std::move(parsed.error());
  } else if (!is_not_found(backup.error())) {
    backup_fault = backup.error().detail;
  }

  // The damaged file is set aside whether or not the backup helps; a backup that could not be
  // taken back goes aside too: the next saves would replace it unseen, and the streamer is told, as
  // the defaults take the store's place. Both take the store's set-aside names, and a name a folder
  // holds is never taken: a folder in the file's place, set aside first in the same second, would
  // leave the backup in place, said unreadable again at the next start. Then the backup goes first.
  const bool folder = is_folder(path);
  const std::string subject = notice_subject(path, options.label);
  const auto set_backup_aside = [&] {
    return backup_fault ? set_aside_unreadable_backup(path, *backup_fault, options.label.shown_name) : std::string();
  };
  std::string backup_note;
  if (folder) backup_note = set_backup_aside();
  SetAsideResult aside = set_aside_unreadable_file(path, reason);
  if (!folder) backup_note = set_backup_aside();
  std::string notice =
      folder ? folder_notice(path, options.label, aside, from_backup) : set_aside_notice(aside, subject, options.label);
  if (read_failed && !aside.moved) {
    // Its bytes were never seen: the saves leave it where it is.
    unread_files().keep(key);
    if (!folder) {
      notice = fmt::format(
          "{} n'a pas pu être lu ni être mis de côté : il est conservé tel quel et ne sera pas remplacé.", subject);
    }
    if (from_backup) jsonfile_log().warn("{} illisible : version précédente reprise", text_of(path));
    return {.loaded = from_backup, .notice = notice + backup_note, .from_backup = from_backup};
  }
  unread_files().forget(key);
  if (!from_backup) return {.notice = notice + backup_note};

  jsonfile_log().warn("{} illisible : version précédente reprise", text_of(path));
  if (!folder) {
    notice = fmt::format("{} était illisible : sa version précédente a été reprise (le fichier abîmé est mis de côté).",
                         subject);
  }
  return {.loaded = true, .notice = std::move(notice), .from_backup = true};
}

StoreLoad<Json> load_json_value(const fs::path& path, LoadOptions options) {
  return load_store_value<Json>(path, options, [&](std::string_view text) -> std::expected<Json, std::string> {
    auto value = json::parse_strict(text, {.reject_duplicate_keys = options.reject_duplicate_keys});
    if (!value) return std::unexpected(value.error().to_string());
    return std::move(*value);
  });
}

StoreLoad<json::Document> load_array_store(const fs::path& path, LoadOptions options) {
  return load_store_value<json::Document>(
      path, options, [&](std::string_view text) -> std::expected<json::Document, std::string> {
        auto parsed = json::parse_document(text, {.reject_duplicate_keys = options.reject_duplicate_keys});
        if (!parsed) return std::unexpected(parsed.error().to_string());
        if (!parsed->value.is_array()) return std::unexpected(std::string("liste attendue"));
        return std::move(*parsed);
      });
}

namespace {

// Replaces a file's bytes in place (temporary file and rename), keeping it private to the user.
bool rewrite_private(const fs::path& path, std::string_view bytes) {
  fs::path tmp = path;
  tmp += ".tmp-scrub";
  return files::replace_file(path, tmp, bytes, {.access = files::FileAccess::owner_only}).has_value();
}

void scrub_copy(const fs::path& path, std::string_view member, std::string_view secret) {
  auto text = files::read_file(path);
  if (!text) return;
  if (auto parsed = json::parse_strict(without_byte_order_mark(*text)); parsed && parsed->is_object()) {
    auto* stored = parsed->get_object().if_contains(member);
    if (!stored || stored->is_null()) return;
    *stored = nullptr;
    if (!rewrite_private(path, json::to_pretty(*parsed))) jsonfile_log().warn("secret non effacé de {}", path.string());
    return;
  }
  if (secret.empty()) return;
  std::string quoted =
      boost::json::serialize(boost::json::value(boost::json::string_view(secret.data(), secret.size())));
  std::string cleaned = *text;
  bool changed = false;
  for (auto pos = cleaned.find(quoted); pos != std::string::npos; pos = cleaned.find(quoted, pos)) {
    cleaned.replace(pos, quoted.size(), "null");
    changed = true;
  }
  if (changed && !rewrite_private(path, cleaned)) jsonfile_log().warn("secret non effacé de {}", path.string());
}

}  // namespace

void scrub_secret_copies(const fs::path& path, std::string_view member, std::string_view secret) {
  scrub_copy(json_backup_path(path), member, secret);
  fs::path tmp = path;
  tmp += ".tmp";
  scrub_copy(tmp, member, secret);
  const std::string store_name = path.filename().string();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
    if (is_set_aside_name(store_name, entry.path().filename().string())) scrub_copy(entry.path(), member, secret);
  }
}

}  // namespace trovalen::jsonfile
