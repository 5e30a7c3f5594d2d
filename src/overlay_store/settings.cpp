#include "overlay_store/settings.h"

#include "overlay_store/internal/settings_feeds_tables.h"
#include "overlay_store/internal/settings_games_tables.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace trovalen::overlay_store {

// ---- The tables ---------------------------------------------------------------------------------

template <>
struct SettingsTable<CoinSettings> {
  using R = CoinSettings;
  static constexpr std::array fields = {
      field<&R::tourne>("tourne"),
      field<&R::tour_s, Plain, rule::Clamp<2, 30>>("tour_s"),
      field<&R::cadeau_anime>("cadeau_anime"),
      field<&R::levitation>("levitation"),
      field<&R::glow>("glow"),
      field<&R::gleam>("gleam"),
      field<&R::plus_n>("plus_n"),
      field<&R::confettis>("confettis"),
      field<&R::texte>("texte"),
      field<&R::taille, Plain, rule::Clamp<80, 400>>("taille"),
      field<&R::contour_px, Plain, rule::AtMost<12>>("contour_px"),
      field<&R::contour, Plain, rule::ColorOrEmpty>("contour"),
      field<&R::glow_couleur, Plain, rule::ColorOrEmpty>("glow_couleur"),
  };
};

template <>
struct SettingsTable<LeaderboardSettings> {
  using R = LeaderboardSettings;
  static constexpr std::array fields = {
      field<&R::metric>("metric"),
      field<&R::periode>("periode"),
      field<&R::lignes, Plain, rule::OneTo<10>>("lignes"),
      field<&R::titre, Plain, rule::Text<60>>("titre"),
      field<&R::vue>("vue"),
      field<&R::piece, Salvaged>("piece"),
      field<&R::alterner>("alterner", OnBad::keep_default),
      field<&R::alterner_s, Plain, rule::Clamp<2, 60>>("alterner_s"),
      field<&R::top_design, Plain, rule::Design<120>>("top_design", OnBad::keep_default, Omit::when_default),
      field<&R::lb_design, Plain, rule::Design<300>>("lb_design", OnBad::keep_default, Omit::when_default),
  };
  // The coin's own fields are brought into range with the board's.
  static void finish(R& record) {
    normalize_record(record.piece);
    if (record.alterner == record.metric) record.alterner.reset();
  }
};

template <>
struct SettingsTable<ViewersSettings> {
  using R = ViewersSettings;
  static constexpr std::array fields = {
      field<&R::show_peak>("show_peak"),
      field<&R::show_icon>("show_icon"),
      field<&R::compact>("compact"),
  };
};

namespace rule {
struct ScoreCommand {
  static void apply(std::string& value) { value = command_or_default(value, "!score"); }
};
}  // namespace rule

template <>
struct SettingsTable<ScoreSettings> {
  using R = ScoreSettings;
  static constexpr std::array fields = {
      field<&R::command, Plain, rule::ScoreCommand>("command"),
      field<&R::duration_s, Plain, rule::Clamp<3, 30>>("duration_s"),
      field<&R::viewer_cooldown_s, Plain, rule::AtMost<600>>("viewer_cooldown_s"),
      field<&R::global_cooldown_s, Plain, rule::AtMost<60>>("global_cooldown_s"),
      field<&R::periode>("periode"),
  };
};

// ---- Kinds and their records ----------------------------------------------------------------------

namespace {

// How the settings of one kind are read: over the defaults key by key, or strictly.
enum class Reading { lenient, strict };

struct KindRecord {
  SettingsRecord defaults;
  Reading reading = Reading::lenient;
};

KindRecord kind_record(OverlayKind kind) {
  switch (kind) {
    case OverlayKind::leaderboard: return {LeaderboardSettings{}, Reading::strict};
    case OverlayKind::viewers: return {ViewersSettings{}, Reading::lenient};
    case OverlayKind::score: return {ScoreSettings{}, Reading::lenient};
    case OverlayKind::jar: return {JarSettings{}, Reading::lenient};
    case OverlayKind::cannon: return {CannonSettings{}, Reading::lenient};
    case OverlayKind::hearts: return {HeartsSettings{}, Reading::lenient};
    case OverlayKind::media: return {MediaSettings{}, Reading::lenient};
    case OverlayKind::wheel: return {default_wheel_settings(), Reading::lenient};
    case OverlayKind::loup_louve: return {default_loup_louve_settings(), Reading::lenient};
    case OverlayKind::slots: return {SlotsSettings{}, Reading::lenient};
    case OverlayKind::battle: return {BattleSettings{}, Reading::lenient};
    case OverlayKind::race: return {RaceSettings{}, Reading::lenient};
    case OverlayKind::throne: return {ThroneSettings{}, Reading::lenient};
    case OverlayKind::auction: return {AuctionSettings{}, Reading::lenient};
    case OverlayKind::alerts: return {AlertsSettings{}, Reading::lenient};
    case OverlayKind::chat: return {ChatSettings{}, Reading::lenient};
    case OverlayKind::events: return {EventsSettings{}, Reading::lenient};
    case OverlayKind::tap_card: return {TapCardSettings{}, Reading::lenient};
    case OverlayKind::id_card: return {IdCardSettings{}, Reading::lenient};
    case OverlayKind::goal_bar: return {GoalSettings{}, Reading::strict};
    case OverlayKind::action_feed: return {FeedSettings{}, Reading::lenient};
    case OverlayKind::win: return {WinSettings{}, Reading::lenient};
    case OverlayKind::valorant: return {ValorantSettings{}, Reading::lenient};
    case OverlayKind::timer: return {TimerSettings{}, Reading::lenient};
    case OverlayKind::word_board: return {WordBoardSettings{}, Reading::lenient};
  }
  return {ViewersSettings{}, Reading::lenient};  // not reached: the kinds are all listed
}

constexpr std::string_view kInvalidSettings = "Réglages invalides : ";

}  // namespace

std::string_view metric_title(LeaderboardMetric metric) {
  static constexpr std::array<std::string_view, 4> kTitles = {"Top donateurs", "Top tapoteurs", "Top gifteur",
                                                              "Top combo"};
  return kTitles[static_cast<std::size_t>(metric)];
}

std::optional<std::string> normalize_color(std::string_view text) {
  text = trim_white_space(text);
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::string color = "#";
  for (char c : text.substr(1)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    color += ascii_lower(c);
  }
  return color;
}

std::string command_or_default(std::string_view text, std::string_view fallback) {
  constexpr std::string_view kFullWidthBang = "\xEF\xBC\x81";  // U+FF01
  std::string command(trim_white_space(text));
  if (command.starts_with(kFullWidthBang)) command = "!" + command.substr(kFullWidthBang.size());
  std::vector<std::size_t> starts;  // where each character begins
  for (std::size_t i = 0; i < command.size(); ++i) {
    if ((static_cast<unsigned char>(command[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  if (starts.empty() || starts.size() > 20) return std::string(fallback);
  const std::string_view view = command;
  for (std::size_t start : starts) {
    // White space at a character start moves the trimmed rest further on.
    if (trim_white_space(view.substr(start)).data() != view.data() + start) return std::string(fallback);
  }
  return command;
}

OverlaySettings default_overlay_settings(OverlayKind kind) { return {kind, kind_record(kind).defaults}; }

OverlaySettings leaderboard_settings(LeaderboardSettings record) {
  return {OverlayKind::leaderboard, std::move(record)};
}

Json serialize_overlay_settings(const OverlaySettings& settings) {
  return std::visit([](const auto& record) -> Json { return sorted_by_key(write_record(record)); }, settings.record());
}

std::expected<OverlaySettings, std::string> parse_overlay_settings(OverlayKind kind, const Json& stored) {
  KindRecord entry = kind_record(kind);
  const Json empty = boost::json::object();
  const Json& value = stored.is_null() ? empty : stored;
  std::string error;
  std::visit(
      [&](auto& record) {
        if (entry.reading == Reading::strict) {
          if (auto status = read_record_strict(json::MapTag{}, value, record); !status) {
            error = std::string(kInvalidSettings) + status.error().to_string();
          }
        } else {
          read_record_lenient(value, record);
        }
      },
      entry.defaults);
  if (!error.empty()) return std::unexpected(std::move(error));
  return OverlaySettings(kind, std::move(entry.defaults));
}

OverlaySettings normalize_overlay_settings(OverlaySettings settings) {
  std::visit(
      [kind = settings.kind_](auto& record) {
        using R = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<R, WheelSettings>) {
          record = normalize_wheel_settings(std::move(record), kind == OverlayKind::loup_louve);
        } else {
          normalize_record(record);
        }
      },
      settings.record_);
  return settings;
}

Json sorted_by_key(Json value) {
  if (auto* array = value.if_array()) {
    for (auto& element : *array) element = sorted_by_key(std::move(element));
  } else if (auto* object = value.if_object()) {
    std::vector<std::pair<std::string, Json>> members;
    members.reserve(object->size());
    for (auto& member : *object)
      members.emplace_back(std::string(member.key()), sorted_by_key(std::move(member.value())));
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    boost::json::object sorted;
    sorted.reserve(members.size());
    for (auto& [key, member] : members) sorted.emplace(key, std::move(member));
    return sorted;
  }
  return value;
}

}  // namespace trovalen::overlay_store
