// The field tables of the game overlays' settings records, with the codecs and rules they add to
// the framework: links and sounds, lists of small records read element by element, a pair of
// teams, texts that fall back to a default. Only the settings code includes this header.
#pragma once

#include "overlay_store/internal/shared_rules.h"
#include "overlay_store/settings_games.h"
#include "overlay_store/settings_table.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

// ---- Codecs ----------------------------------------------------------------------------------------

// A link that never fails to read: one that does not read, or names an id that cannot be a link
// id, is none.
struct LenientLink {
  static Json write(const std::optional<RuleLink>& link);
  static json::Status read(json::MapTag, const Json& json, std::optional<RuleLink>& out) {
    out = read_rule_link(json);
    return {};
  }
};

// A sound of the sound library or none: null is none; any other value reads as a sound or fails.
struct OptionalSound {
  static Json write(const std::optional<RuleSound>& sound);
  static json::Status read(json::MapTag, const Json& json, std::optional<RuleSound>& out);
};

// Exactly N records, each read strictly over the blank record; anything else fails.
struct ExactArray {
  template <TableRecord T, std::size_t N>
  static Json write(const std::array<T, N>& values) {
    boost::json::array array;
    for (const auto& value : values) array.push_back(write_record(value));
    return array;
  }
  template <TableRecord T, std::size_t N>
  static json::Status read(json::MapTag tag, const Json& json, std::array<T, N>& out) {
    const auto* array = json.if_array();
    if (!array) return std::unexpected(json::kind_mismatch("une liste", json));
    if (array->size() != N) {
      return std::unexpected(json::MapError{"liste de " + std::to_string(N) + " valeurs attendue", {}});
    }
    std::array<T, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
      const auto step = tag.element_step(i);
      if (auto status = read_record_strict(tag.at(step), (*array)[i], values[i]); !status) {
        status.error().in_index(i);
        return status;
      }
    }
    out = std::move(values);
    return {};
  }
};

// ---- Rules -----------------------------------------------------------------------------------------

namespace rule {

// A link whose ids cannot be link ids is removed.
struct Link {
  static void apply(std::optional<RuleLink>& link);
};

// The valid colours in lower case, the first six of them.
struct HeartColors {
  static void apply(std::vector<std::string>& colors);
};

// A name that is not a file name of the media library is removed.
struct LibraryMedia {
  static void apply(std::optional<std::string>& media);
};

// At most 12 symbols, at least 3 (completed from the default rows), each cleaned with a weight of
// 1 to 100.
struct SlotSymbols {
  static void apply(std::vector<SlotSymbol>& symbols);
};

// Each team's name and colour, or the built-in team's of its side; a bad link removed.
struct BattleTeams {
  static void apply(std::array<BattleTeam, 2>& teams);
};

}  // namespace rule

// ---- Tables ------------------------------------------------------------------------------------------

template <>
struct SettingsTable<JarSettings> {
  using R = JarSettings;
  static constexpr std::array fields = {
      field<&R::min_diamonds, Plain, rule::AtMost<10'000'000>>("min_diamonds"),
      field<&R::coin_mode>("coin_mode"),
      field<&R::coins_per_piece, Plain, rule::OneTo<10'000>>("coins_per_piece"),
      field<&R::max_per_send, Plain, rule::OneTo<100>>("max_per_send"),
      field<&R::capacity, Plain, rule::Clamp<10, 500>>("capacity"),
      field<&R::when_full>("when_full"),
      field<&R::show_total>("show_total"),
      field<&R::titre, Plain, rule::Text<60>>("titre"),
      field<&R::coin_size, Plain, rule::Clamp<20, 96>>("coin_size"),
  };
};

template <>
struct SettingsTable<CannonSettings> {
  using R = CannonSettings;
  static constexpr std::array fields = {
      field<&R::min_diamonds, Plain, rule::AtMost<10'000'000>>("min_diamonds"),
      field<&R::side>("side"),
      field<&R::max_shots, Plain, rule::OneTo<30>>("max_shots"),
      field<&R::banner>("banner"),
      field<&R::text, Plain, rule::TextOr<120, kCannonText>>("text"),
      field<&R::show_avatar>("show_avatar"),
      field<&R::speed, Plain, rule::Clamp<50, 200>>("speed"),
  };
};

template <>
struct SettingsTable<HeartsSettings> {
  using R = HeartsSettings;
  static constexpr std::array fields = {
      field<&R::likes_per_heart, Plain, rule::OneTo<100>>("likes_per_heart"),
      field<&R::max_per_batch, Plain, rule::OneTo<50>>("max_per_batch"),
      field<&R::max_on_screen, Plain, rule::Clamp<10, 200>>("max_on_screen"),
      field<&R::palette>("palette"),
      field<&R::colors, Plain, rule::HeartColors>("colors"),
      field<&R::size, Plain, rule::Clamp<16, 96>>("size"),
      field<&R::height, Plain, rule::Clamp<20, 100>>("height"),
      field<&R::nick_from, Plain, rule::AtMost<1'000'000>>("nick_from"),
      field<&R::origin>("origin"),
  };
};

template <>
struct SettingsTable<MediaSettings> {
  using R = MediaSettings;
  static constexpr std::array fields = {
      field<&R::media, Plain, rule::LibraryMedia>("media"),
      field<&R::position>("position"),
      field<&R::size, Plain, rule::Clamp<10, 100>>("size"),
      field<&R::caption, Plain, rule::Text<80>>("caption"),
      field<&R::duration_s, Plain, rule::OneTo<60>>("duration_s"),
      field<&R::until_end>("until_end"),
      field<&R::video_sound>("video_sound"),
  };
};

// A case's team, colour and text depend on the wheel's kind and the case's position: the wheel's
// own normalisation settles them after these rules.
template <>
struct SettingsTable<WheelSegment> {
  using R = WheelSegment;
  static constexpr std::array fields = {
      field<&R::text>("text"),
      field<&R::color>("color"),
      field<&R::weight, Plain, rule::OneTo<100>>("weight"),
      field<&R::team>("team"),
      field<&R::link, LenientLink, rule::Link>("link"),
  };
};

template <>
struct SettingsTable<WheelSettings> {
  using R = WheelSettings;
  static constexpr std::array fields = {
      field<&R::shape>("shape"),
      field<&R::segments, SalvagedList>("segments"),
      field<&R::size, Plain, rule::Clamp<240, 1000>>("size"),
      field<&R::pointer>("pointer"),
      field<&R::spin_s, Plain, rule::Clamp<3, 15>>("spin_s"),
      field<&R::result_s, Plain, rule::OneTo<30>>("result_s"),
      field<&R::result_text, Plain, rule::TextOr<120, kWheelResultText>>("result_text"),
      field<&R::hide_idle>("hide_idle"),
      field<&R::show_launcher>("show_launcher"),
      field<&R::tick_sound, OptionalSound, rule::Sound>("tick_sound"),
      field<&R::win_sound, OptionalSound, rule::Sound>("win_sound"),
  };
};

template <>
struct SettingsTable<SlotSymbol> {
  using R = SlotSymbol;
  static constexpr std::array fields = {
      field<&R::symbol>("symbol"),
      field<&R::weight>("weight"),
  };
};

template <>
struct SettingsTable<SlotsSettings> {
  using R = SlotsSettings;
  static constexpr std::array fields = {
      field<&R::symbols, SalvagedList, rule::SlotSymbols>("symbols"),
      field<&R::jackpot_link, LenientLink, rule::Link>("jackpot_link"),
      field<&R::pair_link, LenientLink, rule::Link>("pair_link"),
      field<&R::lose_link, LenientLink, rule::Link>("lose_link"),
      field<&R::forced_jackpot_pct, Plain, rule::AtMost<50>>("forced_jackpot_pct"),
      field<&R::jackpot_text, Plain, rule::TextOr<120, kJackpotText>>("jackpot_text"),
      field<&R::pair_text, Plain, rule::TextOr<120, kPairText>>("pair_text"),
      field<&R::lose_text, Plain, rule::TextOr<120, kLoseText>>("lose_text"),
      field<&R::spin_s, Plain, rule::Clamp<2, 10>>("spin_s"),
      field<&R::result_s, Plain, rule::OneTo<30>>("result_s"),
      field<&R::size, Plain, rule::Clamp<60, 200>>("size"),
      field<&R::hide_idle>("hide_idle"),
      field<&R::show_launcher>("show_launcher"),
      field<&R::spin_sound, OptionalSound, rule::Sound>("spin_sound"),
      field<&R::jackpot_sound, OptionalSound, rule::Sound>("jackpot_sound"),
      field<&R::pair_sound, OptionalSound, rule::Sound>("pair_sound"),
      field<&R::lose_sound, OptionalSound, rule::Sound>("lose_sound"),
  };
};

template <>
struct SettingsTable<BattleTeam> {
  using R = BattleTeam;
  static constexpr std::array fields = {
      field<&R::name>("name"),
      field<&R::color>("color"),
      field<&R::gift_id>("gift_id"),
      field<&R::link, LenientLink>("link"),
  };
};

template <>
struct SettingsTable<BattleSettings> {
  using R = BattleSettings;
  static constexpr std::array fields = {
      field<&R::title, Plain, rule::TextOr<60, kBattleTitle>>("title"),
      field<&R::teams, ExactArray, rule::BattleTeams>("teams"),
      field<&R::points>("points"),
      field<&R::mode>("mode"),
      field<&R::goal, Plain, rule::OneTo<1'000'000>>("goal"),
      field<&R::timer_s, Plain, rule::Clamp<10, 3600>>("timer_s"),
      field<&R::auto_restart>("auto_restart"),
      field<&R::restart_s, Plain, rule::Clamp<3, 120>>("restart_s"),
      field<&R::reset_each_zeza>("reset_each_zeza"),
      field<&R::win_sound, OptionalSound, rule::Sound>("win_sound"),
  };
};

template <>
struct SettingsTable<RaceSettings> {
  using R = RaceSettings;
  static constexpr std::array fields = {
      field<&R::title, Plain, rule::TextOr<60, kRaceTitle>>("title"),
      field<&R::min_coins, Plain, rule::OneTo<100'000>>("min_coins"),
      field<&R::finish_coins, Plain, rule::Clamp<10, 1'000'000>>("finish_coins"),
      field<&R::lanes, Plain, rule::Clamp<3, 10>>("lanes"),
      field<&R::auto_start>("auto_start"),
      field<&R::auto_restart>("auto_restart"),
      field<&R::restart_s, Plain, rule::Clamp<3, 120>>("restart_s"),
      field<&R::reset_each_zeza>("reset_each_zeza"),
      field<&R::link, LenientLink, rule::Link>("link"),
      field<&R::win_sound, OptionalSound, rule::Sound>("win_sound"),
  };
};

template <>
struct SettingsTable<ThroneSettings> {
  using R = ThroneSettings;
  static constexpr std::array fields = {
      field<&R::title, Plain, rule::TextOr<60, kThroneTitle>>("title"),
      field<&R::min_coins, Plain, rule::OneTo<100'000>>("min_coins"),
      field<&R::announce_s, Plain, rule::Clamp<2, 30>>("announce_s"),
      field<&R::rule_gap_s, Plain, rule::AtMost<3600>>("rule_gap_s"),
      field<&R::challengers, Plain, rule::AtMost<5>>("challengers"),
      field<&R::reset_each_zeza>("reset_each_zeza"),
      field<&R::auto_start>("auto_start"),
      field<&R::link, LenientLink, rule::Link>("link"),
      field<&R::dethrone_sound, OptionalSound, rule::Sound>("dethrone_sound"),
  };
};

template <>
struct SettingsTable<AuctionSettings> {
  using R = AuctionSettings;
  static constexpr std::array fields = {
      field<&R::item, Plain, rule::TextOr<60, kAuctionItem>>("item"),
      field<&R::duration_s, Plain, rule::Clamp<30, 1800>>("duration_s"),
      field<&R::min_coins, Plain, rule::OneTo<100'000>>("min_coins"),
      field<&R::extend>("extend"),
      field<&R::extend_s, Plain, rule::Clamp<5, 60>>("extend_s"),
      field<&R::rows, Plain, rule::Clamp<3, 10>>("rows"),
      field<&R::reset_each_zeza>("reset_each_zeza"),
      field<&R::link, LenientLink, rule::Link>("link"),
      field<&R::win_sound, OptionalSound, rule::Sound>("win_sound"),
  };
};

}  // namespace trovalen::overlay_store
