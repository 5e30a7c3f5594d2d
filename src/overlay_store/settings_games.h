// The settings records of the gift-driven overlays and games: jar, cannon, hearts, media, the
// wheel (shared by the wheel and the loup-louve wheel), the slot machine, the battle, the race,
// the throne and the auction, with their choices, their default records and the pieces they
// share: a link to a scene rule and a sound of the sound library.
#pragma once

#include "overlay_store/kinds.h"
#include "overlay_store/rule_link.h"
#include "presets/records.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

using presets::RuleSound;

// ---- Jar and cannon -------------------------------------------------------------------------------

enum class JarCoinMode : std::uint8_t { per_gift, per_coins };
enum class JarWhenFull : std::uint8_t { empty, keep };
enum class CannonSide : std::uint8_t { left, right, alternate };

template <>
struct EnumNames<JarCoinMode> {
  static constexpr std::array<std::string_view, 2> names = {"per_gift", "per_coins"};
};
template <>
struct EnumNames<JarWhenFull> {
  static constexpr std::array<std::string_view, 2> names = {"empty", "keep"};
};
template <>
struct EnumNames<CannonSide> {
  static constexpr std::array<std::string_view, 3> names = {"left", "right", "alternate"};
};

struct JarSettings {
  std::uint32_t min_diamonds = 1;
  JarCoinMode coin_mode = JarCoinMode::per_gift;
  std::uint32_t coins_per_piece = 10;
  std::uint32_t max_per_send = 20;
  std::uint32_t capacity = 150;
  JarWhenFull when_full = JarWhenFull::empty;
  bool show_total = true;
  std::string titre;
  std::uint32_t coin_size = 44;
  friend bool operator==(const JarSettings&, const JarSettings&) = default;
};

// The banner of a volley; a no-break space stands before the multiplication sign.
inline constexpr char kCannonText[] = "{pseudo} envoie {cadeau}\xC2\xA0\xC3\x97{nombre}";

struct CannonSettings {
  std::uint32_t min_diamonds = 1;
  CannonSide side = CannonSide::alternate;
  std::uint32_t max_shots = 10;
  bool banner = true;
  std::string text{kCannonText};
  bool show_avatar = true;
  std::uint32_t speed = 100;
  friend bool operator==(const CannonSettings&, const CannonSettings&) = default;
};

// ---- Hearts and media ---------------------------------------------------------------------------

enum class HeartsPalette : std::uint8_t { tiktok, design, rainbow, custom };
enum class HeartsOrigin : std::uint8_t { left, center, right };
enum class MediaPosition : std::uint8_t {
  top_left,
  top,
  top_right,
  left,
  center,
  right,
  bottom_left,
  bottom,
  bottom_right,
};

template <>
struct EnumNames<HeartsPalette> {
  static constexpr std::array<std::string_view, 4> names = {"tiktok", "design", "rainbow", "custom"};
};
template <>
struct EnumNames<HeartsOrigin> {
  static constexpr std::array<std::string_view, 3> names = {"left", "center", "right"};
};
template <>
struct EnumNames<MediaPosition> {
  static constexpr std::array<std::string_view, 9> names = {
      "top_left", "top", "top_right", "left", "center", "right", "bottom_left", "bottom", "bottom_right"};
};

inline constexpr std::size_t kMaxHeartColors = 6;

struct HeartsSettings {
  std::uint32_t likes_per_heart = 5;
  std::uint32_t max_per_batch = 15;
  std::uint32_t max_on_screen = 80;
  HeartsPalette palette = HeartsPalette::tiktok;
  std::vector<std::string> colors;  // the colours of the custom palette
  std::uint32_t size = 40;
  std::uint32_t height = 80;
  std::uint32_t nick_from = 50;
  HeartsOrigin origin = HeartsOrigin::center;
  friend bool operator==(const HeartsSettings&, const HeartsSettings&) = default;
};

struct MediaSettings {
  std::optional<std::string> media;  // a file name of the media library
  MediaPosition position = MediaPosition::center;
  std::uint32_t size = 50;
  std::string caption = "{pseudo}";
  std::uint32_t duration_s = 8;
  bool until_end = true;
  bool video_sound = false;
  friend bool operator==(const MediaSettings&, const MediaSettings&) = default;
};

// ---- Wheel and loup-louve wheel -------------------------------------------------------------------

enum class WheelShape : std::uint8_t { circular, horizontal, vertical };
enum class WheelPointer : std::uint8_t { top, right, bottom, left };
enum class WheelTeam : std::uint8_t { loup, louve, mixte };

template <>
struct EnumNames<WheelShape> {
  static constexpr std::array<std::string_view, 3> names = {"circular", "horizontal", "vertical"};
};
template <>
struct EnumNames<WheelPointer> {
  static constexpr std::array<std::string_view, 4> names = {"top", "right", "bottom", "left"};
};
template <>
struct EnumNames<WheelTeam> {
  static constexpr std::array<std::string_view, 3> names = {"loup", "louve", "mixte"};
};

// One case of a wheel; the default value is the blank case a stored case is read over.
struct WheelSegment {
  std::string text;
  std::string color;
  std::uint32_t weight = 10;
  std::optional<WheelTeam> team;
  std::optional<RuleLink> link;
  friend bool operator==(const WheelSegment&, const WheelSegment&) = default;
};

// A case of `text` and `color` in `team`, weight 10, no link.
[[nodiscard]] WheelSegment new_wheel_segment(std::string_view text, std::string_view color,
                                             std::optional<WheelTeam> team = std::nullopt);

inline constexpr char kWheelResultText[] = "{pseudo} gagne : {case}";
inline constexpr std::size_t kMinWheelSegments = 2;
inline constexpr std::size_t kMaxWheelSegments = 24;

// The six cases of a new wheel.
[[nodiscard]] std::vector<WheelSegment> default_wheel_segments();

struct WheelSettings {
  WheelShape shape = WheelShape::circular;
  std::vector<WheelSegment> segments = default_wheel_segments();
  std::uint32_t size = 520;
  WheelPointer pointer = WheelPointer::top;
  std::uint32_t spin_s = 6;
  std::uint32_t result_s = 5;
  std::string result_text{kWheelResultText};
  bool hide_idle = false;
  bool show_launcher = true;
  std::optional<RuleSound> tick_sound;
  std::optional<RuleSound> win_sound;
  friend bool operator==(const WheelSettings&, const WheelSettings&) = default;
};

// The settings of a new wheel and of a new loup-louve wheel (eight team cases).
[[nodiscard]] WheelSettings default_wheel_settings();
[[nodiscard]] WheelSettings default_loup_louve_settings();

// The colour of a team's cases and the name an unnamed case of the team takes.
[[nodiscard]] std::string_view team_color(WheelTeam team);
[[nodiscard]] std::string_view team_label(WheelTeam team);

// The wheel brought into range. The kind decides the cases: a loup-louve wheel gives every case
// a team and its team's colour; a plain wheel has no teams and a colour of its palette by
// position for a case without a valid one.
[[nodiscard]] WheelSettings normalize_wheel_settings(WheelSettings settings, bool loup_louve);

// ---- Slot machine -----------------------------------------------------------------------------------

// One symbol of the reels; the default value is the blank symbol a stored one is read over.
struct SlotSymbol {
  std::string symbol;
  std::uint32_t weight = 10;
  friend bool operator==(const SlotSymbol&, const SlotSymbol&) = default;
};

inline constexpr std::size_t kMinSlotSymbols = 3;
inline constexpr std::size_t kMaxSlotSymbols = 12;

// The six symbols of a new machine; also the rows a short list is completed from.
[[nodiscard]] std::vector<SlotSymbol> default_slot_symbols();

inline constexpr char kJackpotText[] = "JACKPOT ! {pseudo} gagne {symboles}";
inline constexpr char kPairText[] = "Paire pour {pseudo} ! {symboles}";
inline constexpr char kLoseText[] = "Perdu\xE2\x80\xA6 retente ta chance {pseudo}";

struct SlotsSettings {
  std::vector<SlotSymbol> symbols = default_slot_symbols();
  std::optional<RuleLink> jackpot_link;
  std::optional<RuleLink> pair_link;
  std::optional<RuleLink> lose_link;
  std::uint32_t forced_jackpot_pct = 0;
  std::string jackpot_text{kJackpotText};
  std::string pair_text{kPairText};
  std::string lose_text{kLoseText};
  std::uint32_t spin_s = 4;
  std::uint32_t result_s = 5;
  std::uint32_t size = 110;
  bool hide_idle = false;
  bool show_launcher = true;
  std::optional<RuleSound> spin_sound;
  std::optional<RuleSound> jackpot_sound;
  std::optional<RuleSound> pair_sound;
  std::optional<RuleSound> lose_sound;
  friend bool operator==(const SlotsSettings&, const SlotsSettings&) = default;
};

// ---- Battle ------------------------------------------------------------------------------------------

enum class BattlePoints : std::uint8_t { coins, gifts };
enum class BattleMode : std::uint8_t { goal, timer };

template <>
struct EnumNames<BattlePoints> {
  static constexpr std::array<std::string_view, 2> names = {"coins", "gifts"};
};
template <>
struct EnumNames<BattleMode> {
  static constexpr std::array<std::string_view, 2> names = {"goal", "timer"};
};

inline constexpr char kBattleTitle[] = "BATTLE";

// One side of a battle; the default value is the blank team a stored one is read over.
struct BattleTeam {
  std::string name;
  std::string color;
  std::optional<std::uint64_t> gift_id;
  std::optional<RuleLink> link;
  friend bool operator==(const BattleTeam&, const BattleTeam&) = default;
};

// The built-in team of side 0 (red) or side 1 (blue).
[[nodiscard]] BattleTeam default_battle_team(std::size_t side);

struct BattleSettings {
  std::string title{kBattleTitle};
  std::array<BattleTeam, 2> teams = {default_battle_team(0), default_battle_team(1)};
  BattlePoints points = BattlePoints::coins;
  BattleMode mode = BattleMode::goal;
  std::uint64_t goal = 1000;
  std::uint32_t timer_s = 180;
  bool auto_restart = false;
  std::uint32_t restart_s = 10;
  bool reset_each_zeza = false;
  std::optional<RuleSound> win_sound;
  friend bool operator==(const BattleSettings&, const BattleSettings&) = default;
};

// ---- Race, throne and auction -------------------------------------------------------------------------

inline constexpr char kRaceTitle[] = "COURSE";
inline constexpr char kThroneTitle[] = "ROI DU TR\xC3\x94NE";
inline constexpr char kAuctionItem[] = "Ench\xC3\xA8re";

struct RaceSettings {
  std::string title{kRaceTitle};
  std::uint32_t min_coins = 1;
  std::uint64_t finish_coins = 1000;
  std::uint32_t lanes = 10;
  bool auto_start = true;
  bool auto_restart = true;
  std::uint32_t restart_s = 15;
  bool reset_each_zeza = false;
  std::optional<RuleLink> link;
  std::optional<RuleSound> win_sound;
  friend bool operator==(const RaceSettings&, const RaceSettings&) = default;
};

struct ThroneSettings {
  std::string title{kThroneTitle};
  std::uint32_t min_coins = 1;
  std::uint32_t announce_s = 5;
  std::uint32_t rule_gap_s = 60;
  std::uint32_t challengers = 3;
  bool reset_each_zeza = true;
  bool auto_start = true;
  std::optional<RuleLink> link;
  std::optional<RuleSound> dethrone_sound;
  friend bool operator==(const ThroneSettings&, const ThroneSettings&) = default;
};

struct AuctionSettings {
  std::string item{kAuctionItem};
  std::uint32_t duration_s = 120;
  std::uint32_t min_coins = 1;
  bool extend = true;
  std::uint32_t extend_s = 10;
  std::uint32_t rows = 5;
  bool reset_each_zeza = false;
  std::optional<RuleLink> link;
  std::optional<RuleSound> win_sound;
  friend bool operator==(const AuctionSettings&, const AuctionSettings&) = default;
};

}  // namespace trovalen::overlay_store
