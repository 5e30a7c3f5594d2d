#include "base/json.h"
#include "overlay_store/settings.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_store {
namespace {

Json read_json(std::string_view text) { return json::parse_strict(text).value(); }

constexpr OverlayKind kGameKinds[] = {OverlayKind::jar,    OverlayKind::cannon, OverlayKind::hearts,
                                      OverlayKind::media,  OverlayKind::wheel,  OverlayKind::loup_louve,
                                      OverlayKind::slots,  OverlayKind::battle, OverlayKind::race,
                                      OverlayKind::throne, OverlayKind::auction};

constexpr std::string_view kSound =
    R"({"file": "s-0123456789abcdef.ogg", "start_ms": 0, "end_ms": null, "volume": 80})";

// The stored settings of `kind` as read (and brought into range when `normalized`), written back.
Json settle(OverlayKind kind, std::string_view stored, bool normalized) {
  auto settings = parse_overlay_settings(kind, read_json(stored)).value();
  if (normalized) settings = normalize_overlay_settings(std::move(settings));
  return serialize_overlay_settings(settings);
}

// Every member of `expected` is in `written` with the same value, and `written` holds exactly the
// keys of the kind's defaults.
void expect_members(OverlayKind kind, const Json& written, std::string_view expected) {
  const Json written_defaults = serialize_overlay_settings(default_overlay_settings(kind));
  const auto& defaults = written_defaults.as_object();
  for (const auto& member : written.as_object()) {
    EXPECT_TRUE(defaults.contains(member.key())) << "foreign key written back: " << member.key();
  }
  EXPECT_EQ(written.as_object().size(), defaults.size());
  const Json members = read_json(expected);
  for (const auto& member : members.as_object()) {
    const Json* value = written.as_object().if_contains(member.key());
    ASSERT_TRUE(value) << member.key();
    EXPECT_EQ(json::to_compact(*value), json::to_compact(sorted_by_key(member.value()))) << member.key();
  }
}

// The written defaults of each kind, member for member: the order of the text is the order every
// stored settings object has.
TEST(GameSettingsDefaults, WrittenFormIsFixed) {
  const std::pair<OverlayKind, std::string_view> cases[] = {
      {OverlayKind::jar,
       R"({"capacity":150,"coin_mode":"per_gift","coin_size":44,"coins_per_piece":10,"max_per_send":20,)"
       R"("min_diamonds":1,"show_total":true,"titre":"","when_full":"empty"})"},
      {OverlayKind::cannon,
       R"({"banner":true,"max_shots":10,"min_diamonds":1,"show_avatar":true,"side":"alternate","speed":100,)"
       "\"text\":\"{pseudo} envoie {cadeau}\xC2\xA0\xC3\x97{nombre}\"}"},
      {OverlayKind::hearts,
       R"({"colors":[],"height":80,"likes_per_heart":5,"max_on_screen":80,"max_per_batch":15,"nick_from":50,)"
       R"("origin":"center","palette":"tiktok","size":40})"},
      {OverlayKind::media,
       R"({"caption":"{pseudo}","duration_s":8,"media":null,"position":"center","size":50,"until_end":true,)"
       R"("video_sound":false})"},
      {OverlayKind::wheel,
       R"({"hide_idle":false,"pointer":"top","result_s":5,"result_text":"{pseudo} gagne : {case}","segments":[)"
       R"({"color":"#f59e0b","link":null,"team":null,"text":"Bonus","weight":10},)"
       R"({"color":"#ef4444","link":null,"team":null,"text":"Perdu","weight":10},)"
       R"({"color":"#10b981","link":null,"team":null,"text":"x2","weight":10},)"
       R"({"color":"#3b82f6","link":null,"team":null,"text":"Rejoue","weight":10},)"
       R"({"color":"#a855f7","link":null,"team":null,"text":"Cadeau","weight":10},)"
       R"({"color":"#64748b","link":null,"team":null,"text":"Rien","weight":10}],)"
       R"("shape":"circular","show_launcher":true,"size":520,"spin_s":6,"tick_sound":null,"win_sound":null})"},
      {OverlayKind::loup_louve,
       R"({"hide_idle":false,"pointer":"top","result_s":5,"result_text":"{pseudo} gagne : {case}","segments":[)"
       R"({"color":"#3b82f6","link":null,"team":"loup","text":"Loup","weight":10},)"
       R"({"color":"#ec4899","link":null,"team":"louve","text":"Louve","weight":10},)"
       R"({"color":"#3b82f6","link":null,"team":"loup","text":"Loup","weight":10},)"
       R"({"color":"#ec4899","link":null,"team":"louve","text":"Louve","weight":10},)"
       R"({"color":"#a855f7","link":null,"team":"mixte","text":"Mixte","weight":10},)"
       R"({"color":"#3b82f6","link":null,"team":"loup","text":"Loup","weight":10},)"
       R"({"color":"#ec4899","link":null,"team":"louve","text":"Louve","weight":10},)"
       R"({"color":"#a855f7","link":null,"team":"mixte","text":"Mixte","weight":10}],)"
       R"("shape":"circular","show_launcher":true,"size":520,"spin_s":6,"tick_sound":null,"win_sound":null})"},
      {OverlayKind::slots,
       R"({"forced_jackpot_pct":0,"hide_idle":false,"jackpot_link":null,"jackpot_sound":null,)"
       R"("jackpot_text":"JACKPOT ! {pseudo} gagne {symboles}","lose_link":null,"lose_sound":null,)"
       "\"lose_text\":\"Perdu\xE2\x80\xA6 retente ta chance {pseudo}\","
       R"("pair_link":null,"pair_sound":null,"pair_text":"Paire pour {pseudo} ! {symboles}","result_s":5,)"
       R"("show_launcher":true,"size":110,"spin_s":4,"spin_sound":null,"symbols":[)"
       "{\"symbol\":\"\xF0\x9F\x8D\x92\",\"weight\":30},{\"symbol\":\"\xF0\x9F\x8D\x8B\",\"weight\":25},"
       "{\"symbol\":\"\xF0\x9F\x94\x94\",\"weight\":20},{\"symbol\":\"\xE2\xAD\x90\",\"weight\":12},"
       "{\"symbol\":\"\xF0\x9F\x92\x8E\",\"weight\":8},{\"symbol\":\"7\xEF\xB8\x8F\xE2\x83\xA3\",\"weight\":5}]}"},
      {OverlayKind::battle,
       R"({"auto_restart":false,"goal":1000,"mode":"goal","points":"coins","reset_each_zeza":false,"restart_s":10,)"
       R"("teams":[{"color":"#ef4444","gift_id":5655,"link":null,"name":"Rouge"},)"
       R"({"color":"#3b82f6","gift_id":5269,"link":null,"name":"Bleu"}],"timer_s":180,"title":"BATTLE",)"
       R"("win_sound":null})"},
      {OverlayKind::race,
       R"({"auto_restart":true,"auto_start":true,"finish_coins":1000,"lanes":10,"link":null,"min_coins":1,)"
       R"("reset_each_zeza":false,"restart_s":15,"title":"COURSE","win_sound":null})"},
      {OverlayKind::throne,
       R"({"announce_s":5,"auto_start":true,"challengers":3,"dethrone_sound":null,"link":null,"min_coins":1,)"
       "\"reset_each_zeza\":true,\"rule_gap_s\":60,\"title\":\"ROI DU TR\xC3\x94NE\"}"},
      {OverlayKind::auction,
       "{\"duration_s\":120,\"extend\":true,\"extend_s\":10,\"item\":\"Ench\xC3\xA8re\",\"link\":null,"
       R"("min_coins":1,"reset_each_zeza":false,"rows":5,"win_sound":null})"},
  };
  for (const auto& [kind, text] : cases) {
    SCOPED_TRACE(enum_name(kind));
    EXPECT_EQ(json::to_compact(serialize_overlay_settings(default_overlay_settings(kind))), text);
  }
}

// Anything but an object gives the kind's own defaults (the loup-louve wheel its team cases).
TEST(GameSettingsDefaults, StoredValuesThatAreNoObjectGiveTheKindsDefaults) {
  for (OverlayKind kind : kGameKinds) {
    SCOPED_TRACE(enum_name(kind));
    for (const char* stored : {"null", "{}", "[]", "[1, 2]", R"("x")", "3", "true"}) {
      EXPECT_EQ(parse_overlay_settings(kind, read_json(stored)).value(), default_overlay_settings(kind)) << stored;
    }
  }
  EXPECT_NE(default_overlay_settings(OverlayKind::wheel), default_overlay_settings(OverlayKind::loup_louve));
}

struct SettingsCase {
  OverlayKind kind;
  std::string stored;
  std::string expected;  // members the written settings hold
};

// Reading: a value the field cannot take leaves that field at the kind's default and keeps the
// other stored members; keys of no field are dropped; nothing is brought into range yet.
TEST(GameSettingsReading, ADamagedMemberFallsBackAloneAndNothingIsClamped) {
  const std::string sound(kSound);
  const SettingsCase cases[] = {
      {OverlayKind::jar, R"({"capacity": 5, "when_full": "vider", "coin_mode": {"per_coins": null}, "speed": 1})",
       R"({"capacity": 5, "when_full": "empty", "coin_mode": "per_coins"})"},
      {OverlayKind::jar, R"({"min_diamonds": 4294967295, "coins_per_piece": -1, "max_per_send": 2.5, "titre": null})",
       R"({"min_diamonds": 4294967295, "coins_per_piece": 10, "max_per_send": 20, "titre": ""})"},
      {OverlayKind::jar, R"({"coin_mode": "PER_COINS", "show_total": 0, "coin_size": 10.0})",
       R"({"coin_mode": "per_gift", "show_total": true, "coin_size": 44})"},
      {OverlayKind::cannon, R"({"side": "right", "text": null, "banner": "false", "speed": 300})",
       R"({"side": "right", "text": "{pseudo} envoie {cadeau}\u00a0\u00d7{nombre}", "banner": true, "speed": 300})"},
      {OverlayKind::hearts, R"({"palette": {"rainbow": null}, "colors": ["#FFF", 3], "origin": {"left": null}})",
       R"({"palette": "rainbow", "colors": [], "origin": "left"})"},
      {OverlayKind::hearts, R"({"palette": {"rainbow": 1}, "colors": "#ffffff", "nick_from": 0})",
       R"({"palette": "tiktok", "colors": [], "nick_from": 0})"},
      {OverlayKind::hearts, R"({"colors": ["rouge", " #ABCDEF "]})", R"({"colors": ["rouge", " #ABCDEF "]})"},
      {OverlayKind::media, R"({"media": "../x.png", "position": "bottom_right", "caption": 4})",
       R"({"media": "../x.png", "position": "bottom_right", "caption": "{pseudo}"})"},
      {OverlayKind::media, R"({"media": 4, "position": "Bottom_right", "until_end": false})",
       R"({"media": null, "position": "center", "until_end": false})"},
      {OverlayKind::media, R"({"position": "middle", "duration_s": 0})", R"({"position": "center", "duration_s": 0})"},
      {OverlayKind::wheel, R"({"size": "600", "shape": "vertical", "hide_idle": 1, "spin_s": 600.0})",
       R"({"size": 520, "shape": "vertical", "hide_idle": false, "spin_s": 6})"},
      {OverlayKind::wheel, R"({"size": 4294967296, "pointer": "Left", "show_launcher": false})",
       R"({"size": 520, "pointer": "top", "show_launcher": false})"},
      {OverlayKind::wheel, R"({"size": -1, "shape": "Vertical", "result_s": 0})",
       R"({"size": 520, "shape": "circular", "result_s": 0})"},
      {OverlayKind::wheel, R"({"segments": "x", "tick_sound": {"volume": 50}, "win_sound": )" + sound + "}",
       R"({"segments": [], "tick_sound": null, "win_sound": )" + sound + "}"},
      {OverlayKind::wheel, R"({"tick_sound": {"file": "s-0123456789abcdef.ogg", "start_ms": -1}})",
       R"({"tick_sound": null})"},
      {OverlayKind::wheel, R"({"win_sound": {"file": "a", "end_ms": 1.5}, "tick_sound": {"file": "b"}})",
       R"({"win_sound": null, "tick_sound": {"file": "b", "start_ms": 0, "end_ms": null, "volume": 80}})"},
      {OverlayKind::loup_louve, R"({"segments": {"text": "A"}})", R"({"segments": []})"},
      {OverlayKind::wheel,
       R"({"segments": [1, null, {"text": "A"}, {"text": "B", "weight": "5", "team": "LOUP", "link": {"rule_id": "r"},)"
       R"( "color": 3}, {"weight": 2.5, "team": {"mixte": null}, "link": ["r-1", "Scene_2"], "x": 1}]})",
       R"({"segments": [{"color": "", "link": null, "team": null, "text": "A", "weight": 10},)"
       R"( {"color": "", "link": null, "team": null, "text": "B", "weight": 10},)"
       R"( {"color": "", "link": {"rule_id": "r-1", "scene_id": "Scene_2"}, "team": "mixte", "text": "", "weight": 10}]})"},
      {OverlayKind::slots,
       R"({"symbols": [{"symbol": "A"}, 1, {"weight": 50}, {"symbol": 5, "weight": 40}, {"symbol": "B", "weight": -1}],)"
       R"( "spin_s": "5", "result_s": 5.0, "forced_jackpot_pct": 80, "speed": 2})",
       R"({"symbols": [{"symbol": "A", "weight": 10}, {"symbol": "", "weight": 50}, {"symbol": "", "weight": 40},)"
       R"( {"symbol": "B", "weight": 10}], "spin_s": 4, "result_s": 5, "forced_jackpot_pct": 80})"},
      {OverlayKind::slots, R"({"symbols": null, "pair_link": {"rule_id": "a b", "scene_id": "s"}, "lose_sound": 3})",
       R"({"symbols": [], "pair_link": null, "lose_sound": null})"},
      {OverlayKind::battle, R"({"teams": [{"name": "A"}], "points": "Gifts", "mode": {"timer": null}, "goal": -5})",
       R"({"teams": [{"color": "#ef4444", "gift_id": 5655, "link": null, "name": "Rouge"},)"
       R"( {"color": "#3b82f6", "gift_id": 5269, "link": null, "name": "Bleu"}], "points": "coins", "mode": "timer",)"
       R"( "goal": 1000})"},
      {OverlayKind::battle, R"({"teams": [{"name": "A"}, {}, {}], "goal": 18446744073709551615})",
       R"({"teams": [{"color": "#ef4444", "gift_id": 5655, "link": null, "name": "Rouge"},)"
       R"( {"color": "#3b82f6", "gift_id": 5269, "link": null, "name": "Bleu"}], "goal": 18446744073709551615})"},
      {OverlayKind::battle, R"({"teams": [{"name": 1}, {}]})",
       R"({"teams": [{"color": "#ef4444", "gift_id": 5655, "link": null, "name": "Rouge"},)"
       R"( {"color": "#3b82f6", "gift_id": 5269, "link": null, "name": "Bleu"}]})"},
      {OverlayKind::battle, R"({"teams": [{"name": "A", "link": {"rule_id": "", "scene_id": "s"}}, ["B", "red", 7]]})",
       R"({"teams": [{"color": "", "gift_id": null, "link": null, "name": "A"},)"
       R"( {"color": "red", "gift_id": 7, "link": null, "name": "B"}]})"},
      {OverlayKind::battle, R"({"teams": [{}, {"gift_id": "5269"}]})",
       R"({"teams": [{"color": "#ef4444", "gift_id": 5655, "link": null, "name": "Rouge"},)"
       R"( {"color": "#3b82f6", "gift_id": 5269, "link": null, "name": "Bleu"}]})"},
      {OverlayKind::race, R"({"lanes": 5.0, "min_coins": -3, "finish_coins": 5000000000, "auto_start": "false"})",
       R"({"lanes": 10, "min_coins": 1, "finish_coins": 5000000000, "auto_start": true})"},
      {OverlayKind::race, R"({"lanes": "5", "title": "", "link": "r", "speed": 3})",
       R"({"lanes": 10, "title": "", "link": null})"},
      {OverlayKind::throne, R"({"challengers": 0, "link": {"rule_id": "r", "scene_id": "s", "x": 1}})",
       R"({"challengers": 0, "link": {"rule_id": "r", "scene_id": "s"}})"},
      {OverlayKind::auction, R"({"title": "Montre", "item": "Vase", "dethrone_sound": null, "extend": 1})",
       R"({"item": "Vase", "extend": true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(enum_name(c.kind)) + " " + c.stored);
    expect_members(c.kind, settle(c.kind, c.stored, false), c.expected);
  }
}

// Bringing into range: clamps, cleaned texts with their defaults, colours, lists, links, sounds
// and media names, kind by kind.
TEST(GameSettingsRules, BringEveryFieldIntoRange) {
  const std::string sound(kSound);
  const std::string seventy(70, 'x');
  const SettingsCase cases[] = {
      {OverlayKind::jar,
       R"({"capacity": 5, "coin_size": 0, "coins_per_piece": 0, "max_per_send": 0, "min_diamonds": 4294967295,)"
       R"( "titre": " )" +
           std::string(80, 'a') + R"( "})",
       R"({"capacity": 10, "coin_size": 20, "coins_per_piece": 1, "max_per_send": 1, "min_diamonds": 10000000,)"
       R"( "titre": ")" +
           std::string(60, 'a') + R"("})"},
      {OverlayKind::jar, R"({"capacity": 1000, "coin_size": 200, "coins_per_piece": 50000, "max_per_send": 250})",
       R"({"capacity": 500, "coin_size": 96, "coins_per_piece": 10000, "max_per_send": 100})"},
      {OverlayKind::cannon, R"({"text": "  \u0001\u0002 ", "max_shots": 0, "speed": 10, "min_diamonds": 0})",
       R"({"text": "{pseudo} envoie {cadeau}\u00a0\u00d7{nombre}", "max_shots": 1, "speed": 50, "min_diamonds": 0})"},
      {OverlayKind::cannon, R"({"text": ")" + std::string(150, 'c') + R"(", "max_shots": 45, "speed": 300})",
       R"({"text": ")" + std::string(120, 'c') + R"(", "max_shots": 30, "speed": 200})"},
      {OverlayKind::hearts,
       R"({"colors": ["#ABCDEF", "#abc", " #12ab34 ", "#000001", "#000002", "#000003", "#000004", "#000005",)"
       R"( "#000006", "#000007"], "likes_per_heart": 0, "max_per_batch": 99, "max_on_screen": 5, "size": 8,)"
       R"( "height": 150, "nick_from": 2000000})",
       R"({"colors": ["#abcdef", "#12ab34", "#000001", "#000002", "#000003", "#000004"], "likes_per_heart": 1,)"
       R"( "max_per_batch": 50, "max_on_screen": 10, "size": 16, "height": 100, "nick_from": 1000000})"},
      {OverlayKind::hearts, R"({"likes_per_heart": 500, "max_per_batch": 0, "max_on_screen": 1000, "height": 5})",
       R"({"likes_per_heart": 100, "max_per_batch": 1, "max_on_screen": 200, "height": 20})"},
      {OverlayKind::media, R"({"media": "m-0123456789abcdef.webm", "caption": "   ", "size": 5, "duration_s": 0})",
       R"({"media": "m-0123456789abcdef.webm", "caption": "", "size": 10, "duration_s": 1})"},
      {OverlayKind::media, R"({"media": "sons/m-0123456789abcdef.png", "size": 150, "duration_s": 120})",
       R"({"media": null, "size": 100, "duration_s": 60})"},
      {OverlayKind::media, R"({"media": "s-0123456789abcdef.ogg", "caption": ")" + std::string(100, 'm') + R"("})",
       R"({"media": null, "caption": ")" + std::string(80, 'm') + R"("})"},
      {OverlayKind::wheel,
       R"({"size": 100, "spin_s": 1, "result_s": 0, "result_text": "  ", "tick_sound": {"file": "ding.ogg"},)"
       R"( "win_sound": )" +
           sound + "}",
       R"({"size": 240, "spin_s": 3, "result_s": 1, "result_text": "{pseudo} gagne : {case}", "tick_sound": null,)"
       R"( "win_sound": )" +
           sound + "}"},
      {OverlayKind::wheel, R"({"size": 5000, "spin_s": 20, "result_s": 45, "segments": []})",
       R"({"size": 1000, "spin_s": 15, "result_s": 30, "segments": [)"
       R"({"color": "#f59e0b", "link": null, "team": null, "text": "Bonus", "weight": 10},)"
       R"( {"color": "#ef4444", "link": null, "team": null, "text": "Perdu", "weight": 10}]})"},
      {OverlayKind::wheel, R"({"segments": [{}]})",
       R"({"segments": [{"color": "#f59e0b", "link": null, "team": null, "text": "Case 1", "weight": 10},)"
       R"( {"color": "#ef4444", "link": null, "team": null, "text": "Perdu", "weight": 10}]})"},
      {OverlayKind::wheel,
       R"({"segments": [{"text": "A", "color": "#AABBCC ", "team": "loup", "weight": 0}, {"weight": 250},)"
       R"( {"color": "rouge"}, {"text": "  D  ", "link": {"rule_id": "r.1", "scene_id": "s"}}]})",
       R"({"segments": [{"color": "#aabbcc", "link": null, "team": null, "text": "A", "weight": 1},)"
       R"( {"color": "#ef4444", "link": null, "team": null, "text": "Case 2", "weight": 100},)"
       R"( {"color": "#10b981", "link": null, "team": null, "text": "Case 3", "weight": 10},)"
       R"( {"color": "#3b82f6", "link": null, "team": null, "text": "D", "weight": 10}]})"},
      {OverlayKind::loup_louve, R"({"segments": []})",
       R"({"segments": [{"color": "#3b82f6", "link": null, "team": "loup", "text": "Loup", "weight": 10},)"
       R"( {"color": "#ec4899", "link": null, "team": "louve", "text": "Louve", "weight": 10}]})"},
      {OverlayKind::loup_louve,
       R"({"segments": [{}, {"color": "#ffffff"}, {"text": "X"}, {"team": "mixte", "color": "#ff0000"}]})",
       R"({"segments": [{"color": "#3b82f6", "link": null, "team": "loup", "text": "Loup", "weight": 10},)"
       R"( {"color": "#ec4899", "link": null, "team": "louve", "text": "Louve", "weight": 10},)"
       R"( {"color": "#3b82f6", "link": null, "team": "loup", "text": "X", "weight": 10},)"
       R"( {"color": "#a855f7", "link": null, "team": "mixte", "text": "Mixte", "weight": 10}]})"},
      {OverlayKind::slots, R"({"symbols": [], "forced_jackpot_pct": 80, "spin_s": 1, "result_s": 0, "size": 10})",
       "{\"symbols\": [{\"symbol\": \"\xF0\x9F\x8D\x92\", \"weight\": 30}, {\"symbol\": \"\xF0\x9F\x8D\x8B\", "
       "\"weight\": 25}, {\"symbol\": \"\xF0\x9F\x94\x94\", \"weight\": 20}], \"forced_jackpot_pct\": 50, "
       "\"spin_s\": 2, \"result_s\": 1, \"size\": 60}"},
      {OverlayKind::slots,
       R"({"symbols": [{"symbol": "abcdefghijklmnopqrst", "weight": 0}, {"weight": 500}, {"weight": 50}],)"
       R"( "jackpot_text": "   ", "pair_text": "\u0007", "lose_text": "Bof", "spin_s": 11, "result_s": 31, "size": 300,)"
       R"( "spin_sound": {"file": "s-0123456789abcdef.ogg", "start_ms": 600000}, "jackpot_sound": )" +
           sound + "}",
       "{\"symbols\": [{\"symbol\": \"abcdefghijkl\", \"weight\": 1}, {\"symbol\": \"\xF0\x9F\x8D\x8B\", "
       "\"weight\": 100}, {\"symbol\": \"\xF0\x9F\x94\x94\", \"weight\": 50}], "
       R"("jackpot_text": "JACKPOT ! {pseudo} gagne {symboles}", "pair_text": "Paire pour {pseudo} ! {symboles}",)"
       R"( "lose_text": "Bof", "spin_s": 10, "result_s": 30, "size": 200, "spin_sound": null, "jackpot_sound": )" +
           sound + "}"},
      {OverlayKind::battle,
       R"({"title": " ", "teams": [{"name": ")" + std::string(30, 'n') +
           R"(", "color": " #ABCDEF "}, {"name": "  ", "color": "#abc"}], "goal": 0, "timer_s": 5, "restart_s": 0})",
       R"({"title": "BATTLE", "teams": [{"color": "#abcdef", "gift_id": null, "link": null, "name": ")" +
           std::string(24, 'n') +
           R"("},)"
           R"( {"color": "#3b82f6", "gift_id": null, "link": null, "name": "Bleu"}],)"
           R"( "goal": 1, "timer_s": 10, "restart_s": 3})"},
      {OverlayKind::battle, R"({"goal": 2000000, "timer_s": 4000, "restart_s": 500, "win_sound": {"file": "x.mp3"}})",
       R"({"goal": 1000000, "timer_s": 3600, "restart_s": 120, "win_sound": null})"},
      {OverlayKind::race,
       R"({"title": "", "min_coins": 0, "finish_coins": 5, "lanes": 25, "restart_s": 1,)"
       R"( "link": {"rule_id": "r", "scene_id": "s"}})",
       R"({"title": "COURSE", "min_coins": 1, "finish_coins": 10, "lanes": 10, "restart_s": 3,)"
       R"( "link": {"rule_id": "r", "scene_id": "s"}})"},
      {OverlayKind::race,
       R"({"title": ")" + seventy + R"(", "min_coins": 200000, "finish_coins": 5000000000, "lanes": 1})",
       R"({"title": ")" + seventy.substr(0, 60) + R"(", "min_coins": 100000, "finish_coins": 1000000, "lanes": 3})"},
      {OverlayKind::throne, R"({"title": "", "announce_s": 0, "challengers": 0, "rule_gap_s": 7200})",
       "{\"title\": \"ROI DU TR\xC3\x94NE\", \"announce_s\": 2, \"challengers\": 0, \"rule_gap_s\": 3600}"},
      {OverlayKind::throne, R"({"announce_s": 31, "challengers": 9, "min_coins": 0})",
       R"({"announce_s": 30, "challengers": 5, "min_coins": 1})"},
      {OverlayKind::auction, R"({"item": "", "duration_s": 10, "extend_s": 100, "rows": 1})",
       "{\"item\": \"Ench\xC3\xA8re\", \"duration_s\": 30, \"extend_s\": 60, \"rows\": 3}"},
      {OverlayKind::auction, R"({"duration_s": 2000, "extend_s": 1, "rows": 11})",
       R"({"duration_s": 1800, "extend_s": 5, "rows": 10})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(enum_name(c.kind)) + " " + c.stored);
    expect_members(c.kind, settle(c.kind, c.stored, true), c.expected);
  }
}

TEST(GameSettingsRules, CaseAndSymbolListsAreBoundedAndTheDefaultsAreInRange) {
  std::string thirty = R"({"segments": [)";
  std::string thirteen = R"({"symbols": [)";
  for (int i = 0; i < 30; ++i) thirty += std::string(i ? "," : "") + R"({"text": "c)" + std::to_string(i) + R"("})";
  for (int i = 0; i < 13; ++i) thirteen += std::string(i ? "," : "") + R"({"symbol": "s)" + std::to_string(i) + R"("})";
  const Json wheel = settle(OverlayKind::wheel, thirty + "]}", true);
  ASSERT_EQ(wheel.at("segments").as_array().size(), 24u);
  EXPECT_EQ(wheel.at("segments").as_array().back().at("text"), "c23");
  EXPECT_EQ(wheel.at("segments").as_array()[7].at("color"), "#ef4444") << "palette by position, modulo 6";
  const Json slots = settle(OverlayKind::slots, thirteen + "]}", true);
  ASSERT_EQ(slots.at("symbols").as_array().size(), 12u);
  EXPECT_EQ(slots.at("symbols").as_array().back().at("symbol"), "s11");

  for (OverlayKind kind : kGameKinds) {
    const OverlaySettings defaults = default_overlay_settings(kind);
    EXPECT_EQ(normalize_overlay_settings(defaults), defaults) << enum_name(kind);
  }
}

TEST(RuleLinkReading, IdsAreOneTo64LettersDigitsDashesOrUnderscores) {
  const std::string id64(64, 'a');
  const std::pair<std::string, bool> cases[] = {
      {R"({"rule_id": "Rule-1_a", "scene_id": "0Z"})", true},
      {R"(["r", "s"])", true},
      {R"({"rule_id": ")" + id64 + R"(", "scene_id": "s"})", true},
      {R"({"rule_id": ")" + id64 + R"(a", "scene_id": "s"})", false},
      {R"({"rule_id": "", "scene_id": "s"})", false},
      {R"({"rule_id": "a b", "scene_id": "s"})", false},
      {R"({"rule_id": "r", "scene_id": "s.1"})", false},
      {R"({"rule_id": "r", "scene_id": "\u00e9"})", false},
      {R"({"rule_id": "r"})", false},
      {R"({"rule_id": "r", "scene_id": 5})", false},
      {R"(["r"])", false},
      {R"(["r", "s", "t"])", false},
      {R"("r")", false},
      {"null", false},
  };
  for (const auto& [text, kept] : cases) {
    EXPECT_EQ(read_rule_link(read_json(text)).has_value(), kept) << text;
  }
  EXPECT_EQ(read_rule_link(read_json(R"(["r", "s"])")), (RuleLink{"r", "s"}));
  EXPECT_FALSE(parse_rule_link(read_json(R"({"rule_id": "r"})")).has_value());
  EXPECT_TRUE(parse_rule_link(read_json(R"({"rule_id": "", "scene_id": "a b"})")).has_value())
      << "the strict reading checks the kinds only";
}

TEST(WheelDefaults, BuildersGiveFreshEqualRecords) {
  auto first = default_wheel_settings();
  const auto second = default_wheel_settings();
  ASSERT_EQ(first, second);
  first.segments[0].text = "changed";
  EXPECT_NE(first, default_wheel_settings());
  EXPECT_EQ(second.segments[0].text, "Bonus");

  const auto teams = default_loup_louve_settings();
  ASSERT_EQ(teams.segments.size(), 8u);
  std::size_t counts[3] = {};
  for (const auto& segment : teams.segments) {
    ASSERT_TRUE(segment.team);
    ++counts[static_cast<std::size_t>(*segment.team)];
    EXPECT_EQ(segment.color, team_color(*segment.team));
  }
  EXPECT_EQ(counts[0], 3u);
  EXPECT_EQ(counts[1], 3u);
  EXPECT_EQ(counts[2], 2u);
  EXPECT_EQ(new_wheel_segment("A", "#000000"), (WheelSegment{"A", "#000000", 10, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace trovalen::overlay_store
