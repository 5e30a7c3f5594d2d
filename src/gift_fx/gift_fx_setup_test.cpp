// The gift animations as the start-up builds them, over a local TLS fake standing for TikTok's
// webcast host and CDN: the settings page's commands through the command table (a preview that
// installs, the cache, the settings answers and errors, gift_fx_downloaded), what survives a
// restart, and the installed videos' route on a real overlay server (names, the last-use mark).
#include "gift_fx/gift_fx_setup.h"

#include "async/runtime.h"
#include "audio/sound_library.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "fakes/wait_until.h"
#include "gift_fx/archive_samples_test.h"
#include "gift_fx/gift_fx_routes.h"
#include "gifts/catalogue.h"
#include "live_records/zeza_event.h"
#include "overlay/route_registry.h"
#include "overlay/test_support.h"
#include "startup/live_consumers.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace trovalen::gift_fx {
namespace {

namespace fs = std::filesystem;
namespace bj = boost::json;
using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;

const std::string kSetupCdnHost = "p16-webcast.tiktokcdn.com";

struct SetupFixture {
  FakeHttpServer server{{.tls = true, .extra_dns_names = {EffectHosts{}.webcast_host, kSetupCdnHost}}};
  trovalen::testing::TempDir dir;
  async::Runtime runtime;
  RecordingUiEvents ui;
  std::shared_ptr<gifts::GiftCatalogue> catalogue = std::make_shared<gifts::GiftCatalogue>();
  std::unique_ptr<trovalen::testing::TestStartup> startup;
  std::shared_ptr<GiftFxState> state;
  std::string archive = gift_fx::testing::sample_archive();
  std::vector<std::string> screens_told;  // what the screens heard of the animation screen
  std::shared_ptr<audio::SoundLibrary> sounds;

  SetupFixture() {
    fs::create_directories(dir / "sounds");
    for (const char* name : {"s-00112233445566aa.mp3", "s-fedcba9876543210.ogg"}) {
      trovalen::testing::write_file(dir / "sounds" / name, std::string("ID3 son ") + name);
    }
    sounds = std::make_shared<audio::SoundLibrary>(dir / "sounds", audio::SoundNames{});
    server.route("GET", "/webcast/assets/effects/", [this](const FakeHttpRequest&) {
      return FakeHttpResponse::text(
          fmt::format(R"({{"status_code":0,"data":{{"assets":[{{"id":7,"resource_type":4,"md5":"{}",)"
                      R"("resource_url":{{"url_list":["https://{}/fx/7.zip"]}}}}]}}}})",
                      md5_hex(archive), kSetupCdnHost));
    });
    server.route("GET", "/fx/7.zip", [this](const FakeHttpRequest&) { return FakeHttpResponse::text(archive); });
    catalogue->entries.with([](gifts::GiftEntries& entries) {
      entries[1] = gifts::GiftEntry{.name = "Lion", .id = 1, .effect_id = 7, .diamonds = 29999};
      entries[2] = gifts::GiftEntry{.name = "Rose", .id = 2, .effect_id = 0, .diamonds = 1};
    });
    start();
  }
  ~SetupFixture() {
    startup.reset();
    runtime.stop_and_join();
  }
  void start() {
    state.reset();
    startup = std::make_unique<trovalen::testing::TestStartup>(dir.path(), &runtime, &ui);
    startup->ctx.overlay_routes = std::make_shared<overlay::RouteRegistry>();
    auto options = std::make_shared<GiftFxSetupOptions>();
    options->client.extra_root_pem_for_testing = server.root_pem();
    for (const auto& host : {EffectHosts{}.webcast_host, kSetupCdnHost}) {
      options->client.host_overrides.push_back(net::HostOverride{host, {"127.0.0.1"}, server.port()});
    }
    startup->ctx.test_overrides.set<const GiftFxSetupOptions>(kGiftFxService, options);
    state = setup_gift_fx(
        startup->ctx,
        {.gifts = catalogue,
         .sounds = sounds,
         .screens = {
             .exists = [](const std::string& id) { return id == "0a1b2c3d"; },
             .chosen = [this](const std::optional<std::string>& id) { screens_told.push_back(id.value_or("-")); }}});
  }
  commands::CommandResult call(std::string_view name, bj::value args = bj::object{}) {
    auto context = std::make_shared<commands::CommandContext>(
        commands::CommandContext{&ui, runtime.executor(), runtime.blocking_pool()});
    return runtime.run_blocking(startup->table.call(context, name, std::move(args)));
  }
};

TEST(GiftFxCommands, APreviewInstallsAndTheListAndCacheFollow) {
  SetupFixture f;
  auto list = f.call("gift_fx_list");
  ASSERT_TRUE(list) << list.error();
  const auto& gifts = list->at("gifts").as_array();
  ASSERT_EQ(gifts.size(), 1u);
  EXPECT_EQ(gifts[0].at("name"), "Lion");
  EXPECT_EQ(gifts[0].at("downloaded"), false);
  EXPECT_TRUE(list->at("message").is_null());

  auto preview = f.call("gift_fx_preview", bj::object{{"effectId", 7}});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(*preview, (bj::value{{"path", "/o/fx?apercu=1&effet=7"}, {"has_audio", true}}));
  const auto pushed = f.ui.events();
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[0].name, "gift_fx_downloaded");
  EXPECT_EQ(pushed[0].payload, (bj::value{{"effect_id", 7}}));
  EXPECT_EQ(pushed[1].name, "gift_fx_progress");
  EXPECT_EQ(f.call("gift_fx_list")->at("gifts").as_array()[0].at("downloaded"), true);
  const auto info = f.call("gift_fx_cache_info");
  EXPECT_EQ(info->at("count"), 1);
  EXPECT_EQ(f.call("gift_fx_preview", bj::object{{"effectId", 0}}).error(), "Ce cadeau n'a pas d'animation.");

  // A restart finds the installed effect, the list's answer and the settings.
  ASSERT_TRUE(f.call("gift_fx_set_gift", bj::object{{"giftId", 1}, {"on", false}}));
  f.start();
  const auto after = f.call("gift_fx_list");
  EXPECT_EQ(after->at("gifts").as_array()[0].at("enabled"), false);
  EXPECT_EQ(f.server.requests().size(), 2u) << "the list was not asked again, nor the archive";
  const auto progress = f.call("gift_fx_progress");
  EXPECT_EQ(progress->at("total"), 1);
  EXPECT_EQ(progress->at("done"), 1);
  EXPECT_EQ(*f.call("gift_fx_clear_cache"),
            (bj::value{{"count", 1}, {"bytes", gift_fx::testing::sample_video().size()}}));
  const auto events = f.ui.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "gift_fx_progress");
  EXPECT_EQ(events.back().payload.at("done"), 0);
  EXPECT_EQ(f.call("gift_fx_retry")->at("total"), 1);
  EXPECT_EQ(f.call("gift_fx_cache_info")->at("count"), 0);
}

TEST(GiftFxCommands, SettingsAnswersAndErrors) {
  SetupFixture f;
  auto all_off = f.call("gift_fx_set_all", bj::object{{"on", false}});
  ASSERT_TRUE(all_off) << all_off.error();
  EXPECT_FALSE(all_off->as_object().contains("disabled"));
  EXPECT_EQ(f.state->settings->snapshot()->disabled, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(f.call("gift_fx_set_gift", bj::object{{"giftId", 0}, {"on", true}}).error(), "Cadeau inconnu.");
  EXPECT_EQ(
      f.call("gift_fx_set_settings", bj::object{{"settings", bj::object{{"enabled", true},
                                                                        {"min_coins", 1},
                                                                        {"sound", true},
                                                                        {"volume", 1},
                                                                        {"caption", true},
                                                                        {"silent_sound", "s-0123456789abcdef.mp3"}}}})
          .error(),
      "Ce son n'est plus dans la bibliothèque.");
  auto global = f.call("gift_fx_set_settings", bj::object{{"settings", bj::array{false, 3, true, 150, 9, true}}});
  ASSERT_TRUE(global) << global.error();
  EXPECT_EQ(global->at("volume"), 100);
  EXPECT_EQ(global->at("silent_volume"), 80);
  EXPECT_EQ(f.call("gift_fx_set_predownload", bj::object{{"on", true}})->at("predownload"), true);
  EXPECT_FALSE(f.call("gift_fx_set_settings", bj::object{{"settings", bj::object{{"enabled", true}}}}));
}

TEST(GiftFxVideoRoute, InstalledVideosByTheirNameOnly) {
  const struct {
    std::string_view name;
    std::optional<std::uint64_t> id;
  } names[] = {{"123.mp4", 123},
               {"007.mp4", 7},
               {"0.mp4", std::nullopt},
               {".mp4", std::nullopt},
               {"123.MP4", std::nullopt},
               {"+5.mp4", std::nullopt},
               {"12a.mp4", std::nullopt},
               {"123456789012345678901.mp4", std::nullopt},
               {"18446744073709551616.mp4", std::nullopt},
               {"18446744073709551615.mp4", UINT64_MAX}};
  for (const auto& n : names) EXPECT_EQ(effect_video_id(n.name), n.id) << n.name;

  SetupFixture f;
  ASSERT_TRUE(f.call("gift_fx_preview", bj::object{{"effectId", 7}}));
  const fs::path record = f.dir / "gift-fx" / "7.json";
  const auto two_days_ago = std::chrono::system_clock::now() - std::chrono::hours(48);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(two_days_ago.time_since_epoch()).count();
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, record.c_str(), times, 0), 0);

  overlay::testing::TestServer server(f.startup->ctx.overlay_routes);
  auto get = [&](std::string_view path) {
    return overlay::testing::http_get(server, "/k/" + server.code() + std::string(path));
  };
  const auto video = get("/o/fx/v/007.mp4");
  EXPECT_EQ(video.status, 200);
  EXPECT_EQ(video.header("Content-Type"), "video/mp4");
  EXPECT_EQ(video.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(video.body, gift_fx::testing::sample_video());
  struct stat info {};
  ::stat(record.c_str(), &info);
  EXPECT_GT(info.st_mtim.tv_sec, seconds + 3600) << "the last use moved to now";
  for (std::string_view missing : {"/o/fx/v/8.mp4", "/o/fx/v/0.mp4", "/o/fx/v/7.MP4", "/o/fx/v/..%2F7.mp4"}) {
    EXPECT_EQ(get(missing).status, 404) << missing;
  }
  // A video whose record no longer matches is not served.
  trovalen::testing::write_file(f.dir / "gift-fx" / "7.mp4", "shorter");
  EXPECT_EQ(get("/o/fx/v/7.mp4").status, 404);
}

TEST(GiftFxCommands, LiveGiftsQueueAndTheQueueAndTestCommandsAnswer) {
  SetupFixture f;
  EXPECT_EQ(*f.call("gift_fx_queue_status"), (bj::value{{"pending", 0}, {"dropped", 0}, {"pages", 0}}));
  EXPECT_EQ(*f.call("gift_fx_clear_queue"), 0);

  // A live gift reaches the queue through the live's step; no page is open, so it waits.
  ZezaEvent event;
  event.user = ZezaUser{.id = "42", .nick = "<img src=x onerror=alert(1)>"};
  event.kind = ZezaEventKind::Gift{.gift_id = 1, .gift_name = "Lion", .count = 1, .diamonds = 29999};
  for (const auto& entry : *f.startup->ctx.live->list()) entry.consumer->on_live_event(event);
  EXPECT_EQ(*f.call("gift_fx_queue_status"), (bj::value{{"pending", 1}, {"dropped", 0}, {"pages", 0}}));
  EXPECT_EQ(*f.call("gift_fx_clear_queue"), 1);
  EXPECT_EQ(f.call("gift_fx_queue_status")->at("pending"), 0);

  EXPECT_EQ(f.call("gift_fx_test", bj::object{{"giftId", 2}}).error(), "Ce cadeau n'a pas d'animation.");
  EXPECT_EQ(f.call("gift_fx_test", bj::object{{"giftId", 3}}).error(), "Ce cadeau n'a pas d'animation.");
  auto page = f.state->player->plays().subscribe();
  // Switched off, the gift still plays its test.
  ASSERT_TRUE(f.call("gift_fx_set_gift", bj::object{{"giftId", 1}, {"on", false}}));
  for (const bj::value& args : {bj::value(bj::object{{"giftId", 1}}), bj::value(bj::object{})}) {
    SCOPED_TRACE(bj::serialize(args));
    auto tested = f.call("gift_fx_test", args);
    ASSERT_TRUE(tested) << tested.error();
    EXPECT_TRUE(tested->is_null());
    auto received = f.runtime.run_blocking(page.receive());
    ASSERT_TRUE(received.item);
    const bj::object play = fx_play_json(**received.item);
    EXPECT_EQ(play.at("gift_name"), "Lion");
    EXPECT_EQ(play.at("user"), "Trovalen ZEZA (test)");
    EXPECT_EQ(play.at("coins"), 29999);
    EXPECT_EQ(play.at("video"), "/o/fx/v/7.mp4");
    EXPECT_EQ(play.at("test"), true);
  }
  EXPECT_EQ(f.call("gift_fx_queue_status")->at("pending"), 0) << "a test goes past the queue";
}

TEST(GiftFxPageStream, RealPageConsumesTheQueueAndPreviewsLoopAndFollowIt) {
  SetupFixture f;
  ASSERT_TRUE(f.call("gift_fx_preview", bj::object{{"effectId", 7}}));
  overlay::testing::TestServer server(f.startup->ctx.overlay_routes);
  const overlay::testing::HeaderList headers{{"Host", server.host()}};
  auto open = [&](std::string_view query) {
    return std::make_unique<overlay::testing::RawConnection>(
        server.port, "GET", "/k/" + server.code() + "/o/fx/events" + std::string(query), headers);
  };
  EXPECT_EQ(overlay::testing::http_get(server, "/k/" + server.code() + "/o/fx").status, 200);

  // A gift waiting before any page opens plays as soon as the real page comes.
  ZezaEvent event;
  event.user = ZezaUser{.id = "42", .nick = "<img src=x onerror=alert(1)>"};
  event.kind = ZezaEventKind::Gift{.gift_id = 1, .gift_name = "Lion", .count = 1, .diamonds = 29999};
  for (const auto& entry : *f.startup->ctx.live->list()) entry.consumer->on_live_event(event);

  auto page = open("");
  ASSERT_TRUE(page->read_until("event: play"));
  const std::string& got = page->received();
  const auto settings_at = got.find("event: settings\ndata: {\"enabled\":true,");
  ASSERT_NE(settings_at, std::string::npos) << got;
  EXPECT_NE(got.find("retry:2000", settings_at), std::string::npos) << got;
  ASSERT_TRUE(page->read_until("\"test\":false}"));
  EXPECT_NE(got.find(R"("gift_name":"Lion","coins":29999,"count":1,"user":"<img src=x onerror=alert(1)>")"),
            std::string::npos)
      << got;
  EXPECT_NE(got.find(R"("video":"/o/fx/v/7.mp4")"), std::string::npos) << got;
  EXPECT_EQ(f.state->player->queue()->counts().pages, 1U);

  // A preview of the effect loops it and never plays; one without an effect follows the real page.
  auto preview = open("?apercu=1&effet=7");
  ASSERT_TRUE(preview->read_until("event: loop"));
  ASSERT_TRUE(preview->read_until("\"test\":true}"));
  EXPECT_NE(preview->received().find(R"("user":"Aperçu","effect_id":7,"video":"/o/fx/v/7.mp4")"), std::string::npos)
      << preview->received();
  auto watcher = open("?apercu=1");
  ASSERT_TRUE(watcher->read_until(R"({"open":true})"));
  EXPECT_EQ(f.state->player->queue()->counts().pages, 1U) << "previews do not consume the queue";

  // The test command reaches the real page and the watching preview, not the effect's preview.
  ASSERT_TRUE(f.call("gift_fx_test", bj::object{{"giftId", 1}}));
  ASSERT_TRUE(page->read_until("Trovalen ZEZA (test)"));
  ASSERT_TRUE(watcher->read_until("Trovalen ZEZA (test)"));

  // A settings change reaches every page.
  ASSERT_TRUE(f.call("gift_fx_set_predownload", bj::object{{"on", true}}));
  ASSERT_TRUE(page->read_until(R"("predownload":true})"));

  page->close();
  page.reset();
  ASSERT_TRUE(watcher->read_until(R"({"open":false})"));
  ASSERT_TRUE(trovalen::testing::wait_until([&] { return f.state->player->queue()->counts().pages == 0; }));
  EXPECT_EQ(preview->received().find("Trovalen ZEZA (test)"), std::string::npos);
}

TEST(GiftFxCommands, TheAnimationScreenMustExistAndTheScreensFollowTheSavedChoice) {
  SetupFixture f;
  EXPECT_EQ(f.call("gift_fx_set_screen", bj::object{{"screen", "ffffffff"}}).error(), "Écran introuvable.");
  EXPECT_TRUE(f.screens_told.empty());
  auto chosen = f.call("gift_fx_set_screen", bj::object{{"screen", "0a1b2c3d"}});
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(chosen->at("screen"), "0a1b2c3d");
  auto cleared = f.call("gift_fx_set_screen", bj::object{{"screen", nullptr}});
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_TRUE(cleared->at("screen").is_null());
  EXPECT_EQ(f.screens_told, (std::vector<std::string>{"0a1b2c3d", "-"}));
  // The choice survives a restart.
  ASSERT_TRUE(f.call("gift_fx_set_screen", bj::object{{"screen", "0a1b2c3d"}}));
  f.start();
  EXPECT_EQ(f.state->settings->snapshot()->screen, std::optional<std::string>("0a1b2c3d"));
}

}  // namespace
}  // namespace trovalen::gift_fx

namespace trovalen::gift_fx {
namespace {

TEST(GiftFxDiagRoute, AReportReachesTheCommandAndThePageOnce) {
  SetupFixture f;
  EXPECT_TRUE(f.call("gift_fx_diag")->is_null());
  overlay::testing::TestServer server(f.startup->ctx.overlay_routes);
  auto get = [&](std::string_view path) {
    return overlay::testing::http_get(server, "/k/" + server.code() + std::string(path));
  };
  for (std::string_view refused :
       {"/o/fx/diag", "/o/fx/diag?r=WebGL", "/o/fx/diag?r=webgl&fps=-1", "/o/fx/diag?r=webgl&dropped="}) {
    EXPECT_EQ(get(refused).status, 400) << refused;
  }
  EXPECT_TRUE(f.call("gift_fx_diag")->is_null());
  const auto kept = get("/o/fx/diag?r=webgl-sw&fps=59.5&dropped=3&frames=240&ua=OBS+%C2%AB28%C2%BB");
  EXPECT_EQ(kept.status, 204);
  EXPECT_EQ(kept.body, "");
  EXPECT_EQ(get("/o/fx/diag?r=2d&fps=10").status, 204) << "dropped by the limit, answered the same";
  const auto report = f.call("gift_fx_diag");
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->at("renderer"), "webgl-sw");
  EXPECT_EQ(report->at("fps"), 60);
  EXPECT_EQ(report->at("ua"), "OBS 28");
  std::vector<bj::value> pushed;
  for (const auto& e : f.ui.events()) {
    if (e.name == "gift_fx_diag") pushed.push_back(e.payload);
  }
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0], *report);
}

}  // namespace
}  // namespace trovalen::gift_fx

namespace trovalen::gift_fx {
namespace {

TEST(GiftFxGiftRoute, AGiftsAnimationOnceInstalledAndItsDownloadOnTheFirstAsk) {
  SetupFixture f;
  overlay::testing::TestServer server(f.startup->ctx.overlay_routes);
  auto get = [&](std::string_view path) {
    return overlay::testing::http_get(server, "/k/" + server.code() + std::string(path));
  };
  for (std::string_view refused : {"/o/fx/gift/0", "/o/fx/gift/+5", "/o/fx/gift/12a",
                                   "/o/fx/gift/123456789012345678901", "/o/fx/gift/2", "/o/fx/gift/99"}) {
    const auto answer = get(refused);
    EXPECT_EQ(answer.status, 404) << refused;
    EXPECT_EQ(answer.body, "Introuvable.") << refused;
  }
  ASSERT_TRUE(f.call("gift_fx_set_settings", bj::object{{"settings", bj::object{{"enabled", false},
                                                                                {"min_coins", 0},
                                                                                {"sound", true},
                                                                                {"volume", 80},
                                                                                {"caption", false},
                                                                                {"silent_sound", nullptr}}}}));
  EXPECT_EQ(get("/o/fx/gift/1").status, 404) << "switched off";
  ASSERT_TRUE(f.call("gift_fx_set_settings", bj::object{{"settings", bj::object{{"enabled", true},
                                                                                {"min_coins", 0},
                                                                                {"sound", true},
                                                                                {"volume", 80},
                                                                                {"caption", false},
                                                                                {"silent_sound", nullptr}}}}));
  EXPECT_EQ(get("/o/fx/gift/1").status, 404) << "not on the PC yet: its download starts";
  overlay::testing::RawResponse found;
  ASSERT_TRUE(trovalen::testing::wait_until([&] {
    found = get("/o/fx/gift/0001");
    return found.status == 200;
  }));
  EXPECT_EQ(found.header("Content-Type"), "application/json");
  EXPECT_EQ(found.body,
            R"({"video":"/o/fx/v/7.mp4","config":{"video_w":1080,"video_h":960,"w":540,"h":960,"rgb":[0,0,540,960],)"
            R"("alpha":[540,0,540,960],"frames":48,"has_audio":true}})")
      << "the sample archive's layout";
  EXPECT_EQ(get("/o/fx/v/7.mp4").status, 200);
}

TEST(GiftFxSoundRoute, OnlyTheChosenSilentSoundIsServed) {
  SetupFixture f;
  overlay::testing::TestServer server(f.startup->ctx.overlay_routes);
  auto get = [&](std::string_view path, overlay::testing::HeaderList headers = {}) {
    return overlay::testing::http_get(server, "/k/" + server.code() + std::string(path), std::move(headers));
  };
  EXPECT_EQ(get("/o/fx/son/s-00112233445566aa.mp3").status, 404) << "none chosen";
  ASSERT_TRUE(
      f.call("gift_fx_set_settings", bj::object{{"settings", bj::object{{"enabled", true},
                                                                        {"min_coins", 0},
                                                                        {"sound", true},
                                                                        {"volume", 80},
                                                                        {"caption", false},
                                                                        {"silent_sound", "s-00112233445566aa.mp3"}}}}));
  const auto sound = get("/o/fx/son/s-00112233445566aa.mp3");
  EXPECT_EQ(sound.status, 200);
  EXPECT_EQ(sound.header("Content-Type"), "audio/mpeg");
  EXPECT_EQ(sound.body, "ID3 son s-00112233445566aa.mp3");
  const auto part = get("/o/fx/son/s-00112233445566aa.mp3", {{"Range", "bytes=0-2"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "ID3");
  for (std::string_view other : {"/o/fx/son/s-fedcba9876543210.ogg", "/o/fx/son/S-00112233445566AA.mp3",
                                 "/o/fx/son/..%2Fgift-fx.json", "/o/fx/son/s-00112233445566aa.mp3.bak"}) {
    EXPECT_EQ(get(other).status, 404) << other;
  }
  fs::remove(f.dir / "sounds" / "s-00112233445566aa.mp3");
  EXPECT_EQ(get("/o/fx/son/s-00112233445566aa.mp3").status, 404) << "the file is gone";
}

}  // namespace
}  // namespace trovalen::gift_fx

namespace trovalen::gift_fx {
namespace {

TEST(GiftFxPageStream, AScreensPlayGoesOnlyToTheAnimationPageInsideThatScreen) {
  SetupFixture f;
  ASSERT_TRUE(f.call("gift_fx_preview", bj::object{{"effectId", 7}}));
  overlay::testing::TestServer server(f.startup->ctx.overlay_routes);
  const overlay::testing::HeaderList headers{{"Host", server.host()}};
  auto open = [&](std::string_view query) {
    return std::make_unique<overlay::testing::RawConnection>(
        server.port, "GET", "/k/" + server.code() + "/o/fx/events" + std::string(query), headers);
  };
  auto own = open("");
  auto screen_a = open("?ecran=0a1b2c3d");
  auto screen_b = open("?ecran=0a1b2c3e");
  for (auto* page : {own.get(), screen_a.get(), screen_b.get()}) ASSERT_TRUE(page->read_until("event: settings"));
  auto play = [&](std::string user, std::string screen) {
    FxRequest request{.gift = {.name = "Lion", .id = 1, .effect_id = 7, .diamonds = 29999},
                      .user = std::move(user),
                      .coins = 29999,
                      .count = 1};
    return f.runtime.run_blocking(f.state->player->play_on_screen(std::move(request), std::move(screen)));
  };
  const FxPlay shown = play("pour A", "0a1b2c3d");
  EXPECT_TRUE(shown.config) << "installed: the play carries its layout";
  (void)play("pour B", "0a1b2c3e");
  ASSERT_TRUE(screen_a->read_until("pour A"));
  ASSERT_TRUE(screen_b->read_until("pour B"));
  ASSERT_TRUE(f.call("gift_fx_test", bj::object{{"giftId", 1}}));
  ASSERT_TRUE(own->read_until("Trovalen ZEZA (test)"));
  EXPECT_EQ(own->received().find("pour "), std::string::npos) << own->received();
  EXPECT_EQ(screen_b->received().find("pour A"), std::string::npos);
  EXPECT_EQ(f.state->player->queue()->counts().pages, 1U) << "only the own page takes the queue";
}

}  // namespace
}  // namespace trovalen::gift_fx
