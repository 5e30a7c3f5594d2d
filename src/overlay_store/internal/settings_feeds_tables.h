// The tables of the alerts, chat, event list, tap card, identity card, goal bar and action feed
// records, with the codecs and rules only they use. Internal: the settings dispatch and the
// records' own code include it.
#pragma once

#include "base/text.h"
#include "overlay_store/internal/shared_rules.h"
#include "overlay_store/settings.h"
#include "overlay_store/settings_feeds.h"
#include "overlay_store/settings_table.h"
#include "presets/checks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace trovalen::overlay_store {

// A list of numbers that keeps the elements that are whole numbers in range and leaves out the
// others; a value that is no array gives an empty list.
struct NumberList {
  static Json write(const std::vector<std::uint64_t>& values) { return to_json_value(json::MapTag{}, values); }
  static json::Status read(json::MapTag, const Json& json, std::vector<std::uint64_t>& out);
};

// A list of links written as its array, read element by element: a value that is no array gives
// no links, an element that does not read or whose ids are not valid is left out.
struct LinkList {
  static Json write(const std::vector<RuleLink>& links) { return to_json_value(json::MapTag{}, links); }
  static json::Status read(json::MapTag, const Json& json, std::vector<RuleLink>& out);
};

namespace rule {

template <std::size_t Limit>
struct Links {
  static void apply(std::vector<RuleLink>& links) { links = bounded_links(std::move(links), Limit); }
};

// A chat command, `Default` when it is not one.
template <Literal Default>
struct Command {
  static void apply(std::string& value) { value = command_or_default(value, Default.view()); }
};

template <std::size_t MaxWords, std::size_t MaxChars>
struct Words {
  static void apply(std::vector<std::string>& words) { words = clean_word_list(words, MaxWords, MaxChars); }
};

// Lo to Hi, else Fallback.
template <std::uint64_t Lo, std::uint64_t Hi, std::uint64_t Fallback>
struct InRangeOr {
  template <class T>
  static void apply(T& value) {
    if ((Lo > 0 && value < Lo) || value > Hi) value = static_cast<T>(Fallback);
  }
};

// A "#rrggbb" colour in lower case, or `Default`.
template <Literal Default>
struct ColorOr {
  static void apply(std::string& value) { value = normalize_color(value).value_or(std::string(Default.view())); }
};

template <std::int64_t Lo, std::int64_t Hi>
struct SignedClamp {
  template <class T>
  static void apply(T& value) {
    value = static_cast<T>(std::clamp<std::int64_t>(value, Lo, Hi));
  }
};

template <std::uint32_t Max>
struct Seconds {
  static void apply(double& value) { value = bounded_seconds(value, Max); }
};

struct Milestones {
  static void apply(std::vector<std::uint64_t>& values) { values = bounded_milestones(std::move(values)); }
};

}  // namespace rule

// ---- Alerts -------------------------------------------------------------------------------------

template <>
struct SettingsTable<AlertTypeSettings> {
  using R = AlertTypeSettings;
  static constexpr std::array fields = {
      field<&R::enabled>("enabled"),
      field<&R::text>("text"),
      field<&R::sound, Plain, rule::Sound>("sound"),
      field<&R::duration_s, Plain, rule::Clamp<2, 20>>("duration_s"),
  };
};

template <>
struct SettingsTable<AlertsSettings> {
  using R = AlertsSettings;
  // A type present in the stored settings is read over the defaults of a type on its own, not
  // over the alerts' default for it.
  static constexpr std::array fields = {
      field<&R::min_diamonds, Plain, rule::AtMost<10'000'000>>("min_diamonds"),
      field<&R::gift, Salvaged>("gift"),
      field<&R::follow, Salvaged>("follow"),
      field<&R::subscribe, Salvaged>("subscribe"),
      field<&R::share, Salvaged>("share"),
      field<&R::alert_design, Plain, rule::Design<300>>("alert_design", OnBad::keep_default, Omit::when_default),
  };
  static void finish(R& record);
};

// ---- Chat and event list ------------------------------------------------------------------------

template <>
struct SettingsTable<ChatSettings> {
  using R = ChatSettings;
  static constexpr std::array fields = {
      field<&R::max_messages, Plain, rule::OneTo<30>>("max_messages"),
      field<&R::lifetime_s, Plain, rule::AtMost<3600>>("lifetime_s"),
      field<&R::direction>("direction"),
      field<&R::hide_commands>("hide_commands"),
      field<&R::blocked_words, Plain, rule::Words<200, 60>>("blocked_words"),
      field<&R::hide_links>("hide_links"),
      field<&R::show_avatars>("show_avatars"),
      field<&R::chat_design, Plain, rule::Design<300>>("chat_design", OnBad::keep_default, Omit::when_default),
  };
};

template <>
struct SettingsTable<EventsSettings> {
  using R = EventsSettings;
  static constexpr std::array fields = {
      field<&R::follows>("follows"),
      field<&R::gifts>("gifts"),
      field<&R::min_diamonds, Plain, rule::AtMost<10'000'000>>("min_diamonds"),
      field<&R::shares>("shares"),
      field<&R::subscribes>("subscribes"),
      field<&R::results>("results"),
      field<&R::layout>("layout"),
      field<&R::max_entries, Plain, rule::OneTo<20>>("max_entries"),
      field<&R::ticker_speed, Plain, rule::OneTo<10>>("ticker_speed"),
      field<&R::titre, Plain, rule::Text<60>>("titre"),
      field<&R::events_design, Plain, rule::Design<300>>("events_design", OnBad::keep_default, Omit::when_default),
  };
};

// ---- Cards --------------------------------------------------------------------------------------

template <>
struct SettingsTable<TapCardSettings> {
  using R = TapCardSettings;
  static constexpr std::array fields = {
      field<&R::command_enabled>("command_enabled"),
      field<&R::command, Plain, rule::Command<"!tap">>("command"),
      field<&R::milestones_enabled>("milestones_enabled"),
      field<&R::milestones, Plain, rule::Milestones>("milestones"),
      field<&R::duration_s, Plain, rule::Clamp<3, 30>>("duration_s"),
      field<&R::viewer_cooldown_s, Plain, rule::AtMost<600>>("viewer_cooldown_s"),
      field<&R::global_cooldown_s, Plain, rule::AtMost<60>>("global_cooldown_s"),
      field<&R::sound, Plain, rule::Sound>("sound"),
      field<&R::rarity_by_level>("rarity_by_level"),
  };
};

template <>
struct SettingsTable<IdCardSettings> {
  using R = IdCardSettings;
  static constexpr std::array fields = {
      field<&R::command_enabled>("command_enabled"),
      field<&R::command, Plain, rule::Command<"!carte">>("command"),
      field<&R::duration_s, Plain, rule::Clamp<3, 30>>("duration_s"),
      field<&R::viewer_cooldown_s, Plain, rule::AtMost<600>>("viewer_cooldown_s"),
      field<&R::global_cooldown_s, Plain, rule::AtMost<60>>("global_cooldown_s"),
      field<&R::look>("look"),
      field<&R::rarity_by_level>("rarity_by_level"),
      field<&R::sound, Plain, rule::Sound>("sound"),
      field<&R::card_design, Plain, rule::Design<120>>("card_design"),
      field<&R::anim>("anim"),
      field<&R::anim_speed>("anim_speed"),
      field<&R::anim_intensity>("anim_intensity"),
  };
};

// ---- Goal bar -----------------------------------------------------------------------------------

namespace rule {
// Every palier 1 to 1,000,000,000, ascending, each once, the 10 smallest.
struct Paliers {
  static void apply(std::vector<std::uint64_t>& values);
};
}  // namespace rule

template <>
struct SettingsTable<GoalSettings> {
  using R = GoalSettings;
  static constexpr std::array fields = {
      field<&R::metric>("metric"),
      field<&R::target, Plain, rule::OneTo<1'000'000'000>>("target"),
      field<&R::titre, Plain, rule::Text<60>>("titre"),
      field<&R::periode>("periode"),
      field<&R::on_reach>("on_reach"),
      field<&R::step, Plain, rule::OneTo<1'000'000'000>>("step"),
      field<&R::links, LinkList, rule::Links<3>>("links"),
      field<&R::look, Plain, rule::Design<53>>("look"),
      field<&R::paliers, Plain, rule::Paliers>("paliers"),
      field<&R::celebration>("celebration"),
      field<&R::celebration_look, Plain, rule::InRangeOr<1, 6, 1>>("celebration_look"),
      field<&R::bar_pos>("bar_pos"),
  };
  // Climbing paliers needs at least one, and the first is the target.
  static void finish(R& record);
};

// ---- Action feed --------------------------------------------------------------------------------

template <>
struct SettingsTable<FeedSettings> {
  using R = FeedSettings;
  static constexpr std::array fields = {
      field<&R::max_rows, Plain, rule::OneTo<20>>("max_rows"),
      field<&R::lifetime_s, Plain, rule::AtMost<600>>("lifetime_s"),
      field<&R::hide_failed>("hide_failed"),
      field<&R::show_game>("show_game"),
      field<&R::show_user>("show_user"),
  };
};

// ---- Win counter --------------------------------------------------------------------------------

template <>
struct SettingsTable<WinAction> {
  using R = WinAction;
  static constexpr std::array fields = {field<&R::game>("game"), field<&R::action_id>("action_id"),
                                        field<&R::param>("param")};
};

template <>
struct SettingsTable<WinGift> {
  using R = WinGift;
  static constexpr std::array fields = {field<&R::gift_id>("gift_id"), field<&R::side>("side"),
                                        field<&R::value>("value")};
};

namespace rule {
struct WinActionRule {
  static void apply(std::optional<WinAction>& action) { action = normalize_win_action(std::move(action)); }
};
struct WinGifts {
  static void apply(std::vector<WinGift>& gifts) { gifts = bounded_win_gifts(gifts); }
};
// Zeros and repeats left out, at most 100 ids.
struct HiddenIds {
  static void apply(std::vector<std::uint64_t>& ids);
};
// At most 64 bytes, each an ASCII letter, digit or one of "-_.:"; else empty.
struct SceneId {
  static void apply(std::string& scene);
};
}  // namespace rule

template <>
struct SettingsTable<WinSettings> {
  using R = WinSettings;
  static constexpr std::array fields = {
      field<&R::mot, Plain, rule::TextOr<12, "WIN">>("mot"),
      field<&R::plus_color, Plain, rule::ColorOr<"#1e7bff">>("plus_color"),
      field<&R::minus_color, Plain, rule::ColorOr<"#ff1f1f">>("minus_color"),
      field<&R::outline, Plain, rule::ColorOr<"#000000">>("outline"),
      field<&R::gap_px, Plain, rule::AtMost<200>>("gap_px"),
      field<&R::margin_px, Plain, rule::AtMost<300>>("margin_px"),
      field<&R::valign>("valign"),
      field<&R::sort>("sort"),
      field<&R::show_name>("show_name"),
      field<&R::look, Plain, rule::InRangeOr<1, 10, 1>>("look"),
      field<&R::animate>("animate"),
      field<&R::image_pct, Plain, rule::Clamp<50, 200>>("image_pct"),
      field<&R::text_pct, Plain, rule::Clamp<50, 200>>("text_pct"),
      field<&R::counter>("counter"),
      field<&R::plus_action, Plain, rule::WinActionRule>("plus_action"),
      field<&R::minus_action, Plain, rule::WinActionRule>("minus_action"),
      field<&R::manual, SalvagedList, rule::WinGifts>("manual"),
      field<&R::hidden, NumberList, rule::HiddenIds>("hidden"),
      field<&R::scene, Plain, rule::SceneId>("scene"),
  };
};

// ---- Valorant -----------------------------------------------------------------------------------

template <>
struct SettingsTable<ValorantSettings> {
  using R = ValorantSettings;
  static constexpr std::array fields = {
      field<&R::name>("name"),
      field<&R::tag>("tag"),
      field<&R::region>("region"),
      field<&R::refresh_s, Plain, rule::Clamp<60, 600>>("refresh_s"),
      field<&R::show_rank>("show_rank"),
      field<&R::show_today>("show_today"),
      field<&R::show_matches>("show_matches"),
      field<&R::show_extra>("show_extra"),
      field<&R::matches_shown, Plain, rule::OneTo<5>>("matches_shown"),
      field<&R::look, Plain, rule::InRangeOr<1, 7, 1>>("look"),
      field<&R::accent, Plain, rule::ColorOr<"#ff4655">>("accent"),
      field<&R::win_color, Plain, rule::ColorOr<"#3ee6a8">>("win_color"),
      field<&R::loss_color, Plain, rule::ColorOr<"#ff4655">>("loss_color"),
      field<&R::scale_pct, Plain, rule::Clamp<50, 200>>("scale_pct"),
  };
  // The name and the tag stand or fall together.
  static void finish(R& record) { normalize_riot_id(record.name, record.tag); }
};

// ---- Timer --------------------------------------------------------------------------------------

// A decimal written as a number, or null when it is not finite (which reads as no value).
struct Decimal {
  static Json write(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }
  static json::Status read(json::MapTag tag, const Json& json, double& out) { return Plain::read(tag, json, out); }
};

namespace rule {
struct GiftTimes {
  static void apply(std::vector<GiftTime>& entries);
};
struct HexId {
  static void apply(std::string& value) { value = normalize_hex_id(value).value_or(std::string()); }
};
struct MediaImage {
  static void apply(std::string& value) {
    if (!is_media_item_path(value)) value.clear();
  }
};
}  // namespace rule

template <>
struct SettingsTable<TimerPortrait> {
  using R = TimerPortrait;
  static constexpr std::array fields = {
      field<&R::agent, Plain, rule::HexId>("agent"),
      field<&R::image, Plain, rule::MediaImage>("image"),
      field<&R::show>("show"),
      field<&R::size, Plain, rule::Clamp<40, 200>>("size"),
      field<&R::zoom, Plain, rule::Clamp<100, 300>>("zoom"),
      field<&R::x, Plain, rule::SignedClamp<-100, 100>>("x"),
      field<&R::y, Plain, rule::SignedClamp<-100, 100>>("y"),
      field<&R::opacity, Plain, rule::AtMost<100>>("opacity"),
      field<&R::fit>("fit"),
  };
};

template <>
struct SettingsTable<TimerSettings> {
  using R = TimerSettings;
  static constexpr std::array fields = {
      field<&R::title, Plain, rule::Text<40>>("title"),
      field<&R::start_s, Plain, rule::OneTo<3'599'999>>("start_s"),
      field<&R::gift_mode>("gift_mode"),
      field<&R::per_coin_s, Decimal, rule::Seconds<600>>("per_coin_s"),
      field<&R::per_gift_s, Decimal, rule::Seconds<3600>>("per_gift_s"),
      field<&R::gift_times, Plain, rule::GiftTimes>("gift_times"),
      field<&R::follow_s, Decimal, rule::Seconds<3600>>("follow_s"),
      field<&R::share_s, Decimal, rule::Seconds<3600>>("share_s"),
      field<&R::sub_s, Decimal, rule::Seconds<3600>>("sub_s"),
      field<&R::likes_every, Plain, rule::OneTo<1'000'000>>("likes_every"),
      field<&R::likes_s, Decimal, rule::Seconds<3600>>("likes_s"),
      field<&R::cap_s>("cap_s"),
      field<&R::count_while_paused>("count_while_paused"),
      field<&R::format>("format"),
      field<&R::show_bar>("show_bar"),
      field<&R::show_adds>("show_adds"),
      field<&R::show_who>("show_who"),
      field<&R::end_text, Plain, rule::TextOr<60, kTimeUpText>>("end_text"),
      field<&R::links, LinkList, rule::Links<3>>("links"),
      field<&R::end_sound, Plain, rule::Sound>("end_sound"),
      field<&R::reset_each_zeza>("reset_each_zeza"),
      field<&R::auto_start_zeza>("auto_start_zeza"),
      field<&R::look, Plain, rule::InRangeOr<0, 72, 1>>("look"),
      field<&R::show_rate>("show_rate"),
      field<&R::rate_text, Plain, rule::Text<40>>("rate_text"),
      field<&R::deco>("deco"),
      field<&R::deco_opacity, Plain, rule::AtMost<100>>("deco_opacity"),
      field<&R::portrait, Salvaged>("portrait"),
  };
  // The cap, when there is one, is never below the starting time; the portrait's own fields are
  // brought into range with the timer's.
  static void finish(R& record) {
    if (record.cap_s != 0) record.cap_s = std::clamp<std::uint32_t>(record.cap_s, record.start_s, 3'599'999);
    normalize_record(record.portrait);
  }
};

// ---- Word board ---------------------------------------------------------------------------------

namespace rule {
// Line breaks become commas (the words' separator) before the text is cleaned and cut to 400
// characters.
struct WordList {
  static void apply(std::string& words) {
    std::replace_if(
        words.begin(), words.end(), [](char c) { return c == '\r' || c == '\n'; }, ',');
    words = sanitize_text(words, 400);
  }
};
}  // namespace rule

template <>
struct SettingsTable<WordBoardSettings> {
  using R = WordBoardSettings;
  static constexpr std::array fields = {
      field<&R::words, Plain, rule::WordList>("words"),
      field<&R::titre, Plain, rule::TextOr<40, "TOP SPAM">>("titre"),
      field<&R::lignes, Plain, rule::OneTo<10>>("lignes"),
      field<&R::reset_each_zeza>("reset_each_zeza"),
      field<&R::show_word>("show_word"),
      field<&R::word_size, Plain, rule::Clamp<50, 400>>("word_size"),
      field<&R::round_enabled>("round_enabled"),
      field<&R::round_s, Plain, rule::Clamp<60, 3600>>("round_s"),
  };
};

}  // namespace trovalen::overlay_store
