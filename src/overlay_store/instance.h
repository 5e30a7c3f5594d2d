// One overlay instance: its record in memory, its stored form (the elements of overlays.json and
// the instances the pages send and receive), how a new one is made and how one is made valid.
#pragma once

#include "overlay_store/kinds.h"
#include "overlay_store/settings.h"
#include "overlay_store/style.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

inline constexpr std::size_t kMaxInstances = 100;
inline constexpr std::size_t kNameLimitChars = 60;
inline constexpr std::uint8_t kDesignVersion = 2;
inline constexpr std::uint8_t kMaxDesign = 78;

struct OverlayInstance {
  std::string id;
  std::string name;
  std::uint8_t design = 1;
  OverlayStyle style;
  OverlaySettings settings = default_overlay_settings(OverlayKind::alerts);
  std::uint64_t created_ms = 0;

  [[nodiscard]] OverlayKind kind() const { return settings.kind(); }
  friend bool operator==(const OverlayInstance&, const OverlayInstance&) = default;
};

// The stored form of an instance as read, before its settings are read for its kind.
struct InstanceRepr {
  std::string id;
  OverlayKind kind = OverlayKind::alerts;
  std::string name;
  std::uint8_t design = 1;
  Json style;
  Json settings;
  std::uint64_t created_ms = 0;
  std::uint8_t dv = 0;  // the design numbering; below 2 the old one
};
BOOST_DESCRIBE_STRUCT(InstanceRepr, (), (id, kind, name, design, style, settings, created_ms, dv))
json::RecordForm json_record_form(json::MapTag, const InstanceRepr*);

// Reads an object of the eight keys (id and kind required; a key given twice is an error) or an
// array of their values in order (2 to 8 values). `tag` carries the place in a document.
[[nodiscard]] std::expected<InstanceRepr, json::MapError> parse_instance_repr(const Json& value, json::MapTag tag = {});

// The instance of a stored form: its settings read for its kind, an old design number renumbered.
[[nodiscard]] std::expected<OverlayInstance, std::string> instance_from_repr(InstanceRepr repr);

// A design number of the old numbering (design version below 2) in the current one.
[[nodiscard]] std::uint8_t current_design(std::uint8_t design, std::uint8_t design_version);

// The instance's stored and exchanged form: id, kind, name, design, style, settings (keys in
// ascending byte order), created_ms and dv (always 2).
[[nodiscard]] Json write_overlay_instance(const OverlayInstance& instance);

// A list of instances in its exchanged form.
[[nodiscard]] Json write_overlay_instances(const std::vector<OverlayInstance>& instances);

// 12 lower-case hexadecimal digits, random.
[[nodiscard]] std::string new_overlay_id();

// Whether a stored id may key the stores (per-overlay states, saved styles): 1 to 40 bytes of
// a-z, 0-9 and "-".
[[nodiscard]] bool valid_stored_id(std::string_view id);

// The proposed name cleaned and cut to 60 characters, or the kind's default name when that
// leaves nothing.
[[nodiscard]] std::string overlay_instance_name(std::string_view proposed, OverlayKind kind);

// A new instance of the kind: a fresh id, the cleaned name, design 1, no look, the kind's default
// settings, created at `now_ms`.
[[nodiscard]] OverlayInstance new_overlay_instance(OverlayKind kind, std::string_view name, std::uint64_t now_ms);

// The instance made valid: name cleaned, settings brought into range, design 1 to 78 (else 1).
[[nodiscard]] OverlayInstance normalize_overlay_instance(OverlayInstance instance);

// The three leaderboards a new user starts with (ids "gifteur", "combo", "tapoteurs").
[[nodiscard]] std::vector<OverlayInstance> default_board_overlays(std::uint64_t now_ms);

// The settings of the three default boards before their title and metric: a list of five rows of
// the current live.
[[nodiscard]] LeaderboardSettings default_board_settings(LeaderboardMetric metric);

// What the migration of one stored element did.
enum class Migration { unchanged, changed, drop };

// Brings one stored element of an older version up to date, in place.
[[nodiscard]] Migration migrate_overlay_value(Json& value);

}  // namespace trovalen::overlay_store
