// Makes sure that the voice folder holds, byte for byte, what the manifest lists before the
// engines use it: each file checked by its size and SHA-256 (or by the stamp `.verified.json`,
// which records the size and modification time of what was verified, so that a start-up need not
// hash half a gigabyte again), damaged entries removed, good files taken over from the old
// installation folder, and everything the manifest does not list removed. Blocking: runs on the
// pool for blocking work.
#pragma once

#include "base/files.h"
#include "voice_packs/manifest.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::voice_packs {

inline constexpr std::string_view kStampName = ".verified.json";
inline constexpr std::string_view kStampTemporaryName = ".verified.json.tmp";

struct VerifyOutcome {
  std::vector<std::uint8_t> ok;  // one per manifest entry: 1 when in place and verified
  std::uint64_t moved = 0;       // files taken over from the old installation folder
};

// Verifies `voices_dir` against the manifest (creating the folder), takes good files over from
// `old_voices_dir`, removes what the manifest does not list, empties the old folder of what it no
// longer needs, and writes the stamp. Never fails: problems are logged.
[[nodiscard]] VerifyOutcome verify_voice_packs(const std::filesystem::path& voices_dir,
                                               const std::optional<std::filesystem::path>& old_voices_dir,
                                               const VoiceManifest& manifest);

// Records the size and modification time of every verified file in the stamp (through a
// temporary file renamed over it); a failure is logged.
void write_stamp(const std::filesystem::path& voices_dir, const VoiceManifest& manifest,
                 std::span<const std::uint8_t> ok);

// The recorded size and modification time (nanoseconds since 1970) of one verified file.
struct StampEntry {
  std::uint64_t size = 0;
  std::uint64_t modified_ns = 0;
  friend bool operator==(const StampEntry&, const StampEntry&) = default;
};
struct Stamp {
  std::uint32_t version = 0;
  std::map<std::string, StampEntry, std::less<>> files;
};

// The stamp's text: compact JSON {"version":1,"files":{"<path>":[<size>,<time>],...}}.
[[nodiscard]] std::string stamp_text(const Stamp& stamp);
// The stamp a text holds, or none when it is not a usable stamp (a missing or repeated member, a
// value of the wrong type or range, anything after it). Members may also come as an array.
[[nodiscard]] std::optional<Stamp> read_stamp(std::string_view text);

// The lower-case hexadecimal SHA-256 of a file.
[[nodiscard]] std::expected<std::string, files::FileError> file_sha256_hex(const std::filesystem::path& path);
// Whether the file's SHA-256 is `expected`; false when it differs or the file cannot be read.
[[nodiscard]] bool file_matches_digest(const std::filesystem::path& path, const Sha256& expected);

// The file being downloaded or copied beside `path`: the same name with ".part" appended.
[[nodiscard]] std::filesystem::path part_path(const std::filesystem::path& path);

// Every file (or link, never followed) under `dir`, depth first, as (path relative to `root` with
// "/" between components, full path); folders that cannot be listed add nothing.
[[nodiscard]] std::vector<std::pair<std::string, std::filesystem::path>> list_relative_files(
    const std::filesystem::path& dir, const std::filesystem::path& root);

// Removes every empty folder under `dir`, and `dir` itself when `remove_self` and it is empty
// then; every failure ignored.
void prune_empty_dirs(const std::filesystem::path& dir, bool remove_self);

}  // namespace trovalen::voice_packs
