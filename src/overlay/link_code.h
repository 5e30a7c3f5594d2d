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

namespace trovalen::overlay {

// 40 characters, each 0-9 or a-f.
[[nodiscard]] bool is_link_code(std::string_view text) noexcept;

// A fresh code from 20 bytes of the system's random source.
[[nodiscard]] std::string new_link_code();

// The first three bytes of the code's SHA-256 digest as 6 lowercase hexadecimal digits.
[[nodiscard]] std::string link_code_fingerprint(std::string_view code);

// Writes "overlay-key.json" ({"key": code}, two-space indent); the error text with its causes.
[[nodiscard]] std::expected<void, std::string> save_link_code(const std::filesystem::path& path, std::string_view code);

struct LinkCodeFile {
  std::string key;                    // empty when neither the file nor its backup gave a valid code
  std::optional<std::string> notice;  // for the user, when the file was unreadable, or missing beside a backup
  bool from_backup = false;           // the key came from the ".bak": the file was set aside, or missing
  bool found = false;                 // something was there: the file or its backup, damaged or not, or a folder
};
// Reads the key file under the store-file contract; a text without a valid code counts as a
// damaged one (set aside, its backup taken back). A missing file beside a backup gives the
// backup's code, with a notice; a backup that gives none is set aside.
[[nodiscard]] LinkCodeFile read_link_code_file(const std::filesystem::path& path);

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
  // it: the reader's notice when the file could not be read or was missing beside its backup (whose
  // code is then taken back), and, when the code in force is not the one a file there held (neither
  // the file nor its backup giving a valid code), that every overlay link changed and must be
  // copied again. Nothing for a first start (neither file), a file read cleanly, or a code already
  // read.
  [[nodiscard]] std::optional<std::string> load_for_start();

  // Replaces the code by a new one, saved first when a key file is set, its backup then holding the
  // new code too (the old one is never taken back); on a failed save the old code stays and the
  // error's top message is returned.
  [[nodiscard]] std::expected<void, std::string> renew();

  // Whether `presented` equals the code in force, comparing every byte of equal-length texts.
  [[nodiscard]] bool matches(std::string_view presented);

  // `text` with every occurrence of the code replaced by "…".
  [[nodiscard]] std::string redact(std::string_view text);

  // The preference file of the local link names, once recorded.
  [[nodiscard]] std::optional<std::filesystem::path> link_pref_path() const;

 private:
  std::string load(std::optional<std::string>* start_notice);

  mutable std::shared_mutex path_mutex_;
  std::optional<std::filesystem::path> key_path_;
  std::optional<std::filesystem::path> link_pref_path_;
  mutable std::shared_mutex code_mutex_;
  std::optional<std::string> code_;
  std::mutex renew_mutex_;
};

// Whether the data folder, as found at start-up before the code's first use, comes from a version
// before link codes: it holds what only a streamer's own use writes (the settings, the scenes or
// the overlays) but no key file. A fresh install holds neither; a later start finds the key file.
[[nodiscard]] bool data_folder_predates_link_code(const std::filesystem::path& data_folder);

// Whether two texts are equal, in a time that does not depend on where they differ (only a
// length difference ends the comparison early).
[[nodiscard]] bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace trovalen::overlay
