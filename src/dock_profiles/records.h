// The dock profiles' records: a profile's look, layout and panels, the profile itself and the
// profiles file "dock-profiles.json", with their JSON forms. Each record reads from an object or
// from an array of its values in declared order, starting from its default (a missing key keeps
// its default); it is always written as an object of every member in declared order. Keys keep
// the letter case the dock page reads ("bgAngle", "splitPx"). Values are read as they stand:
// bounds and allowed words are applied by normalize_dock_profile.
#pragma once

#include "base/json_mapping.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::dock_profiles {

using json::Json;

// Colours and sizes of the dock page.
struct Look {
  std::string accent = "#e5b94d";
  std::string accent2 = "#f1cc69";
  std::string text = "#f1f1f1";
  std::string border = "#34302a";
  std::string nick;  // empty: each viewer's own colour
  std::string value = "#f1cc69";
  std::string counter = "#ffffff";
  std::string bg = "uni";  // "uni" or "degrade"
  std::string bg1 = "#0b0c0e";
  std::string bg2 = "#191b1e";
  std::uint16_t bgAngle = 180;  // degrees, as a CSS linear gradient
  std::uint8_t bgAlpha = 100;   // per cent
  std::uint8_t panelAlpha = 100;
  std::uint8_t radius = 8;  // pixels
  std::uint8_t borderW = 1;
  std::uint8_t gap = 6;
  double font = 13.0;  // pixels
  friend bool operator==(const Look&, const Look&) = default;
};
BOOST_DESCRIBE_STRUCT(Look, (),
                      (accent, accent2, text, border, nick, value, counter, bg, bg1, bg2, bgAngle, bgAlpha, panelAlpha,
                       radius, borderW, gap, font))

// Which zones the page shows, in which order, and how the gifts and the chat share the height.
struct Layout {
  bool stats = true;
  bool board = false;
  bool gifts = true;
  bool chat = true;
  bool events = true;
  bool fx = true;
  std::vector<std::string> order = {"stats", "board", "gifts", "chat"};
  double split = 0.45;  // the gifts' share of the height
  std::uint8_t splitPx = 8;
  friend bool operator==(const Layout&, const Layout&) = default;
};
BOOST_DESCRIBE_STRUCT(Layout, (), (stats, board, gifts, chat, events, fx, order, split, splitPx))

// How chat rows are drawn and which activity rows join them.
struct Chat {
  double text = 13.0;
  std::uint8_t avatar = 24;
  bool avatars = true;
  std::string nick;  // empty: automatic
  std::string msg;   // empty: the look's text colour
  std::uint8_t gap = 4;
  bool time = false;
  bool follow = true;
  bool likes = true;
  bool share = true;
  bool joins = false;
  bool newestTop = false;
  bool autoscroll = true;
  friend bool operator==(const Chat&, const Chat&) = default;
};
BOOST_DESCRIBE_STRUCT(Chat, (),
                      (text, avatar, avatars, nick, msg, gap, time, follow, likes, share, joins, newestTop, autoscroll))

// How gift rows are drawn, and from which value a gift is a big one.
struct Gifts {
  std::uint8_t img = 34;
  double nick = 13.0;  // a font size here
  std::uint8_t combo = 18;
  bool diamonds = true;
  bool name = true;
  std::uint8_t rowGap = 5;
  bool big = true;
  std::uint32_t bigAt = 1000;
  bool newestTop = true;
  std::string density = "normal";  // "serre", "normal" or "aere"
  friend bool operator==(const Gifts&, const Gifts&) = default;
};
BOOST_DESCRIBE_STRUCT(Gifts, (), (img, nick, combo, diamonds, name, rowGap, big, bigAt, newestTop, density))

// The top donors panel.
struct Board {
  std::uint8_t top = 3;
  std::uint8_t avatar = 22;
  bool values = true;
  std::string mode = "compact";  // "compact" or "detail"
  friend bool operator==(const Board&, const Board&) = default;
};
BOOST_DESCRIBE_STRUCT(Board, (), (top, avatar, values, mode))

// One figure of the statistics panel; both keys are required.
struct StatItem {
  std::string id;
  bool on = false;
  friend bool operator==(const StatItem&, const StatItem&) = default;
};
BOOST_DESCRIBE_STRUCT(StatItem, (), (id, on))

// The figures in display order: the first six shown, the last two hidden.
[[nodiscard]] std::vector<StatItem> default_stat_items();

// The statistics panel.
struct Stats {
  std::vector<StatItem> items = default_stat_items();
  std::string view = "tuiles";  // "tuiles", "ligne" or "tableau"
  double earnRate = 0.005;      // dollars per diamond
  friend bool operator==(const Stats&, const Stats&) = default;
};
BOOST_DESCRIBE_STRUCT(Stats, (), (items, view, earnRate))

// The gift animation panel.
struct Fx {
  bool on = true;
  std::uint32_t min = 99;  // diamonds of one gift
  std::uint8_t size = 100;
  std::string position = "chat";  // "chat", "cadeaux" or "dock"
  std::uint8_t reserve = 0;
  std::uint8_t volume = 60;
  bool sound = false;
  std::string caption = "complet";  // "complet" or "court"
  bool banner = true;
  friend bool operator==(const Fx&, const Fx&) = default;
};
BOOST_DESCRIBE_STRUCT(Fx, (), (on, min, size, position, reserve, volume, sound, caption, banner))

// One saved look and layout of the dock page. The default is the one starting point of every
// reading, whatever the design.
struct DockProfile {
  std::string id;  // "p-" and 8 lowercase hexadecimal digits once stored
  std::string name = "Trovalen Modern";
  std::string design = "modern";
  Look look;
  Layout layout;
  Gifts gifts;
  Chat chat;
  Stats stats;
  Board board;
  Fx fx;
  friend bool operator==(const DockProfile&, const DockProfile&) = default;
};
BOOST_DESCRIBE_STRUCT(DockProfile, (), (id, name, design, look, layout, gifts, chat, stats, board, fx))

json::RecordForm json_record_form(json::MapTag, const Look*);
json::RecordForm json_record_form(json::MapTag, const Layout*);
json::RecordForm json_record_form(json::MapTag, const Chat*);
json::RecordForm json_record_form(json::MapTag, const Gifts*);
json::RecordForm json_record_form(json::MapTag, const Board*);
json::RecordForm json_record_form(json::MapTag, const StatItem*);
json::RecordForm json_record_form(json::MapTag, const Stats*);
json::RecordForm json_record_form(json::MapTag, const Fx*);
json::RecordForm json_record_form(json::MapTag, const DockProfile*);

// The content of "dock-profiles.json".
struct ProfilesFile {
  std::uint32_t version = 0;
  std::uint64_t rev = 0;                // raised by the changes that may alter what dock pages show
  std::optional<std::string> obs;       // the profile of the broadcasting software's docks
  std::optional<std::string> floating;  // key "float": the floating dock's profile; none: as `obs`
  std::vector<DockProfile> profiles;
  friend bool operator==(const ProfilesFile&, const ProfilesFile&) = default;
};

Json to_json_value(json::MapTag, const ProfilesFile& file);
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& json, ProfilesFile& out);

// Reads the text of "dock-profiles.json": one JSON value, a key repeated in any object refused;
// the error is the reader's own text (never shown to the user).
[[nodiscard]] std::expected<ProfilesFile, std::string> read_profiles_file(std::string_view text);

// Reads a profile given as a parsed value (a command's argument, an imported file).
[[nodiscard]] std::expected<DockProfile, std::string> read_dock_profile(const Json& value);

// The written forms: pretty for the file and exports, compact for answers and dock pages.
[[nodiscard]] std::string profiles_file_pretty(const ProfilesFile& file);
[[nodiscard]] std::string profiles_file_compact(const ProfilesFile& file);
[[nodiscard]] std::string dock_profile_compact(const DockProfile& profile);

}  // namespace trovalen::dock_profiles
