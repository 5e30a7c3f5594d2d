// The sound library: the sound files in "overlay-sounds" under random library names, their
// display names in "library.json", and their playing times read once per run.
#pragma once

#include "audio/library_names.h"
#include "base/locked.h"
#include "presets/records.h"

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trovalen::audio {

// Largest library sound: 2 MiB.
inline constexpr std::uint64_t kMaxSoundBytes = 2'097'152;
inline constexpr std::string_view kSoundFolderName = "overlay-sounds";
inline constexpr std::string_view kTooLargeSound = "Fichier son trop volumineux (2 Mo maximum).";
inline constexpr std::string_view kCannotSaveSounds = "Impossible d'enregistrer la bibliothèque de sons : ";

// One sound as the interface sees it.
struct SoundItem {
  std::string file;
  std::string name;
  std::optional<std::uint64_t> duration_ms;
  std::uint64_t size = 0;
  friend bool operator==(const SoundItem&, const SoundItem&) = default;
};
BOOST_DESCRIBE_STRUCT(SoundItem, (), (file, name, duration_ms, size))

// A library sound on disk.
struct ResolvedSound {
  std::filesystem::path path;
  SoundFormat format = SoundFormat::mp3;
  std::string_view mime_type;
};

using SoundNames = std::map<std::string, std::string>;  // library name → display name

class SoundLibrary {
 public:
  SoundLibrary(std::filesystem::path folder, SoundNames names);

  const std::filesystem::path& folder() const { return folder_; }
  SoundNames names() const { return names_.snapshot(); }

  // The path of a library sound that exists as a regular file (not a link, not a folder).
  [[nodiscard]] std::optional<ResolvedSound> resolve(std::string_view name) const;
  // The cache alone: nothing when the name was never measured, else what was found.
  [[nodiscard]] std::optional<std::optional<std::uint64_t>> cached_duration(std::string_view name) const;
  // The playing time, measured once (an unreadable file is not cached and measured again later).
  [[nodiscard]] std::optional<std::uint64_t> duration(std::string_view name);
  [[nodiscard]] std::optional<SoundItem> entry(std::string_view name);
  // Every library sound of the folder, by lower-cased display name, then by file name.
  [[nodiscard]] std::vector<SoundItem> list();

  // Checks and writes a new sound; the index is saved (a failed save is only logged).
  [[nodiscard]] std::expected<SoundItem, std::string> import(std::string_view bytes, SoundFormat declared,
                                                             std::string_view title);
  // Sets a display name and saves the index; the index stays as it was when the save fails.
  [[nodiscard]] std::expected<void, std::string> rename(const std::string& name, const std::string& display);
  // After the file was removed: forgets its duration and display name and saves the index (a
  // failed save is only logged).
  void forget(const std::string& name);

 private:
  std::filesystem::path folder_;
  Locked<SoundNames> names_;
  Locked<std::unordered_map<std::string, std::optional<std::uint64_t>>> durations_;
};

// Reads `library.json` of the folder: missing, unreadable or invalid gives an empty index.
[[nodiscard]] SoundNames load_sound_names(const std::filesystem::path& folder);

// The index at start-up, read as every store is: a missing file gives an empty index; an
// unreadable one (a read error, not JSON, or an entry that does not read) is set aside as
// "library.json.bak-<seconds>" and its backup taken back when it reads, then written back at once.
struct SoundLibraryLoad {
  SoundNames names;
  std::optional<std::string> notice;  // for the start-up warnings
};
[[nodiscard]] SoundLibraryLoad load_sound_library(const std::filesystem::path& folder);
// Writes the index to "library.json" in the folder; the write error's text otherwise.
[[nodiscard]] std::expected<void, std::string> save_sound_library(const std::filesystem::path& folder,
                                                                  const SoundNames& names);
// Reads a sound file of at most 2 MiB (one byte more is read to tell a larger file).
[[nodiscard]] std::expected<std::string, std::string> read_library_sound(const std::filesystem::path& path);

// At most `limit` bytes of a stream (the whole of a shorter one); the system's text on a read error.
[[nodiscard]] std::expected<std::string, std::string> read_at_most(std::istream& in, std::size_t limit);

// Whether a rule's sound may be played; the French text of the first failure.
using presets::check_rule_sound;

}  // namespace trovalen::audio
