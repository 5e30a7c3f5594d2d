// The settings of an overlay instance: one record per kind, its defaults, its JSON form (members
// in ascending byte order of their keys) and its reading, lenient for most kinds (a value that
// does not fit leaves that field at its default), strict for the leaderboard and the goal bar.
#pragma once

#include "overlay_store/kinds.h"
#include "overlay_store/settings_feeds.h"
#include "overlay_store/settings_games.h"
#include "overlay_store/settings_table.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace trovalen::overlay_store {

// ---- Leaderboard ------------------------------------------------------------------------------

enum class LeaderboardMetric : std::uint8_t { diamonds, likes, top_gift, top_combo };
enum class LeaderboardPeriod : std::uint8_t { zeza, jour, semaine };
enum class LeaderboardView : std::uint8_t { classique, piece };
enum class CoinText : std::uint8_t { aucun, arc_en_ciel, vague };

template <>
struct EnumNames<LeaderboardMetric> {
  static constexpr std::array<std::string_view, 4> names = {"diamonds", "likes", "top_gift", "top_combo"};
};
template <>
struct EnumNames<LeaderboardPeriod> {
  static constexpr std::array<std::string_view, 3> names = {"zeza", "jour", "semaine"};
};
template <>
struct EnumNames<LeaderboardView> {
  static constexpr std::array<std::string_view, 2> names = {"classique", "piece"};
};
template <>
struct EnumNames<CoinText> {
  static constexpr std::array<std::string_view, 3> names = {"aucun", "arc_en_ciel", "vague"};
};

// The board title of a metric, also the name of a leaderboard created for it without a name.
[[nodiscard]] std::string_view metric_title(LeaderboardMetric metric);

// The coin view of a leaderboard.
struct CoinSettings {
  bool tourne = true;
  std::uint8_t tour_s = 6;
  bool cadeau_anime = true;
  bool levitation = true;
  bool glow = true;
  bool gleam = true;
  bool plus_n = true;
  bool confettis = true;
  CoinText texte = CoinText::aucun;
  std::uint16_t taille = 180;
  std::uint8_t contour_px = 4;
  std::string contour;
  std::string glow_couleur;
  friend bool operator==(const CoinSettings&, const CoinSettings&) = default;
};

struct LeaderboardSettings {
  LeaderboardMetric metric = LeaderboardMetric::diamonds;
  LeaderboardPeriod periode = LeaderboardPeriod::zeza;
  std::uint8_t lignes = 5;
  std::string titre;
  LeaderboardView vue = LeaderboardView::classique;
  CoinSettings piece;
  std::optional<LeaderboardMetric> alterner;
  std::uint8_t alterner_s = 3;
  std::uint8_t top_design = 0;
  std::uint16_t lb_design = 0;
  friend bool operator==(const LeaderboardSettings&, const LeaderboardSettings&) = default;
};

// ---- Viewer count and score card ----------------------------------------------------------------

struct ViewersSettings {
  bool show_peak = true;
  bool show_icon = true;
  bool compact = false;
  friend bool operator==(const ViewersSettings&, const ViewersSettings&) = default;
};

enum class ScorePeriod : std::uint8_t { zeza, jour, semaine, toujours };
template <>
struct EnumNames<ScorePeriod> {
  static constexpr std::array<std::string_view, 4> names = {"zeza", "jour", "semaine", "toujours"};
};

struct ScoreSettings {
  std::string command = "!score";
  std::uint32_t duration_s = 10;
  std::uint32_t viewer_cooldown_s = 30;
  std::uint32_t global_cooldown_s = 3;
  ScorePeriod periode = ScorePeriod::toujours;
  friend bool operator==(const ScoreSettings&, const ScoreSettings&) = default;
};

// A chat command trimmed, with a leading full-width "!" made plain; `fallback` when that leaves
// it empty, longer than 20 characters or holding white space.
[[nodiscard]] std::string command_or_default(std::string_view text, std::string_view fallback);

// ---- The settings of one instance ----------------------------------------------------------------

using SettingsRecord =
    std::variant<LeaderboardSettings, ViewersSettings, ScoreSettings, AlertsSettings, ChatSettings, EventsSettings,
                 TapCardSettings, IdCardSettings, GoalSettings, FeedSettings, WinSettings, ValorantSettings,
                 TimerSettings, WordBoardSettings, JarSettings, CannonSettings, HeartsSettings, MediaSettings,
                 WheelSettings, SlotsSettings, BattleSettings, RaceSettings, ThroneSettings, AuctionSettings>;

// One kind's settings record; the kind never changes and always matches the record.
class OverlaySettings {
 public:
  [[nodiscard]] OverlayKind kind() const { return kind_; }
  [[nodiscard]] const SettingsRecord& record() const { return record_; }

  template <class R>
  [[nodiscard]] const R* get_if() const {
    return std::get_if<R>(&record_);
  }
  template <class R>
  [[nodiscard]] R* get_if() {
    return std::get_if<R>(&record_);
  }

  friend bool operator==(const OverlaySettings&, const OverlaySettings&) = default;

 private:
  OverlaySettings(OverlayKind kind, SettingsRecord record) : kind_(kind), record_(std::move(record)) {}
  friend OverlaySettings default_overlay_settings(OverlayKind kind);
  friend std::expected<OverlaySettings, std::string> parse_overlay_settings(OverlayKind kind, const Json& stored);
  friend OverlaySettings normalize_overlay_settings(OverlaySettings settings);
  friend OverlaySettings leaderboard_settings(LeaderboardSettings record);

  OverlayKind kind_;
  SettingsRecord record_;
};

// The kind's default settings.
[[nodiscard]] OverlaySettings default_overlay_settings(OverlayKind kind);

// The settings as the "settings" object of a stored instance, members in ascending byte order of
// their keys at every level.
[[nodiscard]] Json serialize_overlay_settings(const OverlaySettings& settings);

// The kind's settings read from a stored value (null: no settings stored). Only the leaderboard
// and the goal bar can fail, with "Réglages invalides : " and the cause.
[[nodiscard]] std::expected<OverlaySettings, std::string> parse_overlay_settings(OverlayKind kind, const Json& stored);

// Leaderboard settings holding `record`.
[[nodiscard]] OverlaySettings leaderboard_settings(LeaderboardSettings record);

// The same settings with every field brought into range.
[[nodiscard]] OverlaySettings normalize_overlay_settings(OverlaySettings settings);

// The value with the members of every object, at every level, in ascending byte order of keys.
[[nodiscard]] Json sorted_by_key(Json value);

}  // namespace trovalen::overlay_store
