// The change log beside a big store file ("<name>.log"): a store whose file is large and changes
// every few seconds (viewer boards of 100,000 entries) appends what changed to the log at each
// save instead of rewriting the whole file, reads the log back on top of the file at load, and
// now and then folds it in: a whole save of the file, after which the log starts again.
//
// Each record goes in framed by its length and a checksum, so a record a crash tore at the end of
// the log is dropped at load, never half applied. The log names the file it follows (the file's
// identity: size, time and file number, and a digest of its bytes), and a fold marks the log with
// the digest of the content it is about to write before it writes it: at load, the records a fold
// already put in the file are recognised and left out whatever step the fold was stopped at, and
// a log that follows another content than the file's (the file restored or replaced meanwhile) is
// left out as a whole. A start whose file is the one the log names reads no byte more than the
// file and the log; the digest of the file is worked out only when the file is not that one.
#pragma once

#include "base/files.h"
#include "base/jsonfile.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace trovalen::change_log {

// What names the content of a store file: a digest of its bytes.
using Digest = std::array<std::uint8_t, 16>;
[[nodiscard]] Digest digest_of(std::string_view bytes);

// The log's path beside a store file: its name followed by ".log".
[[nodiscard]] std::filesystem::path log_path(const std::filesystem::path& store_file);
// The records the log beside a store file holds, whether or not they apply (0 without a log).
[[nodiscard]] std::size_t logged_records(const std::filesystem::path& store_file);
// Whether the log beside a store file holds a record, read from its beginning only as far as its
// first one (false without a log).
[[nodiscard]] bool holds_logged_records(const std::filesystem::path& store_file);
// The days of a folder of day files ("<day key>.json") whose logs ("<day key>.json.log") hold
// records, those `loaded` says a store holds already left out: a store reads them before a
// stop's save so that it folds them too (a start reads only the days around today, and a crash
// may leave an older day's log).
[[nodiscard]] std::vector<std::chrono::year_month_day> days_with_logged_records(
    const std::filesystem::path& folder, const std::function<bool(std::string_view key)>& loaded);

// The steps of a fold, in order; a test hook may stop a fold right after one of them, where a
// crash would leave it.
enum class FoldStep {
  marked,         // the log says which content the file is about to get
  file_written,   // the file holds its new content
  log_restarted,  // the log starts again on that content (or is gone)
};

class ChangeLog {
 public:
  explicit ChangeLog(std::filesystem::path store_file);
  ChangeLog(ChangeLog&&) noexcept;
  ChangeLog& operator=(ChangeLog&&) noexcept;
  ~ChangeLog();

  // What reading the log at load gave.
  struct Replay {
    std::vector<std::string> records;  // to apply on the file's content, oldest first
    bool torn = false;                 // a damaged end was cut off
    bool left_out = false;             // the log followed another content: none of it applies
  };

  // Whether a load must hand open() the digest of the bytes it read: when the log does not name
  // `file` as it is now, or when there is no log and `start` would begin one. Reads only the log's
  // first record.
  [[nodiscard]] bool digest_needed(const std::optional<files::FileIdentity>& file, bool start) const;

  // Reads the log at load, for a store whose value came from the store file whose identity was
  // `file` (none when there was no file, or when the value came from another file: its backup),
  // whose bytes had `digest` (given when digest_needed said so). Records the file already holds
  // are left out. The log is then ready to take appends on that content (active() true) when it
  // existed, or when `start` asks a missing one to begin; without a file it is removed. Never
  // fails: an unreadable log applies nothing.
  [[nodiscard]] Replay open(std::optional<files::FileIdentity> file, std::optional<Digest> digest, bool start);

  // Whether appends are possible: the log exists and follows the file's current content.
  [[nodiscard]] bool active() const;
  // The bytes of the records appended since the file's content (what a fold would take in).
  [[nodiscard]] std::uint64_t records_bytes() const;
  // Whether the log holds records, those counted as the file's own included: a stop folds such a
  // log whatever changed, so that the next start (or an older version) finds the whole file.
  [[nodiscard]] bool holds_records() const { return holds_records_; }
  // What was appended so far counts as part of the file's content for records_bytes (records a
  // store adds right after a whole save to complete what the file cannot hold). The log keeps a
  // mark of it, so that a start counts the same (a version that knows no such mark passes it by).
  void count_from_here();

  // Appends the records in one write, handed to the system at once (a program killed after it
  // loses none of them). A failure leaves the log as it was before the call.
  [[nodiscard]] std::expected<void, std::error_code> append(std::span<const std::string> records);

  // The whole save: writes `text` as the store file (save_json_file: atomic, with its ".bak"),
  // then starts the log again on it, or removes it when `keep_log` is false (a file small enough
  // to be rewritten whole). A failure to write the file leaves the log going on as it was.
  [[nodiscard]] std::expected<void, std::error_code> fold(std::string_view text, bool keep_log);
  // The same whole save with the text laid out straight into the file (jsonfile's
  // save_json_file_laid_out: never held whole); the log is kept going when the text has
  // `keep_log_from_bytes` or more. The size of the text written.
  [[nodiscard]] std::expected<std::uint64_t, std::error_code> fold_laid_out(
      const jsonfile::LayOut& lay_out, std::uint64_t keep_log_from_bytes,
      json::Writer::Form form = json::Writer::Form::pretty);

  // Called after each step of every fold: false stops that fold there, as a crash would (the fold
  // then returns success and this object must not be used again). Empty to remove it.
  static void set_fold_hook_for_testing(std::function<bool(FoldStep)> hook);

 private:
  struct Open;
  [[nodiscard]] std::expected<void, std::error_code> restart(const files::FileIdentity& file, const Digest& digest);
  [[nodiscard]] std::expected<void, std::error_code> mark(const Digest& next);
  [[nodiscard]] std::expected<void, std::error_code> after_file_written(const Digest& next, bool keep_log);

  std::filesystem::path store_file_;
  std::filesystem::path log_file_;
  std::unique_ptr<Open> open_;  // the log kept open for appends while active
  std::uint64_t records_bytes_ = 0;
  bool holds_records_ = false;
};

// How a store decides between an append and a whole save at each of its saves.
struct FoldPolicy {
  // Files smaller than this are rewritten whole at each save, without a log.
  std::uint64_t log_above_bytes = 32 * 1024;
  // A fold when the log holds this fraction of the file (as 1 / fold_divisor) and the last fold is
  // at least `fold_every_ms` old, or when the log outgrows the file itself. A fold of a big board
  // writes the whole file (10 MB at 100,000 viewers): a log as big as the file, read at a start
  // in about the time of the file, saves a busy live most of its writing.
  std::uint64_t fold_divisor = 1;
  std::uint64_t fold_every_ms = 3 * 60 * 1000;
};

// Whether the next save of a file is a whole one: forced, the log not going, the file small, or
// the log grown past the policy's bounds. `file_bytes` is the file's size at its last whole save
// (or load), `last_fold_ms` the time of that save.
[[nodiscard]] bool whole_save_due(const FoldPolicy& policy, const ChangeLog& log, std::uint64_t file_bytes,
                                  std::uint64_t last_fold_ms, std::uint64_t now_ms, bool force);

// One store file with its change log and what decides its next save: the file's size and the
// time of its last whole save. The store that owns it takes it out of its data while a save
// writes.
struct LoggedFile {
  explicit LoggedFile(std::filesystem::path file) : log(std::move(file)) {}
  ChangeLog log;
  std::uint64_t file_bytes = 0;
  std::uint64_t last_fold_ms = 0;
  bool whole_next = false;  // a write failed: what it held is in memory only

  // Whether this save writes the file whole.
  [[nodiscard]] bool whole_due(const FoldPolicy& policy, std::uint64_t now_ms, bool force) const {
    return whole_next || whole_save_due(policy, log, file_bytes, last_fold_ms, now_ms, force);
  }
  // The whole save (the log kept going when the text is big enough for one), or an append; a
  // failure makes the next save a whole one.
  [[nodiscard]] std::expected<void, std::error_code> write_whole(std::string_view text, const FoldPolicy& policy,
                                                                 std::uint64_t now_ms);
  [[nodiscard]] std::expected<void, std::error_code> write_whole_laid_out(
      const jsonfile::LayOut& lay_out, const FoldPolicy& policy, std::uint64_t now_ms,
      json::Writer::Form form = json::Writer::Form::pretty);
  [[nodiscard]] std::expected<void, std::error_code> write_records(std::span<const std::string> records);
};

// A store file read at load with its log's records applied on top.
template <class T>
struct LoggedRead {
  T value{};
  std::optional<std::string> notice;
  bool from_backup = false;
  LoggedFile file;
  bool replayed = false;  // records from the log were applied
};

namespace detail {
void warn_unread_record(const std::filesystem::path& path, std::string_view error);
}

// Reads a store file through the store-file contract (jsonfile), then its change log: `parse`
// turns a text into the value, `apply(value, record)` applies one record (an error stops the
// replay there). A big file's log begins at once, so that its first save appends. Never fails.
// `start_log` false leaves a big file without a log until its next whole save (a file that is
// seldom written).
template <class T, class Parse, class Apply>
LoggedRead<T> read_logged(const std::filesystem::path& path, jsonfile::LoadOptions options, Parse&& parse,
                          Apply&& apply, const FoldPolicy& policy, std::uint64_t now_ms, bool start_log = true) {
  LoggedRead<T> result{{}, {}, false, LoggedFile(path), false};
  const std::optional<files::FileIdentity> identity = files::file_identity(path);
  // The digest of the bytes is worked out only when the log does not settle which file it follows.
  const bool digest_needed = result.file.log.digest_needed(identity, start_log);
  std::optional<Digest> digest;
  bool big = false;
  bool first_text = true;
  const auto outcome =
      jsonfile::load_store(path, options, [&](std::string_view text) -> std::expected<void, std::string> {
        // A second text is the backup's: not the file the log may follow.
        const bool backup = !std::exchange(first_text, false);
        auto value = parse(text);
        if (!value) return std::unexpected(std::move(value.error()));
        result.value = std::move(*value);
        result.file.file_bytes = text.size();
        big = text.size() >= policy.log_above_bytes;
        digest.reset();
        if (digest_needed || backup) digest = digest_of(text);
        return {};
      });
  if (!outcome.loaded) {
    result.value = T{};
    result.file.file_bytes = 0;
  }
  result.notice = outcome.notice;
  result.from_backup = outcome.from_backup;
  const std::optional<files::FileIdentity> followed =
      outcome.loaded && !outcome.from_backup ? identity : std::optional<files::FileIdentity>();
  const ChangeLog::Replay replay = result.file.log.open(followed, digest, start_log && outcome.loaded && big);
  for (const std::string& record : replay.records) {
    if (auto applied = apply(result.value, record); !applied) {
      detail::warn_unread_record(path, applied.error());
      break;
    }
    result.replayed = true;
  }
  result.file.last_fold_ms = now_ms;
  // What was replayed and could not be kept in a log is written whole at the next save.
  result.file.whole_next = result.replayed && !result.file.log.active();
  return result;
}

}  // namespace trovalen::change_log
