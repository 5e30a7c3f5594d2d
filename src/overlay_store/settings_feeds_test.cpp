#include "base/json.h"
#include "overlay_store/instance.h"
#include "overlay_store/settings.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace trovalen::overlay_store {
namespace {
namespace feeds_test {

Json parse(std::string_view text) { return json::parse_strict(text).value(); }

// The record of `kind` read from `stored`, brought into range when `normalized`.
template <class R>
R read_as(OverlayKind kind, std::string_view stored, bool normalized = false) {
  auto settings = parse_overlay_settings(kind, parse(stored));
  EXPECT_TRUE(settings) << (settings ? "" : settings.error());
  if (!settings) return R{};
  if (normalized) settings = normalize_overlay_settings(std::move(*settings));
  const R* record = settings->get_if<R>();
  EXPECT_TRUE(record);
  return record ? *record : R{};
}

constexpr std::string_view kSound = "s-0123456789abcdef.mp3";

// The written defaults, in the order the pages and the export files see them.
TEST(FeedSettingsWriting, DefaultsAreWrittenWithSortedKeysAndDesignsLeftOut) {
  const std::pair<OverlayKind, std::string_view> cases[] = {
      {OverlayKind::alerts,
       R"({"follow":{"duration_s":5,"enabled":true,"sound":null,"text":"{pseudo} vous suit !"},)"
       R"("gift":{"duration_s":5,"enabled":true,"sound":null,"text":"{pseudo} a envoyé {cadeau}\u00a0×{nombre}"},)"
       R"("min_diamonds":1,)"
       R"("share":{"duration_s":5,"enabled":false,"sound":null,"text":"{pseudo} a partagé le live !"},)"
       R"("subscribe":{"duration_s":5,"enabled":true,"sound":null,"text":"{pseudo} s'est abonné !"}})"},
      {OverlayKind::chat,
       R"({"blocked_words":[],"direction":"bottom_up","hide_commands":true,"hide_links":true,"lifetime_s":0,)"
       R"("max_messages":8,"show_avatars":true})"},
      {OverlayKind::events,
       R"({"follows":true,"gifts":true,"layout":"list","max_entries":5,"min_diamonds":1,"results":true,)"
       R"("shares":true,"subscribes":true,"ticker_speed":5,"titre":""})"},
      {OverlayKind::tap_card,
       R"({"command":"!tap","command_enabled":true,"duration_s":10,"global_cooldown_s":3,)"
       R"("milestones":[1000,10000,100000],"milestones_enabled":true,"rarity_by_level":true,"sound":null,)"
       R"("viewer_cooldown_s":30})"},
      {OverlayKind::id_card,
       R"({"anim":true,"anim_intensity":"discrete","anim_speed":"normale","card_design":0,"command":"!carte",)"
       R"("command_enabled":true,"duration_s":12,"global_cooldown_s":3,"look":"holo","rarity_by_level":true,)"
       R"("sound":null,"viewer_cooldown_s":60})"},
      {OverlayKind::goal_bar,
       R"({"bar_pos":"haut","celebration":false,"celebration_look":1,"links":[],"look":0,"metric":"likes",)"
       R"("on_reach":"stop","paliers":[],"periode":"zeza","step":1000,"target":1000,"titre":"OBJECTIF"})"},
      {OverlayKind::action_feed,
       R"({"hide_failed":false,"lifetime_s":30,"max_rows":6,"show_game":true,"show_user":true})"},
      {OverlayKind::valorant,
       R"({"accent":"#ff4655","look":1,"loss_color":"#ff4655","matches_shown":5,"name":"","refresh_s":120,)"
       R"("region":"eu","scale_pct":100,"show_extra":true,"show_matches":true,"show_rank":true,"show_today":true,)"
       R"("tag":"","win_color":"#3ee6a8"})"},
      {OverlayKind::word_board,
       R"({"lignes":5,"reset_each_zeza":false,"round_enabled":false,"round_s":120,"show_word":true,)"
       R"("titre":"TOP SPAM","word_size":180,"words":""})"},
  };
  for (const auto& [kind, golden] : cases) {
    SCOPED_TRACE(enum_name(kind));
    EXPECT_EQ(json::to_compact(serialize_overlay_settings(default_overlay_settings(kind))),
              json::to_compact(parse(golden)));
  }
  EXPECT_EQ(default_alert_text(AlertType::gift).size(), 39u) << "a no-break space before the sign";
}

// Lenient kinds take their defaults from anything but an object; the goal bar refuses it.
TEST(FeedSettingsReading, AValueThatIsNoObjectGivesTheDefaultsOrFailsTheGoal) {
  for (auto kind : {OverlayKind::alerts, OverlayKind::chat, OverlayKind::events, OverlayKind::tap_card,
                    OverlayKind::id_card, OverlayKind::action_feed}) {
    for (const char* stored : {"[]", R"("x")", "3", "true"}) {
      EXPECT_EQ(parse_overlay_settings(kind, parse(stored)).value(), default_overlay_settings(kind))
          << enum_name(kind) << " " << stored;
    }
  }
  EXPECT_FALSE(parse_overlay_settings(OverlayKind::goal_bar, parse(R"("x")")));
}

struct KindCase {
  const char* name;
  OverlayKind kind;
  const char* stored;
  bool normalized;
  std::function<void(const OverlaySettings&)> check;
};

template <class R>
const R& as(const OverlaySettings& settings) {
  return *settings.get_if<R>();
}

// Per kind, a damaged value falls back alone, and the rules bring the rest into range.
TEST(FeedSettingsKinds, DamagedValuesFallBackAndRulesBringValuesIntoRange) {
  const KindCase cases[] = {
      {"chat direction of another case", OverlayKind::chat,
       R"({"direction": "Top_Down", "max_messages": 3, "hide_links": false})", false,
       [](const auto& s) {
         EXPECT_EQ(as<ChatSettings>(s).direction, ChatDirection::bottom_up);
         EXPECT_EQ(as<ChatSettings>(s).max_messages, 3u);
         EXPECT_FALSE(as<ChatSettings>(s).hide_links);
       }},
      {"chat direction as a null member", OverlayKind::chat, R"({"direction": {"top_down": null}})", false,
       [](const auto& s) {
         EXPECT_EQ(as<ChatSettings>(s).direction, ChatDirection::top_down);
         EXPECT_EQ(serialize_overlay_settings(s).at("direction"), "top_down");
       }},
      {"chat direction as a true member", OverlayKind::chat, R"({"direction": {"top_down": true}})", false,
       [](const auto& s) { EXPECT_EQ(as<ChatSettings>(s).direction, ChatDirection::bottom_up); }},
      {"chat bounds", OverlayKind::chat, R"({"max_messages": 0, "lifetime_s": 7200, "chat_design": 305})", true,
       [](const auto& s) {
         EXPECT_EQ(as<ChatSettings>(s).max_messages, 1u);
         EXPECT_EQ(as<ChatSettings>(s).lifetime_s, 3600u);
         EXPECT_EQ(as<ChatSettings>(s).chat_design, 0);
       }},
      {"chat upper bounds", OverlayKind::chat, R"({"max_messages": 100, "chat_design": 300})", true,
       [](const auto& s) {
         EXPECT_EQ(as<ChatSettings>(s).max_messages, 30u);
         EXPECT_EQ(as<ChatSettings>(s).chat_design, 300);
         EXPECT_EQ(serialize_overlay_settings(s).at("chat_design"), 300);
       }},
      {"chat negative count", OverlayKind::chat, R"({"max_messages": -1, "lifetime_s": 2.5})", false,
       [](const auto& s) { EXPECT_EQ(as<ChatSettings>(s), ChatSettings{}); }},
      {"chat words", OverlayKind::chat, R"({"blocked_words": [" Zut ", "zut", "", "m\u0001ot"]})", true,
       [](const auto& s) {
         EXPECT_EQ(as<ChatSettings>(s).blocked_words, (std::vector<std::string>{"Zut", "mot"}));
       }},
      {"chat words with a number", OverlayKind::chat, R"({"blocked_words": ["zut", 3]})", false,
       [](const auto& s) { EXPECT_TRUE(as<ChatSettings>(s).blocked_words.empty()); }},
      {"events layout object", OverlayKind::events, R"({"layout": {"ticker": null}, "titre": 5, "gifts": false})",
       false,
       [](const auto& s) {
         EXPECT_EQ(as<EventsSettings>(s).layout, EventsLayout::ticker);
         EXPECT_EQ(as<EventsSettings>(s).titre, "");
         EXPECT_FALSE(as<EventsSettings>(s).gifts);
       }},
      {"events bounds", OverlayKind::events,
       R"({"max_entries": 50, "ticker_speed": 0, "titre": "a\u0001b", "min_diamonds": 20000000, "events_design": 12})",
       true,
       [](const auto& s) {
         const auto& e = as<EventsSettings>(s);
         EXPECT_EQ(e.max_entries, 20u);
         EXPECT_EQ(e.ticker_speed, 1u);
         EXPECT_EQ(e.titre, "ab");
         EXPECT_EQ(e.min_diamonds, 10'000'000u);
         EXPECT_EQ(e.events_design, 12);
       }},
      {"tap card milestones", OverlayKind::tap_card,
       R"({"milestones": [100000, 500, 500, 0, 2000000000], "command": "! tap"})", true,
       [](const auto& s) {
         EXPECT_EQ(as<TapCardSettings>(s).milestones, (std::vector<std::uint64_t>{500, 100000}));
         EXPECT_EQ(as<TapCardSettings>(s).command, "!tap");
       }},
      {"tap card negative milestone", OverlayKind::tap_card, R"({"milestones": [5, -1], "duration_s": 60})", true,
       [](const auto& s) {
         EXPECT_EQ(as<TapCardSettings>(s).milestones, (std::vector<std::uint64_t>{1000, 10000, 100000}));
         EXPECT_EQ(as<TapCardSettings>(s).duration_s, 30u);
       }},
      {"tap card sound without a file", OverlayKind::tap_card, R"({"sound": {"volume": 50}, "command_enabled": false})",
       false,
       [](const auto& s) {
         EXPECT_FALSE(as<TapCardSettings>(s).sound);
         EXPECT_FALSE(as<TapCardSettings>(s).command_enabled);
       }},
      {"id card look and design", OverlayKind::id_card,
       R"({"look": "Neon", "card_design": 300, "anim_speed": "rapide", "anim_intensity": {"normale": null}})", false,
       [](const auto& s) {
         const auto& c = as<IdCardSettings>(s);
         EXPECT_EQ(c.look, IdCardLook::holo);
         EXPECT_EQ(c.card_design, 0);
         EXPECT_EQ(c.anim_speed, IdCardAnimSpeed::rapide);
         EXPECT_EQ(c.anim_intensity, IdCardAnimIntensity::normale);
       }},
      {"id card bounds", OverlayKind::id_card,
       R"({"card_design": 121, "duration_s": 1, "viewer_cooldown_s": 3600, "command": "\uFF01carte"})", true,
       [](const auto& s) {
         const auto& c = as<IdCardSettings>(s);
         EXPECT_EQ(c.card_design, 0);
         EXPECT_EQ(c.duration_s, 3u);
         EXPECT_EQ(c.viewer_cooldown_s, 600u);
         EXPECT_EQ(c.command, "!carte");
       }},
      {"id card design kept", OverlayKind::id_card, R"({"card_design": 120, "look": "neon"})", true,
       [](const auto& s) {
         EXPECT_EQ(as<IdCardSettings>(s).card_design, 120);
         EXPECT_EQ(as<IdCardSettings>(s).look, IdCardLook::neon);
       }},
      {"feed", OverlayKind::action_feed, R"({"max_rows": 0, "lifetime_s": 601, "hide_failed": "oui"})", true,
       [](const auto& s) {
         EXPECT_EQ(as<FeedSettings>(s), (FeedSettings{1, 600, false, true, true}));
       }},
      {"feed upper bound", OverlayKind::action_feed, R"({"max_rows": 21, "lifetime_s": 0})", true,
       [](const auto& s) {
         EXPECT_EQ(as<FeedSettings>(s), (FeedSettings{20, 0, false, true, true}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = parse_overlay_settings(c.kind, parse(c.stored));
    ASSERT_TRUE(settings) << settings.error();
    if (c.normalized) settings = normalize_overlay_settings(std::move(*settings));
    c.check(*settings);
    EXPECT_FALSE(serialize_overlay_settings(*settings).as_object().contains("inconnu"));
  }
}

// ---- Alerts ----

TEST(AlertsSettingsReading, ATypePresentIsReadOverTheDefaultsOfATypeAlone) {
  auto alerts = read_as<AlertsSettings>(OverlayKind::alerts, R"({"gift": {"text": "merci {pseudo}"}})");
  EXPECT_EQ(alerts.gift, (AlertTypeSettings{false, "merci {pseudo}", std::nullopt, 5}));
  EXPECT_EQ(alerts.follow, AlertsSettings{}.follow);
  EXPECT_EQ(alerts.min_diamonds, 1u);

  alerts = read_as<AlertsSettings>(OverlayKind::alerts, R"({"gift": true, "share": null})", true);
  EXPECT_EQ(alerts.gift, (AlertTypeSettings{false, std::string(default_alert_text(AlertType::gift)), std::nullopt, 5}));
  EXPECT_EQ(alerts.share.text, default_alert_text(AlertType::share));
  EXPECT_FALSE(alerts.share.enabled);

  alerts =
      read_as<AlertsSettings>(OverlayKind::alerts, R"({"follow": {"enabled": 1, "text": "hey", "duration_s": 8}})");
  EXPECT_EQ(alerts.follow, (AlertTypeSettings{false, "hey", std::nullopt, 8}));

  const std::string sound = fmt::format(R"({{"subscribe": {{"enabled": true, "sound": {{"file": "{}"}}}}}})", kSound);
  alerts = read_as<AlertsSettings>(OverlayKind::alerts, sound);
  ASSERT_TRUE(alerts.subscribe.sound);
  EXPECT_EQ(alerts.subscribe.sound->volume, 80);
  alerts = read_as<AlertsSettings>(OverlayKind::alerts, R"({"subscribe": {"enabled": true, "sound": {"volume": 3}}})");
  EXPECT_FALSE(alerts.subscribe.sound);
  EXPECT_TRUE(alerts.subscribe.enabled);
}

TEST(AlertsSettingsReading, ThresholdAndDesign) {
  const std::pair<const char*, std::uint32_t> thresholds[] = {
      {"-5", 1}, {"2.5", 1}, {"20000000", 20'000'000}, {R"("7")", 1}};
  for (const auto& [stored, expected] : thresholds) {
    EXPECT_EQ(
        read_as<AlertsSettings>(OverlayKind::alerts, fmt::format(R"({{"min_diamonds": {}}})", stored)).min_diamonds,
        expected)
        << stored;
  }
  const std::pair<const char*, std::uint16_t> designs[] = {{"12", 12},  {R"("12")", 0}, {"12.0", 0},  {"-1", 0},
                                                           {"true", 0}, {"null", 0},    {"350", 350}, {"70000", 0}};
  for (const auto& [stored, expected] : designs) {
    EXPECT_EQ(
        read_as<AlertsSettings>(OverlayKind::alerts, fmt::format(R"({{"alert_design": {}}})", stored)).alert_design,
        expected)
        << stored;
  }
  auto normalized =
      read_as<AlertsSettings>(OverlayKind::alerts, R"({"alert_design": 350, "min_diamonds": 20000000})", true);
  EXPECT_EQ(normalized.alert_design, 0);
  EXPECT_EQ(normalized.min_diamonds, 10'000'000u);
  auto written =
      serialize_overlay_settings(parse_overlay_settings(OverlayKind::alerts, parse(R"({"alert_design": 12})")).value());
  EXPECT_EQ(written.as_object().begin()->key(), "alert_design") << "first in byte order";
}

TEST(AlertsSettingsRules, BringEveryTypeIntoRange) {
  const std::string stored = fmt::format(
      R"({{"gift": {{"text": "   ", "duration_s": 0, "enabled": true}},
            "follow": {{"text": "{}", "duration_s": 60}},
            "subscribe": {{"text": "\u0001\u0002", "sound": {{"file": "{}", "start_ms": 600000}}}},
            "share": {{"text": "ok", "sound": {{"file": "{}", "volume": 49.5}}}}}})",
      std::string(200, 'a'), kSound, kSound);
  const auto alerts = read_as<AlertsSettings>(OverlayKind::alerts, stored, true);
  EXPECT_EQ(alerts.gift, (AlertTypeSettings{true, std::string(default_alert_text(AlertType::gift)), std::nullopt, 2}));
  EXPECT_EQ(alerts.follow.text, std::string(120, 'a'));
  EXPECT_EQ(alerts.follow.duration_s, 20u);
  EXPECT_EQ(alerts.subscribe.text, default_alert_text(AlertType::subscribe));
  EXPECT_FALSE(alerts.subscribe.sound) << "a sound starting at ten minutes cannot play";
  ASSERT_TRUE(alerts.share.sound);
  EXPECT_EQ(alerts.share.sound->volume, 50);
  EXPECT_EQ(alerts.share.text, "ok");
}

TEST(AlertsSettingsMigration, TheRetiredGiftAlertBecomesGiftAlertsOnly) {
  const AlertsSettings plain = legacy_alert_gift_settings(std::nullopt, std::nullopt);
  EXPECT_TRUE(plain.gift.enabled);
  EXPECT_EQ(plain.gift.duration_s, 5u);
  EXPECT_FALSE(plain.follow.enabled || plain.subscribe.enabled || plain.share.enabled);
  EXPECT_EQ(plain.follow.text, default_alert_text(AlertType::follow));

  const AlertsSettings large = legacy_alert_gift_settings(std::uint64_t{1} << 40, std::uint64_t{1} << 40);
  EXPECT_EQ(large.gift.duration_s, 20u);
  EXPECT_EQ(large.min_diamonds, 10'000'000u);

  Json stored = parse(R"({"kind": "alert_gift", "settings": {"duration_s": -3, "min_diamonds": 7, "autre": 1}})");
  EXPECT_EQ(migrate_overlay_value(stored), Migration::changed);
  EXPECT_EQ(stored.at("kind"), "alerts");
  const auto alerts = parse_overlay_settings(OverlayKind::alerts, stored.at("settings")).value();
  EXPECT_EQ(as<AlertsSettings>(alerts), legacy_alert_gift_settings(std::nullopt, 7));
  EXPECT_FALSE(stored.at("settings").as_object().contains("autre")) << "the old settings are replaced whole";
}

// ---- Goal bar ----

struct GoalCase {
  const char* name;
  const char* stored;
  bool reads;
  std::function<void(const GoalSettings&)> check = nullptr;
};

TEST(GoalSettingsReading, StrictFieldsFailTheReadLinksNeverDo) {
  const GoalCase cases[] = {
      {"empty", "{}", true, [](const auto& s) { EXPECT_EQ(s, GoalSettings{}); }},
      {"gift", R"({"metric": "gift:5655"})", true,
       [](const auto& s) {
         EXPECT_EQ(s.metric, (GoalMetric{GoalMetric::Tag::gift, 5655}));
       }},
      {"gift with zeros", R"({"metric": "gift:0005655"})", true,
       [](const auto& s) { EXPECT_EQ(goal_metric_text(s.metric), "gift:5655"); }},
      {"gift 0", R"({"metric": "gift:0"})", false},
      {"gift alone", R"({"metric": "gift:"})", false},
      {"gift letters", R"({"metric": "gift:12a"})", false},
      {"gift 21 digits", R"({"metric": "gift:000000000000000000001"})", false},
      {"gift too large", R"({"metric": "gift:18446744073709551616"})", false},
      {"gift capitals", R"({"metric": "GIFT:5655"})", false},
      {"points", R"({"metric": "points"})", false},
      {"metric number", R"({"metric": 1})", false},
      {"target 0", R"({"target": 0})", true, [](const auto& s) { EXPECT_EQ(s.target, 0u); }},
      {"target negative", R"({"target": -5})", false},
      {"target fraction", R"({"target": 2.5})", false},
      {"celebration text", R"({"celebration": "true"})", false},
      {"periode semaine", R"({"periode": "semaine"})", false},
      {"titre null", R"({"titre": null})", false},
      {"paliers number", R"({"paliers": 5})", false},
      {"links object", R"({"links": {"rule_id": "a", "scene_id": "b"}})", true,
       [](const auto& s) { EXPECT_TRUE(s.links.empty()); }},
      {"links filtered", R"({"links": [{"rule_id": "r-1", "scene_id": "S_2"}, {"rule_id": "r 1", "scene_id": "s"},
                                        {"rule_id": "r"}, ["r2", "s2"], 7]})",
       true,
       [](const auto& s) {
         EXPECT_EQ(s.links, (std::vector<RuleLink>{{"r-1", "S_2"}, {"r2", "s2"}}));
       }},
      {"positional", R"(["diamonds"])", true,
       [](const auto& s) {
         EXPECT_EQ(s.metric.tag, GoalMetric::Tag::diamonds);
         EXPECT_EQ(s.target, 1000u);
       }},
      {"thirteen values", R"(["likes", 1, "", "zeza", "stop", 1, [], 0, [], false, 1, "haut", 0])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = parse_overlay_settings(OverlayKind::goal_bar, parse(c.stored));
    ASSERT_EQ(read.has_value(), c.reads) << (read ? "" : read.error());
    if (!read) {
      EXPECT_TRUE(read.error().starts_with("Réglages invalides : ")) << read.error();
      continue;
    }
    if (c.check) c.check(as<GoalSettings>(*read));
  }
  EXPECT_NE(parse_overlay_settings(OverlayKind::goal_bar, parse(R"({"metric": "points"})"))
                .error()
                .find("objectif inconnu : points"),
            std::string::npos);
  const std::string long_id(65, 'a');
  EXPECT_TRUE(read_as<GoalSettings>(OverlayKind::goal_bar,
                                    fmt::format(R"({{"links": [{{"rule_id": "r", "scene_id": "{}"}}]}})", long_id))
                  .links.empty());
}

TEST(GoalSettingsRules, BringEveryFieldIntoRange) {
  auto goal = read_as<GoalSettings>(OverlayKind::goal_bar,
                                    R"({"target": 0, "step": 5000000000, "look": 54, "celebration_look": 7,
          "paliers": [500, 0, 500, 2000000000, 100],
          "links": [["a","b"], ["a","b"], ["c","d"], ["e","f"], ["g","h"]]})",
                                    true);
  EXPECT_EQ(goal.target, 1u);
  EXPECT_EQ(goal.step, 1'000'000'000u);
  EXPECT_EQ(goal.look, 0);
  EXPECT_EQ(goal.celebration_look, 1);
  EXPECT_EQ(goal.paliers, (std::vector<std::uint64_t>{1, 100, 500, 1'000'000'000}));
  EXPECT_EQ(goal.links, (std::vector<RuleLink>{{"a", "b"}, {"c", "d"}, {"e", "f"}}));

  goal = read_as<GoalSettings>(OverlayKind::goal_bar, R"({"look": 53, "celebration_look": 0,
      "paliers": [12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1]})",
                               true);
  EXPECT_EQ(goal.look, 53);
  EXPECT_EQ(goal.celebration_look, 1);
  EXPECT_EQ(goal.paliers, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(goal.target, 1000u) << "the target follows the paliers only when the goal climbs them";

  goal = read_as<GoalSettings>(OverlayKind::goal_bar, R"({"on_reach": "paliers", "target": 300})", true);
  EXPECT_EQ(goal.paliers, (std::vector<std::uint64_t>{300}));
  EXPECT_EQ(goal.target, 300u);
  goal = read_as<GoalSettings>(OverlayKind::goal_bar, R"({"on_reach": "paliers", "target": 300, "paliers": [50, 20]})",
                               true);
  EXPECT_EQ(goal.paliers, (std::vector<std::uint64_t>{20, 50}));
  EXPECT_EQ(goal.target, 20u);
}

TEST(SettingsLinks, IdsAndBounds) {
  const std::pair<std::string, bool> ids[] = {{"Rule-1_a", true},
                                              {"", false},
                                              {"a.b", false},
                                              {"a b", false},
                                              {std::string(64, 'z'), true},
                                              {std::string(65, 'z'), false},
                                              {"\xC3\xA9", false}};
  for (const auto& [id, valid] : ids) EXPECT_EQ(is_link_id(id), valid) << id;
  EXPECT_EQ(bounded_links({{"a", "b"}, {"a.", "b"}, {"a", "b"}, {"b", "a"}}, 3),
            (std::vector<RuleLink>{{"a", "b"}, {"b", "a"}}));
}

// ---- Win counter ----

TEST(WinSettingsReading, ListsAndActionsReadLenientlyOtherValuesKeepTheirDefault) {
  auto win = read_as<WinSettings>(OverlayKind::win, R"({"mot": "GG", "gap_px": -5, "look": 11, "valign": "Centre",
      "sort": "petit", "counter": 1, "show_name": "oui", "scene": null, "inconnu": 2})");
  EXPECT_EQ(win.mot, "GG");
  EXPECT_EQ(win.gap_px, 40u);
  EXPECT_EQ(win.look, 11);
  EXPECT_EQ(win.valign, WinAlign::centre);
  EXPECT_EQ(win.sort, WinSort::petit);
  EXPECT_FALSE(win.counter || win.show_name);
  EXPECT_EQ(win.scene, "");
  EXPECT_EQ(read_as<WinSettings>(OverlayKind::win, R"({"look": 256})").look, 1);

  win = read_as<WinSettings>(OverlayKind::win, R"({"manual": [5, {"gift_id": 5655, "side": "moins", "value": "3"},
      {}, {"gift_id": 5655, "side": "Moins", "value": 75}], "hidden": [5655, -1, 1.5, "4", null, 5269, 5655]})");
  EXPECT_EQ(win.manual, (std::vector<WinGift>{{5655, WinSide::moins, 0}, {}, {5655, WinSide::plus, 75}}));
  EXPECT_EQ(win.hidden, (std::vector<std::uint64_t>{5655, 5269, 5655}));
  for (const char* manual : {R"("x")", R"({"gift_id": 1})", "null"}) {
    EXPECT_TRUE(read_as<WinSettings>(OverlayKind::win, fmt::format(R"({{"manual": {}}})", manual)).manual.empty());
  }

  const std::pair<const char*, std::optional<WinAction>> actions[] = {
      {"null", std::nullopt},
      {R"({"game": "fs22"})", WinAction{"fs22", "", ""}},
      {R"(["fs22", "boom"])", WinAction{"fs22", "boom", ""}},
      {R"(["a", "b", "c", "d"])", std::nullopt},
      {R"("fs22")", std::nullopt},
      {R"({"game": 3})", std::nullopt},
  };
  for (const auto& [stored, action] : actions) {
    EXPECT_EQ(read_as<WinSettings>(OverlayKind::win, fmt::format(R"({{"plus_action": {}}})", stored)).plus_action,
              action)
        << stored;
  }
  const auto written = serialize_overlay_settings(default_overlay_settings(OverlayKind::win));
  EXPECT_TRUE(written.at("plus_action").is_null());
  EXPECT_EQ(written.as_object().begin()->key(), "animate");
}

TEST(WinSettingsRules, BringEveryFieldIntoRange) {
  auto win = read_as<WinSettings>(OverlayKind::win, R"({"mot": "   ", "plus_color": " #ABCDEF ", "minus_color": "rouge",
      "gap_px": 500, "margin_px": 301, "image_pct": 10, "text_pct": 201, "look": 0,
      "plus_action": {"game": "fs22", "action_id": "a.b/c:d", "param": "x y"},
      "minus_action": {"game": "fs 22", "action_id": "boom"},
      "manual": [{"gift_id": 5655, "value": 3}, {"gift_id": 5655, "value": 7}, {"gift_id": 5655, "side": "moins", "value": 2},
                 12, {"gift_id": 0, "value": 1}, {"gift_id": 9, "value": 5000000}],
      "hidden": [3, 3, 0, -1, 2.5, "4", 7], "scene": "Sc_1-a.b:c"})",
                                  true);
  EXPECT_EQ(win.mot, "WIN");
  EXPECT_EQ(win.plus_color, "#abcdef");
  EXPECT_EQ(win.minus_color, "#ff1f1f");
  EXPECT_EQ(win.gap_px, 200u);
  EXPECT_EQ(win.margin_px, 300u);
  EXPECT_EQ(win.image_pct, 50u);
  EXPECT_EQ(win.text_pct, 200u);
  EXPECT_EQ(win.look, 1);
  EXPECT_EQ(win.plus_action, (WinAction{"fs22", "a.b/c:d", ""}));
  EXPECT_FALSE(win.minus_action);
  EXPECT_EQ(win.manual,
            (std::vector<WinGift>{{5655, WinSide::plus, 7}, {5655, WinSide::moins, 2}, {9, WinSide::plus, 1'000'000}}));
  EXPECT_EQ(win.hidden, (std::vector<std::uint64_t>{3, 7}));
  EXPECT_EQ(win.scene, "Sc_1-a.b:c");
  EXPECT_EQ(read_as<WinSettings>(OverlayKind::win, R"({"mot": "abcdefghijklmnopqrst"})", true).mot, "abcdefghijkl");
  for (const std::string& scene : {std::string("sc\xC3\xA8ne"), std::string(65, 'a')}) {
    EXPECT_EQ(read_as<WinSettings>(OverlayKind::win, fmt::format(R"({{"scene": "{}"}})", scene), true).scene, "");
  }
}

// The gift walk stops at the 40th entry, even for a gift that would only change an entry's value.
TEST(WinSettingsRules, TheGiftWalkStopsAtFortyEntries) {
  std::vector<WinGift> gifts;
  for (std::uint64_t id = 1; id <= 45; ++id) gifts.push_back({id, WinSide::plus, 1});
  gifts.insert(gifts.begin() + 40, WinGift{0, WinSide::plus, 9});
  gifts.insert(gifts.begin() + 41, WinGift{1, WinSide::plus, 9});
  const auto kept = bounded_win_gifts(gifts);
  ASSERT_EQ(kept.size(), 40u);
  EXPECT_EQ(kept.front().value, 1u);
  EXPECT_EQ(kept.back().gift_id, 40u);
}

// ---- Valorant ----

TEST(ValorantSettingsRules, TheRiotIdStandsOrFallsWhole) {
  struct Case {
    const char* name;
    const char* tag;
    const char* kept_name;
    const char* kept_tag;
  };
  const Case cases[] = {
      {"Abc", "#AB12", "Abc", "AB12"},
      {"  Abc  ", "##AB1", "Abc", "AB1"},
      {"Zo\xC3\xAB_a.b c",
       "\xE6\x97\xA5\xE6\x9C\xAC"
       "1",
       "Zo\xC3\xAB_a.b c",
       "\xE6\x97\xA5\xE6\x9C\xAC"
       "1"},
      {"Ab", "AB12", "", ""},
      {"abcdefghijklmnopq", "AB12", "", ""},
      {"Abc", "AB", "", ""},
      {"Abc", "ABCDEF", "", ""},
      {"Abc", "", "", ""},
      {"a@bc", "AB12", "", ""},
      {"Abc", "AB-1", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto valorant = read_as<ValorantSettings>(
        OverlayKind::valorant, fmt::format(R"({{"name": "{}", "tag": "{}"}})", c.name, c.tag), true);
    EXPECT_EQ(valorant.name, c.kept_name);
    EXPECT_EQ(valorant.tag, c.kept_tag);
  }
}

TEST(ValorantSettingsRules, RegionColoursAndNumbers) {
  auto valorant = read_as<ValorantSettings>(OverlayKind::valorant, R"({"region": "EU", "matches_shown": 300})");
  EXPECT_EQ(valorant, ValorantSettings{});
  EXPECT_EQ(read_as<ValorantSettings>(OverlayKind::valorant, R"({"region": {"kr": null}})").region, ValorantRegion::kr);
  EXPECT_EQ(read_as<ValorantSettings>(OverlayKind::valorant, R"({"region": "latam"})").region, ValorantRegion::latam);
  valorant = read_as<ValorantSettings>(OverlayKind::valorant, R"({"accent": " #ABCDEF ", "win_color": "#abc",
      "loss_color": "#abcdefff", "refresh_s": 30, "scale_pct": 250, "matches_shown": 0, "look": 8})",
                                       true);
  EXPECT_EQ(valorant.accent, "#abcdef");
  EXPECT_EQ(valorant.win_color, "#3ee6a8");
  EXPECT_EQ(valorant.loss_color, "#ff4655");
  EXPECT_EQ(valorant.refresh_s, 60u);
  EXPECT_EQ(valorant.scale_pct, 200u);
  EXPECT_EQ(valorant.matches_shown, 1);
  EXPECT_EQ(valorant.look, 1);
  valorant = read_as<ValorantSettings>(OverlayKind::valorant, R"({"refresh_s": 1000, "scale_pct": 10,
      "matches_shown": 9, "look": 7})",
                                       true);
  EXPECT_EQ(valorant.refresh_s, 600u);
  EXPECT_EQ(valorant.scale_pct, 50u);
  EXPECT_EQ(valorant.matches_shown, 5);
  EXPECT_EQ(valorant.look, 7);
}

// ---- Timer ----

TEST(TimerSettingsReading, GiftTimesReadWholeThePortraitKeyByKey) {
  auto timer = read_as<TimerSettings>(OverlayKind::timer, R"({"gift_mode": {"per_gift": null}, "per_gift_s": 12,
      "start_s": 90.5, "per_coin_s": null, "format": "HMS",
      "gift_times": [{"gift_id": 5, "seconds": 2.5}, [5655, "Rose", 3]],
      "portrait": {"size": 500, "x": "3", "autre": 1, "fit": "buste"}})");
  EXPECT_EQ(timer.gift_mode, TimerGiftMode::per_gift);
  EXPECT_EQ(timer.per_gift_s, 12.0);
  EXPECT_EQ(timer.start_s, 600u);
  EXPECT_EQ(timer.per_coin_s, 1.0);
  EXPECT_EQ(timer.format, TimerFormat::automatic);
  EXPECT_EQ(timer.gift_times, (std::vector<GiftTime>{{5, "", 2.5}, {5655, "Rose", 3}}));
  EXPECT_EQ(timer.portrait.size, 500u);
  EXPECT_EQ(timer.portrait.x, 0);
  EXPECT_EQ(timer.portrait.fit, PortraitFit::buste);

  for (const char* gift_times : {R"([{"gift_id": 5, "seconds": 1}, {"gift_id": 6, "seconds": "10"}])",
                                 R"([{"gift_name": "Rose", "seconds": 1}])", R"([[5655, "Rose"]])", R"({})"}) {
    EXPECT_TRUE(read_as<TimerSettings>(OverlayKind::timer, fmt::format(R"({{"gift_times": {}}})", gift_times))
                    .gift_times.empty())
        << gift_times;
  }
  EXPECT_EQ(read_as<TimerSettings>(OverlayKind::timer, R"({"portrait": "x"})").portrait, TimerPortrait{});
  EXPECT_EQ(serialize_overlay_settings(default_overlay_settings(OverlayKind::timer)).at("format"), "auto");
}

TEST(TimerSettingsRules, BringEveryFieldIntoRange) {
  std::string gift_times = "[";
  for (int id = 1; id <= 45; ++id)
    gift_times += fmt::format(R"({}{{"gift_id": {}, "seconds": 1}})", id > 1 ? "," : "", id);
  gift_times += "]";
  auto timer = read_as<TimerSettings>(
      OverlayKind::timer,
      fmt::format(R"({{"start_s": 0, "cap_s": 5000000, "per_coin_s": 1000, "per_gift_s": 12.3456, "follow_s": -3,
          "likes_every": 0, "look": 73, "end_text": " \u0001 ", "title": "{}", "deco_opacity": 101,
          "links": [["a","b"],["a","b"],["c","d"],["e","f"],["g","h"]], "gift_times": {},
          "end_sound": {{"file": "{}", "start_ms": 600000}},
          "portrait": {{"agent": " ABC-123 ", "image": "/o/media/m-0123456789ABCDEF.png", "size": 500, "zoom": 50,
                        "x": -500, "y": 500, "opacity": 200}}}})",
                  std::string(50, 't'), gift_times, kSound),
      true);
  EXPECT_EQ(timer.start_s, 1u);
  EXPECT_EQ(timer.cap_s, 3'599'999u);
  EXPECT_EQ(timer.per_coin_s, 600.0);
  EXPECT_EQ(timer.per_gift_s, 12.35);
  EXPECT_EQ(timer.follow_s, 0.0);
  EXPECT_EQ(timer.likes_every, 1u);
  EXPECT_EQ(timer.look, 1);
  EXPECT_EQ(timer.end_text, kTimeUpText);
  EXPECT_EQ(timer.title, std::string(40, 't'));
  EXPECT_EQ(timer.deco_opacity, 100u);
  EXPECT_EQ(timer.links.size(), 3u);
  ASSERT_EQ(timer.gift_times.size(), 40u);
  EXPECT_EQ(timer.gift_times.back().gift_id, 40u);
  EXPECT_FALSE(timer.end_sound);
  EXPECT_EQ(timer.portrait, (TimerPortrait{"abc-123", "/o/media/m-0123456789ABCDEF.png", true, 200, 100, -100, 100, 100,
                                           PortraitFit::visage}));

  timer = read_as<TimerSettings>(OverlayKind::timer, R"({"start_s": 600, "cap_s": 30, "look": 0,
      "gift_times": [{"gift_id": 5, "seconds": 1}, {"gift_id": 0, "seconds": 1}, {"gift_id": 5, "seconds": 2},
                     {"gift_id": 7, "seconds": 1e9, "gift_name": "a\u0001b"}]})",
                                 true);
  EXPECT_EQ(timer.cap_s, 600u);
  EXPECT_EQ(timer.look, 0);
  EXPECT_EQ(timer.gift_times, (std::vector<GiftTime>{{5, "", 1}, {7, "ab", 3600}}));
  EXPECT_EQ(read_as<TimerSettings>(OverlayKind::timer, R"({"cap_s": 0, "look": 72})", true).cap_s, 0u);
  EXPECT_EQ(bounded_seconds(std::numeric_limits<double>::quiet_NaN(), 600), 0.0);
  EXPECT_EQ(bounded_seconds(-std::numeric_limits<double>::infinity(), 600), 0.0);
  EXPECT_EQ(bounded_seconds(2.345678, 600), 2.35);
  EXPECT_EQ(bounded_seconds(0.125, 600), 0.13) << "halves away from zero";
}

TEST(TimerSettingsRules, PortraitIdsAndMediaAddresses) {
  const std::pair<const char*, std::optional<std::string>> ids[] = {
      {" ABC-123 ", "abc-123"}, {"---", std::nullopt}, {"", std::nullopt}, {"abg", std::nullopt}};
  for (const auto& [text, id] : ids) EXPECT_EQ(normalize_hex_id(text), id) << text;
  EXPECT_EQ(normalize_hex_id(std::string(40, 'a')), std::string(40, 'a'));
  EXPECT_FALSE(normalize_hex_id(std::string(41, 'a')));
  const std::pair<const char*, bool> paths[] = {
      {"/o/media/m-0123456789abcdef.webp", true},  {"/o/media/m-0123456789ABCDEF.gif", true},
      {"/o/media/m-0123456789abcdef.jpeg", false}, {"/o/media/m-0123456789abcde.png", false},
      {"/o/media/m-0123456789abcdef.PNG", false},  {"/o/media/m-0123456789abcdeg.png", false},
      {"x/o/media/m-0123456789abcdef.png", false}};
  for (const auto& [path, valid] : paths) EXPECT_EQ(is_media_item_path(path), valid) << path;
}

// ---- Word board ----

TEST(WordBoardSettingsRules, LineBreaksSeparateWordsAndNumbersComeIntoRange) {
  auto board = read_as<WordBoardSettings>(OverlayKind::word_board, R"({"words": "gg\nwp\r\nez", "titre": "   ",
      "lignes": 0, "word_size": 20, "round_s": 10})",
                                          true);
  EXPECT_EQ(board.words, "gg,wp,,ez");
  EXPECT_EQ(board.titre, "TOP SPAM");
  EXPECT_EQ(board.lignes, 1);
  EXPECT_EQ(board.word_size, 50);
  EXPECT_EQ(board.round_s, 60u);
  board = read_as<WordBoardSettings>(
      OverlayKind::word_board,
      fmt::format(R"({{"words": "{}", "lignes": 12, "word_size": 1000, "round_s": 7200}})", std::string(450, 'w')),
      true);
  EXPECT_EQ(board.words.size(), 400u);
  EXPECT_EQ(board.lignes, 10);
  EXPECT_EQ(board.word_size, 400);
  EXPECT_EQ(board.round_s, 3600u);
  EXPECT_EQ(read_as<WordBoardSettings>(OverlayKind::word_board,
                                       R"({"lignes": 300, "word_size": 70000, "show_word": 0, "round_s": 2.5})"),
            WordBoardSettings{});
}

}  // namespace feeds_test
}  // namespace
}  // namespace trovalen::overlay_store
