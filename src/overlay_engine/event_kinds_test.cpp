#include "audio/media_library.h"
#include "overlay_engine/engine_fixture_for_test.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/media_play.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace trovalen::overlay_engine {
namespace {

using overlay_live::LiveData;

constexpr std::string_view kEvAvatar = "https://p16-sign.tiktokcdn.com/a.jpeg";
constexpr std::string_view kEvHostile = R"x(<img src=x onerror="alert(1)">)x";
constexpr std::string_view kEvHostileJson = R"x(<img src=x onerror=\"alert(1)\">)x";

overlay_store::Viewer ev_viewer(std::string id, std::string nick, std::optional<std::string> avatar = std::nullopt) {
  return {std::move(id), std::move(nick), std::move(avatar)};
}

// The fields of the snapshot after the envelope of an overlay with no style.
std::string ev_fields(const std::string& snapshot, std::string_view kind, std::string_view id, int design = 4) {
  const std::string envelope = R"({"kind":")" + std::string(kind) + R"(","id":")" + std::string(id) + R"(","design":)" +
                               std::to_string(design) + R"(,"style":{},)";
  EXPECT_EQ(snapshot.substr(0, envelope.size()), envelope) << snapshot;
  EXPECT_NO_THROW(boost::json::parse(snapshot)) << snapshot;
  return snapshot.substr(std::min(envelope.size(), snapshot.size()));
}

void ev_push_alert(EngineFixture& f, const std::string& id, overlay_live::Alert alert, std::uint64_t duration_ms) {
  f.edit_live([&](LiveData& live) {
    overlay_live::push(live.alert_queues[id].alerts, std::move(alert), duration_ms, f.clock->now_ms());
  });
}

// ---- Alerts ----------------------------------------------------------------------------------------

TEST(EventKinds, AlertsShowTheCurrentAlertWithItsFilledTextAndTimeLeftInWholeSeconds) {
  auto alerts = engine_overlay("al1", OverlayKind::alerts);
  EngineFixture f({alerts});
  EXPECT_EQ(ev_fields(f.run("al1").snapshot_json, "alerts", "al1"), R"("current":null,"pending":0,"dropped":0})");
  f.state->gift_image_lookup.set([](std::uint64_t id) -> std::optional<std::string> {
    if (id == 5655) return "data:image/png;base64,AAAA";
    return std::nullopt;
  });
  const std::string long_name(90, 'r');
  ev_push_alert(f, "al1",
                {ev_viewer("u1", std::string(kEvHostile), std::string(kEvAvatar)), overlay_store::AlertType::gift,
                 overlay_live::ShownGift{long_name, 5655, 1, 3, 3}},
                5'000);
  ev_push_alert(f, "al1", {ev_viewer("u2", "Zoé", "http://evil.example/a.png"), overlay_store::AlertType::follow},
                5'000);
  f.clock->set(kEngineT0 + 3'500);  // 1,500 ms left: shown as 2,000
  const std::string name80(80, 'r');
  EXPECT_EQ(ev_fields(f.run("al1").snapshot_json, "alerts", "al1"),
            R"("current":{"seq":1,"what":"gift","user":{"nick":")" + std::string(kEvHostileJson) +
                R"(","avatar":"https://p16-sign.tiktokcdn.com/a.jpeg"},"gift":{"id":5655,"name":")" + name80 +
                R"(","image":"data:image/png;base64,AAAA","diamonds":1},"count":3,"diamonds":3,"text":[)"
                R"({"k":"pseudo","v":")" +
                std::string(kEvHostileJson) + R"("},{"k":"text","v":" a envoyé "},{"k":"cadeau","v":")" + name80 +
                R"("},{"k":"text","v":")" + "\u00a0×" +
                R"("},{"k":"nombre","v":"3"}],"duration_ms":5000,"remaining_ms":2000},)"
                R"("pending":1,"dropped":0})");

  // The follow comes up: no gift, its avatar refused, the design key at the end.
  for (const std::uint64_t at : {kEngineT0 + 5'000, kEngineT0 + 5'500}) {
    f.clock->set(at);
    f.edit_live([&](LiveData& live) { overlay_live::advance_queue(live.alert_queues["al1"].alerts, at); });
  }
  f.edit_live([](LiveData& live) {
    auto settings = overlay_store::default_overlay_settings(OverlayKind::alerts);
    settings.get_if<overlay_store::AlertsSettings>()->alert_design = 3;
    live.preview_settings.insert_or_assign("al1", settings);
  });
  EXPECT_EQ(ev_fields(f.run("al1", PreviewMode::preview).snapshot_json, "alerts", "al1"),
            R"("current":{"seq":2,"what":"follow","user":{"nick":"Zoé","avatar":null},"gift":null,"count":0,)"
            R"("diamonds":0,"text":[{"k":"pseudo","v":"Zoé"},{"k":"text","v":" vous suit !"}],)"
            R"("duration_ms":5000,"remaining_ms":5000},"pending":0,"dropped":0,"alert_design":3})");
  // Ended 10 ms ago and not yet moved on: nothing left.
  f.clock->set(kEngineT0 + 5'500 + 5'010);
  EXPECT_NE(f.run("al1").snapshot_json.find(R"("remaining_ms":0})"), std::string::npos);
}

TEST(EventKinds, ASubscriptionAlertFillsItsCountWithTheMonths) {
  auto alerts = engine_overlay("al1", OverlayKind::alerts);
  alerts.settings.get_if<overlay_store::AlertsSettings>()->subscribe.text = "{pseudo}: {nombre} mois";
  EngineFixture f({alerts});
  overlay_live::Alert alert{ev_viewer("u1", "Lou"), overlay_store::AlertType::subscribe};
  alert.months = 7;
  ev_push_alert(f, "al1", alert, 1'001);
  EXPECT_NE(f.run("al1").snapshot_json.find(
                R"("text":[{"k":"pseudo","v":"Lou"},{"k":"text","v":": "},{"k":"nombre","v":"7"},)"
                R"({"k":"text","v":" mois"}],"duration_ms":1001,"remaining_ms":2000})"),
            std::string::npos)
      << f.run("al1").snapshot_json;
}

// ---- Chat ------------------------------------------------------------------------------------------

std::shared_ptr<const overlay_live::ChatLine> ev_line(std::uint64_t seq, std::string nick, std::string text,
                                                      std::uint64_t at_ms = kEngineT0) {
  return std::make_shared<const overlay_live::ChatLine>(
      overlay_live::ChatLine{ev_viewer("id-" + nick, nick), std::move(text), seq, at_ms, 200, seq % 2 == 0, true});
}

TEST(EventKinds, ChatShowsTheLinesItsOwnFilterKeeps) {
  auto first = engine_overlay("ch1", OverlayKind::chat);
  first.settings.get_if<overlay_store::ChatSettings>()->blocked_words = {"chou"};
  auto second = engine_overlay("ch2", OverlayKind::chat);
  second.settings.get_if<overlay_store::ChatSettings>()->chat_design = 2;
  EngineFixture f({first, second});
  EXPECT_EQ(ev_fields(f.run("ch1").snapshot_json, "chat", "ch1"),
            R"("direction":"bottom_up","show_avatars":true,"messages":[]})");
  f.edit_live([](LiveData& live) {
    live.chat.lines = {ev_line(1, "Ana", "un chou !"), ev_line(2, std::string(kEvHostile), std::string(kEvHostile)),
                       ev_line(3, "Bo", "!tap")};
  });
  const std::string hostile = R"({"seq":2,"user":{"nick":")" + std::string(kEvHostileJson) +
                              R"(","avatar":null},"hue":200,"moderator":true,"subscriber":true,"text":")" +
                              std::string(kEvHostileJson) + R"("})";
  EXPECT_EQ(ev_fields(f.run("ch1").snapshot_json, "chat", "ch1"),
            R"("direction":"bottom_up","show_avatars":true,"messages":[)" + hostile + "]}");
  EXPECT_EQ(ev_fields(f.run("ch2").snapshot_json, "chat", "ch2"),
            R"("direction":"bottom_up","show_avatars":true,"messages":[{"seq":1,"user":{"nick":"Ana","avatar":null},)"
            R"("hue":200,"moderator":false,"subscriber":true,"text":"un chou !"},)" +
                hostile + R"(],"chat_design":2})");
}

TEST(EventKinds, AFullChatLogShowsItsNewestLinesUpToTheOverlaysMaximum) {
  EngineFixture f({engine_overlay("ch1", OverlayKind::chat)});
  f.edit_live([](LiveData& live) {
    for (std::uint64_t n = 1; n <= overlay_live::kChatLogLines; ++n) live.chat.lines.push_back(ev_line(n, "A", "l"));
  });
  const std::string text = f.run("ch1").snapshot_json;
  EXPECT_NE(text.find(R"("messages":[{"seq":93,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"seq":100,)"), std::string::npos);
  EXPECT_EQ(text.find(R"({"seq":92,)"), std::string::npos);
}

TEST(EventKinds, EachChatOverlayKeepsItsOwnCompiledWordsUntilItsListChanges) {
  EngineFixture f({});
  const std::vector<std::string> chou = {"chou"};
  const auto first = blocked_words_matcher(*f.state, "ch1", chou);
  const auto second = blocked_words_matcher(*f.state, "ch2", {"rave"});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(blocked_words_matcher(*f.state, "ch1", chou), first);
  EXPECT_TRUE(first->contains_blocked_word("un Chou"));
  EXPECT_FALSE(second->contains_blocked_word("un chou"));
  const auto changed = blocked_words_matcher(*f.state, "ch1", {"navet"});
  EXPECT_NE(changed, first);
  EXPECT_TRUE(changed->contains_blocked_word("navet"));
  EXPECT_EQ(blocked_words_matcher(*f.state, "ch2", {"rave"}), second);
  EXPECT_EQ(blocked_words_matcher(*f.state, "ch3", {"!!!"}), nullptr);
}

// ---- Events ----------------------------------------------------------------------------------------

TEST(EventKinds, EventsListTheKeptEntriesNewestFirstInTheirDisplayForm) {
  auto events = engine_overlay("ev1", OverlayKind::events);
  events.settings.get_if<overlay_store::EventsSettings>()->max_entries = 10;
  events.settings.get_if<overlay_store::EventsSettings>()->titre = "Récents";
  EngineFixture f({events});
  EXPECT_EQ(ev_fields(f.run("ev1").snapshot_json, "events", "ev1"),
            R"("layout":"list","titre":"Récents","ticker_speed":5,"entries":[]})");
  f.edit_live([](LiveData& live) {
    using namespace overlay_live;
    push_recent_entry(live.recent, ev_viewer("", ""), RecentFollow{}, 1);  // anonymous: not listed
    push_recent_entry(live.recent, ev_viewer("u1", "Ana", std::string(kEvAvatar)), RecentShare{}, 2);
    push_recent_entry(live.recent, ev_viewer("u2", "Bo"), RecentSubscribe{4}, 3);
    push_recent_entry(live.recent, ev_viewer("u3", std::string(kEvHostile)),
                      RecentGift{std::string(kEvHostile) + std::string(60, 'x'), 7, 5, 2, 10}, 4);
    push_recent_entry(live.recent, ev_viewer("", ""), RecentResult{"Roue", "Gagné"}, 5);
  });
  const std::string gift_name = std::string(kEvHostileJson) + std::string(80 - kEvHostile.size(), 'x');
  EXPECT_EQ(ev_fields(f.run("ev1").snapshot_json, "events", "ev1"),
            R"("layout":"list","titre":"Récents","ticker_speed":5,"entries":[)"
            R"({"what":"result","seq":5,"user":null,"overlay":"Roue","result":"Gagné"},)"
            R"({"what":"gift","seq":4,"user":{"nick":")" +
                std::string(kEvHostileJson) + R"(","avatar":null},"gift":{"id":7,"name":")" + gift_name +
                R"(","image":null,"diamonds":5},"count":2,"diamonds":10},)"
                R"({"what":"subscribe","seq":3,"user":{"nick":"Bo","avatar":null},"months":4},)"
                R"({"what":"share","seq":2,"user":{"nick":"Ana","avatar":"https://p16-sign.tiktokcdn.com/a.jpeg"}}]})");
}

// ---- Media -----------------------------------------------------------------------------------------

constexpr std::string_view kEvVideo = "m-0123456789abcdef.mp4";
constexpr std::string_view kEvPicture = "m-0123456789abcdee.png";
constexpr std::string_view kEvShortVideo = "m-0123456789abcded.webm";
constexpr std::string_view kEvUnknownLength = "m-0123456789abcdec.mp4";

void ev_media_library(EngineFixture& f) {
  audio::MediaEntries entries;
  entries[std::string(kEvVideo)] = {"Long", 1, 420'000};
  entries[std::string(kEvPicture)] = {"Image", 1, std::nullopt};
  entries[std::string(kEvShortVideo)] = {"Court", 1, 4'000};
  entries[std::string(kEvUnknownLength)] = {"Inconnu", 1, std::nullopt};
  f.state->media_library = std::make_shared<audio::MediaLibrary>(f.dir.path() / "media", std::move(entries));
}

TEST(EventKinds, AMediaPlayLastsItsVideoOrItsSetDuration) {
  EngineFixture f({});
  ev_media_library(f);
  struct Case {
    std::optional<std::string> media;
    bool until_end;
    std::uint32_t duration_s;
    std::variant<std::uint64_t, std::string> expected;
  };
  const std::string no_media = "Choisissez d'abord un média pour cet overlay.";
  const std::string missing = "Média introuvable : choisissez-en un autre.";
  const Case cases[] = {
      {std::nullopt, true, 8, no_media},
      {"m-ffffffffffffffff.mp4", true, 8, missing},
      {"../etc/passwd", true, 8, missing},
      {std::string(kEvPicture), true, 6, std::uint64_t{6'000}},
      {std::string(kEvPicture), false, 0, std::uint64_t{0}},
      {std::string(kEvVideo), true, 8, std::uint64_t{300'000}},
      {std::string(kEvVideo), false, 8, std::uint64_t{8'000}},
      {std::string(kEvShortVideo), true, 8, std::uint64_t{4'000}},
      {std::string(kEvUnknownLength), true, 9, std::uint64_t{9'000}},
  };
  for (const Case& c : cases) {
    overlay_store::MediaSettings settings;
    settings.media = c.media;
    settings.until_end = c.until_end;
    settings.duration_s = c.duration_s;
    auto result = prepare_media_play(*f.state, settings, {"Ana", std::nullopt, std::nullopt}, 1, {"a"});
    if (const auto* text = std::get_if<std::string>(&c.expected)) {
      EXPECT_EQ(std::get<std::string>(result), *text) << c.media.value_or("-");
    } else {
      const auto& item = std::get<MediaPlayItem>(result);
      EXPECT_EQ(item.duration_ms, std::get<std::uint64_t>(c.expected)) << *c.media;
      EXPECT_EQ(item.media.file, *c.media);
      EXPECT_EQ(item.viewer.nick, "Ana");
      EXPECT_EQ(item.texts, std::vector<std::string>{"a"});
    }
  }
  EXPECT_FALSE(prepare_media_play(*f.state, {}, {"Ana", std::nullopt, std::nullopt}, 1, {}).index() == 0);
}

TEST(EventKinds, AMediaOnScreenCarriesItsAddressSoundCaptionAndTimes) {
  auto media = engine_overlay("me1", OverlayKind::media);
  media.settings.get_if<overlay_store::MediaSettings>()->caption = "Merci {pseudo}";
  auto with_sound = engine_overlay("me2", OverlayKind::media);
  with_sound.settings.get_if<overlay_store::MediaSettings>()->video_sound = true;
  EngineFixture f({media, with_sound});
  EXPECT_EQ(ev_fields(f.run("me1").snapshot_json, "media", "me1"), R"("current":null,"pending":0})");
  f.edit_live([&](LiveData& live) {
    overlay_live::ShowPlay play{overlay_live::MediaPlay{std::string(kEvVideo), true},
                                {std::string(kEvHostile), std::string(kEvAvatar), "u1"}};
    overlay_live::push_show(live.shows["me1"], play, 4'000, kEngineT0);
    overlay_live::push_show(live.shows["me2"], play, 4'000, kEngineT0);
    play.item = overlay_live::MediaPlay{std::string(kEvPicture), false};
    overlay_live::push_show(live.shows["me1"], play, 4'000, kEngineT0);
  });
  f.clock->set(kEngineT0 + 1'234);
  EXPECT_EQ(ev_fields(f.run("me1").snapshot_json, "media", "me1"),
            R"("current":{"seq":1,"url":"/o/media/m-0123456789abcdef.mp4","video":true,"sound":false,)"
            R"("position":"center","size":50,"caption":[{"k":"text","v":"Merci "},{"k":"pseudo","v":")" +
                std::string(kEvHostileJson) + R"("}],"user":{"nick":")" + std::string(kEvHostileJson) +
                R"(","avatar":"https://p16-sign.tiktokcdn.com/a.jpeg"},"duration_ms":4000,"remaining_ms":2766},)"
                R"("pending":1})");
  EXPECT_NE(f.run("me2").snapshot_json.find(R"("video":true,"sound":true,)"), std::string::npos);
  // Previews stay silent.
  EXPECT_NE(f.run("me2", PreviewMode::preview).snapshot_json.find(R"("video":true,"sound":false,)"), std::string::npos);
}

TEST(EventKinds, AMediaPreviewWithNothingLiveCyclesItsChosenMedia) {
  auto media = engine_overlay("me1", OverlayKind::media);
  media.settings.get_if<overlay_store::MediaSettings>()->media = std::string(kEvShortVideo);
  EngineFixture f({media});
  ev_media_library(f);
  // A 4,000 ms media: cycles of 5,500 ms; at 12,000 into the cycle count the one from 11,000 shows.
  const std::uint64_t base = (kEngineT0 / 5'500 + 1) * 5'500;
  f.clock->set(base + 1'000);
  const auto shown = f.run("me1", PreviewMode::preview);
  EXPECT_NE(shown.snapshot_json.find(R"("current":{"seq":)" + std::to_string(base / 5'500 + 1) +
                                     R"(,"url":"/o/media/m-0123456789abcded.webm","video":true,"sound":false,)"),
            std::string::npos)
      << shown.snapshot_json;
  EXPECT_NE(shown.snapshot_json.find(R"("user":{"nick":"Viewer 1","avatar":null},"duration_ms":4000,)"
                                     R"("remaining_ms":3000})"),
            std::string::npos);
  EXPECT_EQ(shown.next_wake_ms, base + 4'000);
  f.clock->set(base + 4'200);
  const auto between = f.run("me1", PreviewMode::preview);
  EXPECT_NE(between.snapshot_json.find(R"("current":null)"), std::string::npos);
  EXPECT_EQ(between.next_wake_ms, base + 5'500);
  // A frozen preview shows it for an hour from now, with nothing to rebuild.
  const auto frozen = f.run("me1", PreviewMode::frozen);
  EXPECT_NE(frozen.snapshot_json.find(R"("current":{"seq":1,)"), std::string::npos) << frozen.snapshot_json;
  EXPECT_NE(frozen.snapshot_json.find(R"("remaining_ms":3600000})"), std::string::npos);
}

// ---- Action feed -----------------------------------------------------------------------------------

overlay_live::ActionRow ev_row(std::uint64_t seq, overlay_live::ActionStatus status, std::uint64_t at_ms) {
  return {seq, "Saut", "Jeu", ev_viewer("", "Ana"), status, std::nullopt, at_ms};
}

TEST(EventKinds, TheActionFeedKeepsRowsByAgeAndStatusUpToItsMaximum) {
  using overlay_live::ActionStatus;
  const overlay_live::ActionRows rows = {ev_row(5, ActionStatus::failed, 100'000), ev_row(4, ActionStatus::ok, 90'000),
                                         ev_row(3, ActionStatus::pending, 50'000), ev_row(2, ActionStatus::ok, 1'000)};
  struct Case {
    std::uint32_t max_rows, lifetime_s;
    bool hide_failed;
    std::vector<std::uint64_t> seqs;
  };
  const Case cases[] = {
      {0, 0, false, {}},      {6, 0, false, {5, 4, 3, 2}}, {2, 0, true, {4, 3}},
      {6, 30, false, {5, 4}}, {1, 30, true, {4}},          {6, 52, true, {4, 3}},
  };
  for (const Case& c : cases) {
    overlay_store::FeedSettings settings;
    settings.max_rows = c.max_rows;
    settings.lifetime_s = c.lifetime_s;
    settings.hide_failed = c.hide_failed;
    std::vector<std::uint64_t> seqs;
    for (const auto* row : visible_action_rows(rows, settings, 101'000)) seqs.push_back(row->seq);
    EXPECT_EQ(seqs, c.seqs) << c.max_rows << " " << c.lifetime_s << " " << c.hide_failed;
  }
}

TEST(EventKinds, TheActionFeedSnapshotWritesEachRowWithItsStatusAndMessage) {
  EngineFixture f({engine_overlay("af1", OverlayKind::action_feed)});
  EXPECT_EQ(ev_fields(f.run("af1").snapshot_json, "action_feed", "af1"),
            R"("show_game":true,"show_user":true,"rows":[]})");
  f.edit_live([](LiveData& live) {
    auto failed = ev_row(2, overlay_live::ActionStatus::failed, kEngineT0);
    failed.message = "Jeu absent";
    live.action_rows = {failed, ev_row(1, overlay_live::ActionStatus::ok, kEngineT0)};
  });
  EXPECT_EQ(ev_fields(f.run("af1").snapshot_json, "action_feed", "af1"),
            R"("show_game":true,"show_user":true,"rows":[)"
            R"({"seq":2,"action":"Saut","game":"Jeu","user":{"nick":"Ana","avatar":null},"status":"failed",)"
            R"("message":"Jeu absent"},{"seq":1,"action":"Saut","game":"Jeu","user":{"nick":"Ana","avatar":null},)"
            R"("status":"ok","message":""}]})");
}

// ---- Sources ---------------------------------------------------------------------------------------

TEST(EventKinds, AnAnimatedPreviewShowsTheLiveChatOnlyWhenItsFilterKeepsALine) {
  auto chat = engine_overlay("ch1", OverlayKind::chat);
  chat.settings.get_if<overlay_store::ChatSettings>()->blocked_words = {"chou"};
  EngineFixture f({chat});
  f.edit_live([](LiveData& live) { live.chat.lines = {ev_line(1, "Ana", "un chou")}; });
  SnapshotContext ctx{*f.state, chat, PreviewMode::preview, kEngineT0};
  EXPECT_FALSE(chat_has_content(ctx));
  f.edit_live([](LiveData& live) { live.chat.lines.push_back(ev_line(2, "Bo", "salut")); });
  EXPECT_TRUE(chat_has_content(ctx));
  overlay_live::PreviewState simulation;
  ctx.source = ContentSource::simulation;
  ctx.simulation = &simulation;
  EXPECT_FALSE(chat_has_content(ctx));
  EXPECT_FALSE(alerts_has_content(ctx));
  simulation.alerts.waiting.push_back({{ev_viewer("u", "A"), overlay_store::AlertType::share}, 1, 1'000});
  EXPECT_TRUE(alerts_has_content(ctx));
}

}  // namespace
}  // namespace trovalen::overlay_engine
