// The overlay link code: the random secret that every overlay address carries after "/k/". It
// lives in "overlay-key.json", is read once per process, and never reaches the log (only its
// 6-digit fingerprint does).
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay {

// 40 characters, each 0-9 or a-f.
[[nodiscard]] bool is_link_code(std::string_view text) noexcept;

// A fresh code from 20 bytes of the system's random source.
[[nodiscard]] std::string new_link_code();

// The first three bytes of the code's SHA-256 digest as 6 lowercase hexadecimal digits.
[[nodiscard]] std::string link_code_fingerprint(std::string_view code);

// Writes "overlay-key.json" ({"key": code}, two-space indent, with "revoked_record": true when the
// record of replaced codes is beside it), readable and writable by the user only (its backup too);
// the error text with its causes.
[[nodiscard]] std::expected<void, std::string> save_link_code(const std::filesystem::path& path, std::string_view code);

// What the data folder held when the start began, before any setup wrote in it.
enum class FolderAtStart {
  new_folder,  // none of the program's stores: a first install
  in_use,      // the program's stores: a folder an earlier start used, or one copied back by hand
};

// What a renewal that put its new code in force has to tell the streamer.
struct Renewed {
  // Set when a file the start reads still holds the replaced code: which file, and what to do.
  std::optional<std::string> warning;
};

// The code in force, shared by the gate (one read per request), the status view, the diagnostics
// and the commands. Thread-safe.
class LinkCode {
 public:
  // Records the data folder: "overlay-link.json" once (a later call keeps the first), the key
  // file path (replacing any earlier one), and forgets the current code so the next read loads it.
  void set_paths(const std::filesystem::path& data_folder);

  // The code in force, never empty: read from the file (or created and saved) on first use. A file
  // read cleanly beside a backup that holds another code makes the backup hold the code in force.
  [[nodiscard]] std::string load();

  // The start's first read of the code, as load() makes it, and what the start-up warnings say of
  // it: the reader's notice when the file could not be read, held a code a renewal replaced, or was
  // missing beside its backup (whose code is then taken back, unless that backup resists every
  // change: a renewal may have left a replaced code there unnoted), what a record of replaced codes
  // that could not be read means for the links, and, when the code in force is not the one a file
  // there held (neither the file nor its backup giving a code it can take, or, the record lost, the
  // file and its backup holding different codes) or the folder held the program's stores before
  // (`folder`: a folder copied back from a backup, which never holds the key files), that every
  // overlay link changed and must be copied again. Nothing for a first start (a new folder), a file
  // read cleanly, or a code already read. Every notice speaks of the overlay links. The key files
  // and the record found readable by others are made the user's alone; those another account owns
  // are set aside and never taken. A record lost (damaged, replaced by a folder, or deleted with its
  // backup, which the key file's backup then tells) is said once: the start writes the list it is
  // left with.
  [[nodiscard]] std::optional<std::string> load_for_start(FolderAtStart folder = FolderAtStart::new_folder);

  // Replaces the code by a new one, saved first when a key file is set; the replaced code's digest
  // is then kept in "overlay-key-revoked.json", so that no start takes it back from any file, and
  // the backup holds the new code too. On a failed save the old code stays in force and the error
  // says so. A backup that can be neither replaced nor removed leaves the renewal in force and is
  // named in the warning.
  [[nodiscard]] std::expected<Renewed, std::string> renew();

  // Whether `presented` equals the code in force, comparing every byte of equal-length texts.
  [[nodiscard]] bool matches(std::string_view presented);

  // `text` with every occurrence of the code replaced by "…".
  [[nodiscard]] std::string redact(std::string_view text);

  // The preference file of the local link names, once recorded.
  [[nodiscard]] std::optional<std::filesystem::path> link_pref_path() const;

  // Whether `code` is one that no start takes back, as the record of replaced codes gave them at the
  // first read (loaded first) and the renewals added since.
  [[nodiscard]] bool replaced_for_testing(std::string_view code);

 private:
  std::string load(std::optional<std::string>* start_notice, FolderAtStart folder);
  // Adds the code's digest to the codes that no start takes back, saved at once in the record and
  // its backup; the cause when neither could be written.
  std::expected<void, std::string> revoke(const std::filesystem::path& key_path, std::string_view code);
  // A backup that still holds a replaced code, nothing having replaced or removed it.
  struct StaleBackup {
    std::optional<std::string> unrecorded;  // why its code could not be noted as replaced, if it could not
  };
  // Makes the backup of the key file hold `code`, the code in force, when it holds another (a
  // replaced one, noted as such first); what is left there when it resists. `held`: the code the
  // backup held when the start began, read before anything could write it; none: read now.
  std::optional<StaleBackup> bring_backup_up_to(const std::filesystem::path& key_path, std::string_view code,
                                                std::optional<std::string> held = std::nullopt);

  mutable std::shared_mutex path_mutex_;
  std::optional<std::filesystem::path> key_path_;
  std::optional<std::filesystem::path> link_pref_path_;
  mutable std::shared_mutex code_mutex_;
  std::optional<std::string> code_;
  std::mutex renew_mutex_;
  // The digests of the codes renewals replaced, as read at the first load and added to since.
  std::mutex revoked_mutex_;
  std::vector<std::string> revoked_;
};

// Whether the data folder, as found at start-up before the code's first use, comes from a version
// before link codes: it holds what only a streamer's own use writes (the settings, the scenes or
// the overlays) but no key file, nor the record of replaced codes. A fresh install holds neither;
// a later start finds the key file.
[[nodiscard]] bool data_folder_predates_link_code(const std::filesystem::path& data_folder);

// Whether two texts are equal, in a time that does not depend on where they differ (only a
// length difference ends the comparison early).
[[nodiscard]] bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace trovalen::overlay
