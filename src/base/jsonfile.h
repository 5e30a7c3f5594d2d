// The store files: every store is one JSON file, replaced atomically on save with the previous
// good version kept as "<name>.bak", and read back with one contract (fall back to the backup,
// set a damaged file aside, hand the user one French notice).
#pragma once

#include "base/files.h"
#include "base/json_mapping.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace trovalen::jsonfile {

using json::Json;

// Why save_json_file refused a save on its own (the system's errors come as they are).
enum class StoreFileErrc {
  // The file failed to read at load and could not be set aside: it still holds data the store
  // never saw, so it is not written over while it is there.
  unread_file_kept = 1,
  // The file in place failed to read at a save (its access rights refuse it) and could not be set
  // aside: the save would replace bytes nobody saw, so it is refused while the file is there.
  unreadable_file_kept = 2,
};
[[nodiscard]] std::error_code make_error_code(StoreFileErrc error);

// Writes `bytes` (the store's pretty JSON text) to `path` through "<name>.tmp", flushed to disk
// and renamed into place, the folder flushed after the rename; the replaced file is kept as
// "<name>.bak" before the rename, when it differs and still parses (a byte-order mark allowed), so
// that a stop at any point leaves the previous or the new store, and a backup no older than the
// version before the store on disk. A file in place that cannot be read (its access rights) is
// set aside first, under a second name, as a load sets an unreadable file aside; when it cannot be
// the save is refused. So is a file this process wrote or read whose rights changed since. A folder in the file's place
// is left as it is and fails the save. Saves of one path are serialised. The error compares equal to the system's
// condition (std::errc) and its message() is French: the cause of the failed file operation as files::cause_text words
// it, or a StoreFileErrc sentence when a file that could not be read was left in place; the previous store file is then
// untouched.
[[nodiscard]] std::expected<void, std::error_code> save_json_file(const std::filesystem::path& path,
                                                                  std::string_view bytes);

// save_json_file with who may read what the save writes: with owner_only (a store that holds a
// secret), "<name>.tmp" is created readable and writable by the user only, whatever the umask, and
// so is the backup the save keeps, from the moment each exists.
[[nodiscard]] std::expected<void, std::error_code> save_json_file(const std::filesystem::path& path,
                                                                  std::string_view bytes, files::FileAccess access);

// Lays a store's text out into the writer it is given.
using LayOut = std::function<void(json::Writer&)>;

// How much of a laid-out text is held before it goes to the file.
inline constexpr std::size_t kLaidOutPieceBytes = 1024 * 1024;

// What a caller of save_json_file_laid_out does along the way.
struct LaidOutSteps {
  // Sees every piece of the text as it goes to the file.
  std::function<void(std::string_view piece)> each_piece;
  // Runs once the whole text is staged, before the store file or its backup changes: an error
  // ends the save there with that error, the store file untouched.
  std::function<std::expected<void, std::error_code>()> before_replacing;
};

// save_json_file for a text too large to hold whole: `lay_out` writes it in the form given, and
// every kLaidOutPieceBytes of it go to "<name>.tmp" as they are laid out. The same steps, the same
// bytes on disk; whether the replaced file differs is told by its size and digest.
[[nodiscard]] std::expected<void, std::error_code> save_json_file_laid_out(const std::filesystem::path& path,
                                                                           json::Writer::Form form,
                                                                           const LayOut& lay_out,
                                                                           const LaidOutSteps& steps = {});

// save_json_file_laid_out of a record in its store form: the file holds to_pretty_json(value).
template <class T>
[[nodiscard]] std::expected<void, std::error_code> save_json_record(const std::filesystem::path& path, const T& value) {
  return save_json_file_laid_out(path, json::Writer::Form::pretty,
                                 [&](json::Writer& out) { json::detail::write_json(out, value); });
}

// The store's path with ".bak" appended to its file name.
std::filesystem::path json_backup_path(const std::filesystem::path& path);

// The steps of a save, in order, after which a test may stop it the way a killed process would.
enum class SaveStep {
  staged,       // the new text is in "<name>.tmp"
  backup_kept,  // the replaced version is in "<name>.bak" (when one was kept)
  committed,    // the new text is in place
};

// While it lives, every save_json_file of `path` stops right after `step` and returns an
// "interrupted" error, leaving the files as they are then; what the process knew of the file is
// forgotten, as a new process would not know it.
class SaveStopForTesting {
 public:
  SaveStopForTesting(std::filesystem::path path, SaveStep step);
  SaveStopForTesting(const SaveStopForTesting&) = delete;
  SaveStopForTesting& operator=(const SaveStopForTesting&) = delete;
  ~SaveStopForTesting();

 private:
  std::string key_;
};

// What became of a store file found unreadable.
struct SetAsideResult {
  std::string file_name;      // the store's file name
  std::string new_file_name;  // "<name>.bak-<unix seconds>", or with "-2", "-3"... after it
  bool moved = false;         // the file now exists under the new name (renamed or copied)
};

// Moves (else copies) an unreadable store file to "<name>.bak-<unix seconds>" and logs it;
// `reason` is only logged. A file set aside before is never written over: when the name holds a
// file already (two set-asides in one second), "-2", "-3"... is added to it.
SetAsideResult set_aside_unreadable_file(const std::filesystem::path& path, std::string_view reason);

// Copies a store file, left in place, to its set-aside name (as set_aside_unreadable_file names
// it, never over a file); the copy's file name, or the failure worded as a save's is.
[[nodiscard]] std::expected<std::string, std::error_code> copy_file_aside(const std::filesystem::path& path);

// Whether `name` is one of the set-aside names of the store file named `store_file_name`:
// "<name>.bak-<digits>", optionally followed by "-<digits>".
[[nodiscard]] bool is_set_aside_name(std::string_view store_file_name, std::string_view name);

// Sets the file aside and returns the French notice that tells the user where it went.
std::string unreadable_file_notice(const std::filesystem::path& path, std::string_view reason);

// Moves the "<name>.bak" of the store at `path`, which a load needed and could not read or take
// (`reason`, only logged), to the store's own set-aside name ("<name>.bak-<unix seconds>", as
// set_aside_unreadable_file names it), so that no later save replaces it unseen, and logs it in
// French; the sentence, with a space before it, that ends the load's notice. `shown_name`: the
// store file as the notices name it (empty: its file name).
std::string set_aside_unreadable_backup(const std::filesystem::path& path, std::string_view reason,
                                        std::string_view shown_name = {});

// Moves the "<name>.bak" of the store at `path` to the store's own set-aside name, as
// set_aside_unreadable_backup names it, for a backup the caller refuses for a reason it words
// itself (`reason`, only logged); the new file name, or the failure worded as a save's is. A backup
// that could only be copied stays in place too.
[[nodiscard]] std::expected<std::string, std::error_code> move_backup_aside(const std::filesystem::path& path,
                                                                            std::string_view reason);

// What replace_backup left in the backup's place.
enum class BackupReplaced {
  replaced,  // the backup holds the bytes given
  removed,   // it could not be written (a full disk): there is no backup any more
  left,      // it could be neither written nor removed (a file that resists every change)
};

// Makes the "<name>.bak" of the store at `path` hold `bytes`, the store's text in force, in place of
// whatever it held: for a store whose replaced versions must never come back (a secret the user
// revoked), which a start finding the file lost or damaged would otherwise take back. The backup
// gets the store file's rights (a private store, a private backup). A backup that cannot be
// written is removed; what fails is logged, and the caller is told what is there now.
BackupReplaced replace_backup(const std::filesystem::path& path, std::string_view bytes);

// How the user's notices name a store.
struct StoreLabel {
  // The feature's French name, capitalised ("Points"), which begins the notice; empty: none.
  std::string feature;
  // The file as the user finds it in the data folder ("points/zeza.json"); empty: its name.
  std::string shown_name;
  // What the notice says took the place of a file set aside when no backup was taken back: the
  // store starts empty. Empty: the notice ends at the set-aside, and the store says itself what
  // took its place.
  std::string_view replaced = "remplacé par un fichier vide";
};

// Result of loading a store: the record (absent when there is no file, or when it was unreadable
// without a usable backup) and at most one notice for the start-up warnings.
template <class T>
struct StoreLoad {
  std::optional<T> value;
  std::optional<std::string> notice;
  // The value came from "<name>.bak": the store file itself was set aside, so the store must
  // write the value back at once (through its own save) or the next start would find no file.
  bool from_backup = false;
};

struct LoadOptions {
  bool reject_duplicate_keys = false;
  // A file that exists but cannot be read (held by another program) is read again this many
  // times, this far apart, before it counts as unreadable.
  int read_retries = 3;
  std::chrono::milliseconds retry_delay{75};
  StoreLabel label;
};

// Reads a file's text into the caller's value; the error is the reason the file is unreadable.
using ParseText = std::function<std::expected<void, std::string>(std::string_view text)>;

// What load_store found.
struct LoadOutcome {
  // `parse` took the store file's text, or its backup's: the caller's value holds it.
  bool loaded = false;
  // The one notice for the start-up warnings (the file set aside, or kept unread).
  std::optional<std::string> notice;
  // The value came from "<name>.bak" (see StoreLoad::from_backup).
  bool from_backup = false;
};

// The stores' reading contract for a store that reads its own text: `parse` is given the file's
// text, a byte-order mark left out. A missing file is silent (nothing loaded, no notice). A file
// that cannot be read or that `parse` refuses is set aside with one notice (or, when it cannot be
// moved, kept and never written over) and its backup is given to `parse` in its place, so `parse`
// may run twice; a backup there that cannot be read or that `parse` refuses is set aside too
// (set_aside_unreadable_backup), and the notice says so. A folder in the file's place is named a
// folder in the notice. A file read cleanly is copied to "<name>.bak" when that is missing or older.
LoadOutcome load_store(const std::filesystem::path& path, const LoadOptions& options, const ParseText& parse);

// load_store for a store whose text reads into one value: `read` gives the value of a text, or
// the reason it is unreadable. The value is absent when nothing loaded.
template <class T, class Read>
StoreLoad<T> load_store_value(const std::filesystem::path& path, const LoadOptions& options, Read&& read) {
  StoreLoad<T> result;
  auto outcome = load_store(path, options, [&](std::string_view text) -> std::expected<void, std::string> {
    std::expected<T, std::string> value = read(text);
    if (!value) return std::unexpected(std::move(value.error()));
    result.value = std::move(*value);
    return {};
  });
  if (!outcome.loaded) result.value.reset();
  result.notice = std::move(outcome.notice);
  result.from_backup = outcome.from_backup;
  return result;
}

// Reads a store into its record. Never fails: a missing file is silent, an unreadable one is set
// aside, its backup used when it parses, and the user gets one notice. A byte-order mark before
// the text is skipped. A file read cleanly is copied to "<name>.bak" when that is missing or
// older, so that a store written only when edited has a last good copy too.
template <class T>
StoreLoad<T> load_json_store(const std::filesystem::path& path, LoadOptions options = {}) {
  return load_store_value<T>(path, options, [&](std::string_view text) -> std::expected<T, std::string> {
    return json::from_json_text<T>(text, {.reject_duplicate_keys = options.reject_duplicate_keys});
  });
}

// Removes a secret from every copy of a store file that may still hold it in the clear once the
// secret moved to the secret store: the ".bak", the set-aside "<name>.bak-<seconds>" files and a
// leftover ".tmp". A readable copy gets null for `member`; a damaged one has every quoted
// occurrence of the secret replaced by null. Failures are only logged.
void scrub_secret_copies(const std::filesystem::path& path, std::string_view member, std::string_view secret);

// The same contract for stores that map the JSON value themselves.
StoreLoad<Json> load_json_value(const std::filesystem::path& path, LoadOptions options = {});

// The same contract for a store whose file is a list that its store reads element by element,
// passing over the elements it cannot take: the document, with the keys its objects repeat. A
// text that is no array is unreadable ("liste attendue").
StoreLoad<json::Document> load_array_store(const std::filesystem::path& path, LoadOptions options = {});

}  // namespace trovalen::jsonfile
