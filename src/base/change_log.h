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

#include <array>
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
#include <vector>

namespace trovalen::change_log {

// What names the content of a store file: a digest of its bytes.
using Digest = std::array<std::uint8_t, 16>;
[[nodiscard]] Digest digest_of(std::string_view bytes);

// The log's path beside a store file: its name followed by ".log".
[[nodiscard]] std::filesystem::path log_path(const std::filesystem::path& store_file);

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

  // Appends the records in one write, handed to the system at once (a program killed after it
  // loses none of them). A failure leaves the log as it was before the call.
  [[nodiscard]] std::expected<void, std::error_code> append(std::span<const std::string> records);

  // The whole save: writes `text` as the store file (save_json_file: atomic, with its ".bak"),
  // then starts the log again on it, or removes it when `keep_log` is false (a file small enough
  // to be rewritten whole). A failure to write the file leaves the log going on as it was.
  [[nodiscard]] std::expected<void, std::error_code> fold(std::string_view text, bool keep_log);

  // Called after each step of every fold: false stops that fold there, as a crash would (the fold
  // then returns success and this object must not be used again). Empty to remove it.
  static void set_fold_hook_for_testing(std::function<bool(FoldStep)> hook);

 private:
  struct Open;
  [[nodiscard]] std::expected<void, std::error_code> restart(const files::FileIdentity& file, const Digest& digest);

  std::filesystem::path store_file_;
  std::filesystem::path log_file_;
  std::unique_ptr<Open> open_;  // the log kept open for appends while active
  std::uint64_t records_bytes_ = 0;
};

// How a store decides between an append and a whole save at each of its saves.
struct FoldPolicy {
  // Files smaller than this are rewritten whole at each save, without a log.
  std::uint64_t log_above_bytes = 32 * 1024;
  // A fold when the log holds this fraction of the file (as 1 / fold_divisor) and the last fold is
  // at least `fold_every_ms` old, or when the log outgrows the file itself.
  std::uint64_t fold_divisor = 4;
  std::uint64_t fold_every_ms = 3 * 60 * 1000;
};

// Whether the next save of a file is a whole one: forced, the log not going, the file small, or
// the log grown past the policy's bounds. `file_bytes` is the file's size at its last whole save
// (or load), `last_fold_ms` the time of that save.
[[nodiscard]] bool whole_save_due(const FoldPolicy& policy, const ChangeLog& log, std::uint64_t file_bytes,
                                  std::uint64_t last_fold_ms, std::uint64_t now_ms, bool force);

}  // namespace trovalen::change_log
