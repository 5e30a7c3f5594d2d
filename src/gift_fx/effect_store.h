// The installed effects: the folder "gift-fx" of the data folder is the store, one "<id>.mp4"
// video and its "<id>.json" record per effect, read afresh at every question. Links are never
// followed: an entry that is a link is no installed effect.
#pragma once

#include "gift_fx/archive.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace trovalen::gift_fx {

// An installed effect's record, as read back (its layout has an empty video name).
struct StoredFx {
  VapConfig config;
  std::uint64_t video_bytes = 0;  // the size of "<id>.mp4" measured on disk
  std::optional<std::string> zip_md5;
  friend bool operator==(const StoredFx&, const StoredFx&) = default;
};

// What the cache holds: the listed effects and the size of the videos whose record is good.
struct CacheInfo {
  std::size_t count = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const CacheInfo&, const CacheInfo&) = default;
};

// The record of an installed effect, or nothing when it is not installed (no video, no record,
// a record that does not read or does not match the video's size).
[[nodiscard]] std::optional<StoredFx> gift_animation_asset(const std::filesystem::path& folder, std::uint64_t id);

// The record's text read as a record; nothing when it does not read.
[[nodiscard]] std::optional<StoredFx> parse_stored_fx(std::string_view text);

// The ids whose "<digits>.mp4" is a regular file of the folder, ascending.
[[nodiscard]] std::vector<std::uint64_t> list_installed_effects(const std::filesystem::path& folder);

// What the cache holds now.
[[nodiscard]] CacheInfo effect_cache_info(const std::filesystem::path& folder);

// Removes the record, then the video: the result of removing the video.
std::error_code remove_installed_effect(const std::filesystem::path& folder, std::uint64_t id);

// Removes every listed effect; what was there before.
CacheInfo clear_effect_cache(const std::filesystem::path& folder);

// Moves the record's time forward to `now` when it is more than a day old (the effect's last use).
void mark_effect_used(const std::filesystem::path& folder, std::uint64_t id,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Deletes the leftover "*.tmp" regular files of the folder (an interrupted write).
void remove_leftover_temporaries(const std::filesystem::path& folder);

}  // namespace trovalen::gift_fx
