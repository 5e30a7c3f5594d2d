// The settings records of the overlays that follow the live as it happens: alerts, chat, event
// list, tap and identity cards, goal bar and action feed. Each record's defaults are its members'
// initial values; its table (settings_feeds_tables.h) gives its keys, codecs and rules.
#pragma once

#include "overlay_store/kinds.h"
#include "overlay_store/rule_link.h"
#include "presets/records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

using presets::RuleSound;

// ---- Shared pieces ------------------------------------------------------------------------------

// ---- Alerts -------------------------------------------------------------------------------------

enum class AlertType : std::uint8_t { gift, follow, subscribe, share };

// The text an alert of the type shows when it has none of its own.
[[nodiscard]] std::string_view default_alert_text(AlertType type);

// One type of alert. These defaults are those of a type read on its own; the alerts record gives
// its four types defaults of their own.
struct AlertTypeSettings {
  bool enabled = false;
  std::string text;
  std::optional<RuleSound> sound;
  std::uint32_t duration_s = 5;
  friend bool operator==(const AlertTypeSettings&, const AlertTypeSettings&) = default;
};

struct AlertsSettings {
  std::uint32_t min_diamonds = 1;
  AlertTypeSettings gift{true, std::string(default_alert_text(AlertType::gift)), std::nullopt, 5};
  AlertTypeSettings follow{true, std::string(default_alert_text(AlertType::follow)), std::nullopt, 5};
  AlertTypeSettings subscribe{true, std::string(default_alert_text(AlertType::subscribe)), std::nullopt, 5};
  AlertTypeSettings share{false, std::string(default_alert_text(AlertType::share)), std::nullopt, 5};
  std::uint16_t alert_design = 0;
  friend bool operator==(const AlertsSettings&, const AlertsSettings&) = default;
};

// The record with every field brought into range.
[[nodiscard]] AlertsSettings normalize_alerts_settings(AlertsSettings settings);

// The alerts that replace an overlay of the retired gift-alert kind: gifts only (follows and
// subscriptions off), with its display time and gift threshold when it had them; in range.
[[nodiscard]] AlertsSettings legacy_alert_gift_settings(std::optional<std::uint64_t> duration_s,
                                                        std::optional<std::uint64_t> min_diamonds);

// The stored settings of a retired gift-alert overlay, rewritten in place as alerts settings.
void migrate_alert_gift_settings(Json& settings);

// ---- Chat ---------------------------------------------------------------------------------------

enum class ChatDirection : std::uint8_t { bottom_up, top_down };
template <>
struct EnumNames<ChatDirection> {
  static constexpr std::array<std::string_view, 2> names = {"bottom_up", "top_down"};
};

struct ChatSettings {
  std::uint32_t max_messages = 8;
  std::uint32_t lifetime_s = 0;
  ChatDirection direction = ChatDirection::bottom_up;
  bool hide_commands = true;
  std::vector<std::string> blocked_words;
  bool hide_links = true;
  bool show_avatars = true;
  std::uint16_t chat_design = 0;
  friend bool operator==(const ChatSettings&, const ChatSettings&) = default;
};

// ---- Event list ---------------------------------------------------------------------------------

enum class EventsLayout : std::uint8_t { list, ticker };
template <>
struct EnumNames<EventsLayout> {
  static constexpr std::array<std::string_view, 2> names = {"list", "ticker"};
};

struct EventsSettings {
  bool follows = true;
  bool gifts = true;
  std::uint32_t min_diamonds = 1;
  bool shares = true;
  bool subscribes = true;
  bool results = true;
  EventsLayout layout = EventsLayout::list;
  std::uint32_t max_entries = 5;
  std::uint32_t ticker_speed = 5;
  std::string titre;
  std::uint16_t events_design = 0;
  friend bool operator==(const EventsSettings&, const EventsSettings&) = default;
};

// ---- Tap card and identity card -----------------------------------------------------------------

struct TapCardSettings {
  bool command_enabled = true;
  std::string command = "!tap";
  bool milestones_enabled = true;
  std::vector<std::uint64_t> milestones = {1000, 10000, 100000};
  std::uint32_t duration_s = 10;
  std::uint32_t viewer_cooldown_s = 30;
  std::uint32_t global_cooldown_s = 3;
  std::optional<RuleSound> sound;
  bool rarity_by_level = true;
  friend bool operator==(const TapCardSettings&, const TapCardSettings&) = default;
};

// The tap counts 1 to 1,000,000,000 of the list, ascending, each once, the 20 smallest.
[[nodiscard]] std::vector<std::uint64_t> bounded_milestones(std::vector<std::uint64_t> milestones);

enum class IdCardLook : std::uint8_t { holo, classic, shadow, nature, neon, royal };
enum class IdCardAnimSpeed : std::uint8_t { lente, normale, rapide };
enum class IdCardAnimIntensity : std::uint8_t { discrete, normale };
template <>
struct EnumNames<IdCardLook> {
  static constexpr std::array<std::string_view, 6> names = {"holo", "classic", "shadow", "nature", "neon", "royal"};
};
template <>
struct EnumNames<IdCardAnimSpeed> {
  static constexpr std::array<std::string_view, 3> names = {"lente", "normale", "rapide"};
};
template <>
struct EnumNames<IdCardAnimIntensity> {
  static constexpr std::array<std::string_view, 2> names = {"discrete", "normale"};
};

struct IdCardSettings {
  bool command_enabled = true;
  std::string command = "!carte";
  std::uint32_t duration_s = 12;
  std::uint32_t viewer_cooldown_s = 60;
  std::uint32_t global_cooldown_s = 3;
  IdCardLook look = IdCardLook::holo;
  bool rarity_by_level = true;
  std::optional<RuleSound> sound;
  std::uint8_t card_design = 0;
  bool anim = true;
  IdCardAnimSpeed anim_speed = IdCardAnimSpeed::normale;
  IdCardAnimIntensity anim_intensity = IdCardAnimIntensity::discrete;
  friend bool operator==(const IdCardSettings&, const IdCardSettings&) = default;
};

// ---- Goal bar -----------------------------------------------------------------------------------

// What a goal counts: likes, diamonds, follows, shares, or the number of one gift received.
struct GoalMetric {
  enum class Tag : std::uint8_t { likes, diamonds, follows, shares, gift };
  Tag tag = Tag::likes;
  std::uint64_t gift_id = 0;  // Tag::gift only, never 0 there
  friend bool operator==(const GoalMetric&, const GoalMetric&) = default;
};

// "likes", "diamonds", "follows", "shares" or "gift:" and the gift id in decimal.
[[nodiscard]] std::string goal_metric_text(const GoalMetric& metric);
Json to_json_value(json::MapTag, const GoalMetric& metric);
// Refuses any other text with "objectif inconnu : " and the text.
[[nodiscard]] json::Status from_json_value(json::MapTag, const Json& json, GoalMetric& out);

enum class GoalPeriod : std::uint8_t { zeza, jour };
enum class GoalOnReach : std::uint8_t { stop, loop, increase, paliers };
enum class GoalBarPosition : std::uint8_t { haut, bas };
template <>
struct EnumNames<GoalPeriod> {
  static constexpr std::array<std::string_view, 2> names = {"zeza", "jour"};
};
template <>
struct EnumNames<GoalOnReach> {
  static constexpr std::array<std::string_view, 4> names = {"stop", "loop", "increase", "paliers"};
};
template <>
struct EnumNames<GoalBarPosition> {
  static constexpr std::array<std::string_view, 2> names = {"haut", "bas"};
};

struct GoalSettings {
  GoalMetric metric;
  std::uint64_t target = 1000;
  std::string titre = "OBJECTIF";
  GoalPeriod periode = GoalPeriod::zeza;
  GoalOnReach on_reach = GoalOnReach::stop;
  std::uint64_t step = 1000;
  std::vector<RuleLink> links;
  std::uint8_t look = 0;
  std::vector<std::uint64_t> paliers;
  bool celebration = false;
  std::uint8_t celebration_look = 1;
  GoalBarPosition bar_pos = GoalBarPosition::haut;
  friend bool operator==(const GoalSettings&, const GoalSettings&) = default;
};

// ---- Action feed --------------------------------------------------------------------------------

struct FeedSettings {
  std::uint32_t max_rows = 6;
  std::uint32_t lifetime_s = 30;
  bool hide_failed = false;
  bool show_game = true;
  bool show_user = true;
  friend bool operator==(const FeedSettings&, const FeedSettings&) = default;
};

// ---- Win counter --------------------------------------------------------------------------------

enum class WinAlign : std::uint8_t { haut, centre, bas, serre };
enum class WinSort : std::uint8_t { grand, petit };
enum class WinSide : std::uint8_t { plus, moins };
template <>
struct EnumNames<WinAlign> {
  static constexpr std::array<std::string_view, 4> names = {"haut", "centre", "bas", "serre"};
};
template <>
struct EnumNames<WinSort> {
  static constexpr std::array<std::string_view, 2> names = {"grand", "petit"};
};
template <>
struct EnumNames<WinSide> {
  static constexpr std::array<std::string_view, 2> names = {"plus", "moins"};
};

// A game action that one side of the counter sets off.
struct WinAction {
  std::string game;
  std::string action_id;
  std::string param;
  friend bool operator==(const WinAction&, const WinAction&) = default;
};

// A gift entered by hand: its side and what one is worth.
struct WinGift {
  std::uint64_t gift_id = 0;
  WinSide side = WinSide::plus;
  std::uint64_t value = 0;
  friend bool operator==(const WinGift&, const WinGift&) = default;
};

struct WinSettings {
  std::string mot = "WIN";
  std::string plus_color = "#1e7bff";
  std::string minus_color = "#ff1f1f";
  std::string outline = "#000000";
  std::uint32_t gap_px = 40;
  std::uint32_t margin_px = 20;
  WinAlign valign = WinAlign::centre;
  WinSort sort = WinSort::grand;
  bool show_name = false;
  std::uint8_t look = 1;
  bool animate = true;
  std::uint32_t image_pct = 100;
  std::uint32_t text_pct = 100;
  bool counter = false;
  std::optional<WinAction> plus_action;
  std::optional<WinAction> minus_action;
  std::vector<WinGift> manual;
  std::vector<std::uint64_t> hidden;
  std::string scene;
  friend bool operator==(const WinSettings&, const WinSettings&) = default;
};

// 1 to 80 bytes, each an ASCII letter or digit or one of "-_./:".
[[nodiscard]] bool is_action_name(std::string_view text) noexcept;

// The action kept when its game and action are names, its parameter emptied when it is not one.
[[nodiscard]] std::optional<WinAction> normalize_win_action(std::optional<WinAction> action);

// The gifts entered by hand without zeros, a gift repeated on one side merged into its first
// entry (the later value wins), values at most 1,000,000, at most 40 entries.
[[nodiscard]] std::vector<WinGift> bounded_win_gifts(const std::vector<WinGift>& gifts);

// ---- Valorant -----------------------------------------------------------------------------------

enum class ValorantRegion : std::uint8_t { eu, na, ap, kr, br, latam };
template <>
struct EnumNames<ValorantRegion> {
  static constexpr std::array<std::string_view, 6> names = {"eu", "na", "ap", "kr", "br", "latam"};
};

struct ValorantSettings {
  std::string name;
  std::string tag;
  ValorantRegion region = ValorantRegion::eu;
  std::uint32_t refresh_s = 120;
  bool show_rank = true;
  bool show_today = true;
  bool show_matches = true;
  bool show_extra = true;
  std::uint8_t matches_shown = 5;
  std::uint8_t look = 1;
  std::string accent = "#ff4655";
  std::string win_color = "#3ee6a8";
  std::string loss_color = "#ff4655";
  std::uint32_t scale_pct = 100;
  friend bool operator==(const ValorantSettings&, const ValorantSettings&) = default;
};

// The player's name and tag trimmed (the tag without its leading "#"), both emptied unless they
// form an id: a name of 3 to 16 letters, digits (of any script), spaces, ".", "_" or "-", and a
// tag of 3 to 5 letters or digits.
void normalize_riot_id(std::string& name, std::string& tag);

// ---- Timer --------------------------------------------------------------------------------------

enum class TimerGiftMode : std::uint8_t { per_coin, per_gift };
enum class TimerFormat : std::uint8_t { automatic, hms };
enum class PortraitFit : std::uint8_t { visage, buste, entier };
template <>
struct EnumNames<TimerGiftMode> {
  static constexpr std::array<std::string_view, 2> names = {"per_coin", "per_gift"};
};
template <>
struct EnumNames<TimerFormat> {
  static constexpr std::array<std::string_view, 2> names = {"auto", "hms"};
};
template <>
struct EnumNames<PortraitFit> {
  static constexpr std::array<std::string_view, 3> names = {"visage", "buste", "entier"};
};

// A gift that adds its own number of seconds.
struct GiftTime {
  std::uint64_t gift_id = 0;
  std::string gift_name;
  double seconds = 0;
  friend bool operator==(const GiftTime&, const GiftTime&) = default;
};
// An object with `gift_id` and `seconds` (a name optional), or an array of the three values.
Json to_json_value(json::MapTag, const GiftTime& entry);
[[nodiscard]] json::Status from_json_value(json::MapTag, const Json& json, GiftTime& out);

// A picture beside the clock: an agent's or one of the media library.
struct TimerPortrait {
  std::string agent;
  std::string image;
  bool show = true;
  std::uint32_t size = 100;
  std::uint32_t zoom = 100;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t opacity = 100;
  PortraitFit fit = PortraitFit::visage;
  friend bool operator==(const TimerPortrait&, const TimerPortrait&) = default;
};

inline constexpr char kTimeUpText[] = "TEMPS ÉCOULÉ !";

struct TimerSettings {
  std::string title = "SUBATHON";
  std::uint32_t start_s = 600;
  TimerGiftMode gift_mode = TimerGiftMode::per_coin;
  double per_coin_s = 1;
  double per_gift_s = 5;
  std::vector<GiftTime> gift_times;
  double follow_s = 0;
  double share_s = 0;
  double sub_s = 0;
  std::uint32_t likes_every = 100;
  double likes_s = 0;
  std::uint32_t cap_s = 0;
  bool count_while_paused = false;
  TimerFormat format = TimerFormat::automatic;
  bool show_bar = true;
  bool show_adds = true;
  bool show_who = true;
  std::string end_text = kTimeUpText;
  std::vector<RuleLink> links;
  std::optional<RuleSound> end_sound;
  bool reset_each_zeza = false;
  bool auto_start_zeza = true;
  std::uint8_t look = 1;
  bool show_rate = true;
  std::string rate_text;
  bool deco = true;
  std::uint32_t deco_opacity = 100;
  TimerPortrait portrait;
  friend bool operator==(const TimerSettings&, const TimerSettings&) = default;
};

// A number of seconds: 0 when not finite, else held to 0..`max` and rounded to two decimals
// (halves away from zero).
[[nodiscard]] double bounded_seconds(double seconds, double max);

// The id trimmed, in lower case, when it has 1 to 40 hexadecimal digits or "-", one digit at least.
[[nodiscard]] std::optional<std::string> normalize_hex_id(std::string_view text);

// Whether the text is the address of a picture of the media library: "/o/media/m-", 16
// hexadecimal digits, "." and "png", "jpg", "gif" or "webp".
[[nodiscard]] bool is_media_item_path(std::string_view text) noexcept;

// ---- Word board ---------------------------------------------------------------------------------

struct WordBoardSettings {
  std::string words;
  std::string titre = "TOP SPAM";
  std::uint8_t lignes = 5;
  bool reset_each_zeza = false;
  bool show_word = true;
  std::uint16_t word_size = 180;
  bool round_enabled = false;
  std::uint32_t round_s = 120;
  friend bool operator==(const WordBoardSettings&, const WordBoardSettings&) = default;
};

}  // namespace trovalen::overlay_store
