// The records of the gift catalogue: where a gift's data came from, a gift as a source reports
// it, one entry of the catalogue, and the update notice sent to the pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace trovalen::gifts {

// How far an entry's data can be trusted, in increasing order.
enum class GiftSource : std::uint8_t {
  fallback = 0,  // the built-in list, or a cached gift the platform never confirmed
  cache = 1,     // a confirmed gift read back from gifts.json
  zeza = 2,      // the platform's list or a live gift during this run
};

// "fallback", "cache" or "zeza".
[[nodiscard]] std::string_view gift_source_name(GiftSource source) noexcept;

// One gift as a source reports it; the input of every merge.
struct SeenGift {
  std::string name;
  std::optional<std::string> image_url;
  std::uint64_t id = 0;
  std::uint64_t effect_id = 0;  // 0 = none
  std::uint32_t diamonds = 0;   // 0 = not given
  bool streakable = false;
  bool audio = false;
  friend bool operator==(const SeenGift&, const SeenGift&) = default;
};

// One gift of the catalogue.
struct GiftEntry {
  std::string name;                      // cleaned: no control characters, trimmed, at most 64 characters
  std::optional<std::string> image_url;  // only addresses the download check accepts
  std::uint64_t id = 0;
  std::uint64_t effect_id = 0;
  std::uint32_t diamonds = 0;
  bool streakable = false;
  bool audio = false;                     // once true, stays true
  std::optional<std::string> image;       // the picture as a data URL
  std::optional<std::string> image_file;  // its file in the images folder
  std::uint64_t image_bytes = 0;
  std::int64_t last_seen = 0;  // Unix seconds the platform last reported it, 0 = never
  GiftSource source = GiftSource::fallback;
  friend bool operator==(const GiftEntry&, const GiftEntry&) = default;
};

// The catalogue's gifts by id.
using GiftEntries = std::unordered_map<std::uint64_t, GiftEntry>;

// Why the pages are told about a change.
enum class GiftReason { refresh, zeza };

// "refresh" or "zeza".
[[nodiscard]] std::string_view gift_reason_name(GiftReason reason) noexcept;

// What the `gifts_updated` event carries.
struct GiftsUpdated {
  std::string message;
  std::uint64_t count = 0;      // entries in the catalogue when sent
  std::uint64_t new_gifts = 0;  // ids of a fetched list new to the catalogue
  GiftReason reason = GiftReason::refresh;
  bool ok = true;
  bool partial = false;  // an intermediate notice of an image pass
  friend bool operator==(const GiftsUpdated&, const GiftsUpdated&) = default;
};

}  // namespace trovalen::gifts
