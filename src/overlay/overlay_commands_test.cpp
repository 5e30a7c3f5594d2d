#include "overlay/overlay_commands.h"

#include "async/runtime.h"
#include "base/files.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "overlay/link_code.h"
#include "overlay/overlay_setup.h"
#include "overlay/test_support.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::overlay {
namespace {

namespace asio = boost::asio;

// The overlay server as the start-up builds it, on a free port, with a scripted engine and a
// resolver that knows the link names.
struct Started {
  trovalen::testing::TempDir dir;
  RecordingUiEvents ui;
  async::Runtime runtime;
  async::CancellationToken token;
  trovalen::testing::TestStartup start;
  std::shared_ptr<testing::ScriptedEngine> engine = std::make_shared<testing::ScriptedEngine>();
  std::shared_ptr<OverlayServer> server;
  std::uint16_t port = 0;

  // Over a data folder of its own, or over `data_folder` (a later start of the same folder).
  explicit Started(std::optional<std::filesystem::path> data_folder = std::nullopt)
      : start{data_folder.value_or(dir.path()), &runtime, &ui} {
    start.ctx.clock = std::make_shared<ManualClock>(1'700'000'000'000);
    start.ctx.token = token;
    std::promise<std::uint16_t> bound;
    OverlaySetupOptions options;
    options.port = 0;
    start.ctx.overlay_routes = std::make_shared<RouteRegistry>();
    start.ctx.overlay_routes->set_engine(engine);
    options.on_bound = [&bound](std::uint16_t p) { bound.set_value(p); };
    options.resolve = [](std::string name, std::uint16_t) -> asio::awaitable<std::optional<std::vector<std::string>>> {
      if (name == "lvh.me") co_return std::vector<std::string>{"127.0.0.1", "127.0.0.1"};
      if (name == "localtest.me") co_return std::vector<std::string>{"93.184.216.34"};
      co_return std::nullopt;
    };
    server = setup_overlay(start.ctx, std::move(options));
    port = bound.get_future().get();
    // The status describes the configured address; the test's server took a free port.
    server->status->with(
        [&](OverlayServerStatus& status) { status = initial_overlay_status(port, *server->link_choice); });
  }
  ~Started() {
    token.cancel();
    runtime.stop_and_join();
  }

  commands::Json call(std::string_view name, boost::json::object args = {}) {
    auto context = std::make_shared<commands::CommandContext>();
    context->ui = &ui;
    context->executor = runtime.executor();
    context->blocking = runtime.blocking_pool();
    auto result = runtime.run_blocking(start.table.call(context, name, commands::Json(std::move(args))));
    if (!result) throw std::runtime_error(result.error());
    return *result;
  }
};

TEST(OverlayCommands, StatusCarriesTheCodeAndANewCodeEndsOpenStreams) {
  Started s;
  s.engine->put("alerte-1", R"({"n":1})");
  std::string code = s.server->link_code->load();
  auto status = s.call("get_overlay_status").as_object();
  EXPECT_EQ(status.at("base_url").as_string(), fmt::format("http://127.0.0.1:{}/k/{}", s.port, code));
  EXPECT_TRUE(status.at("error").is_null());

  testing::RawConnection stream(s.port, "GET", "/k/" + code + "/o/w/alerte-1/events",
                                {{"Host", fmt::format("127.0.0.1:{}", s.port)}});
  ASSERT_TRUE(stream.read_until("event: snapshot"));
  auto renewed = s.call("overlay_new_link_code").as_object();
  std::string fresh = s.server->link_code->load();
  EXPECT_NE(fresh, code);
  EXPECT_NE(std::string(renewed.at("base_url").as_string()).find(fresh), std::string::npos);
  stream.read_all();  // the old code's stream ends at once
  EXPECT_EQ(s.ui.named("overlay_status").size(), 1u);
}

// What holds an address (the program's own windows) is told once the new code is in force and
// before the pages hear of the renewal, so that what a page reads then finds them on it.
TEST(OverlayCommands, ARenewalTellsWhatHoldsAnAddressOnceTheNewCodeIsInForceBeforeThePages) {
  Started s;
  const std::string old_code = s.server->link_code->load();
  struct Told {
    std::string code;
    std::size_t pages_told;  // "overlay_status" events by then
  };
  std::vector<Told> told;
  s.server->status->on_link_code_renewed([&] {
    told.push_back({s.server->link_code->load(), s.ui.named("overlay_status").size()});
  });
  (void)s.call("get_overlay_status");
  EXPECT_TRUE(told.empty()) << "a read renews nothing";
  (void)s.call("overlay_new_link_code");
  (void)s.call("overlay_new_link_code");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[0].code, old_code);
  EXPECT_NE(told[1].code, told[0].code);
  EXPECT_EQ(told[1].code, s.server->link_code->load());
  EXPECT_EQ(told[0].pages_told, 0u);
  EXPECT_EQ(told[1].pages_told, 1u);
  EXPECT_EQ(s.ui.named("overlay_status").size(), 2u);
}

TEST(OverlayCommands, TheMakersSiteSettingReachesTheGateAndTheStatus) {
  trovalen::testing::TempDir dir;
  auto warnings = std::make_shared<StartupWarnings>();
  // A start-up without tasks, once per setting.
  auto start = [&](std::string hosted_base_url) {
    trovalen::testing::TestStartup startup{dir.path()};
    startup.ctx.clock = std::make_shared<ManualClock>(0);
    startup.ctx.warnings = warnings;
    return setup_overlay(startup.ctx, {.hosted_base_url = std::move(hosted_base_url)});
  };
  auto moved = start("https://overlays.example.net/");
  EXPECT_EQ(moved->context.origins.maker, "https://overlays.example.net");
  EXPECT_EQ(moved->status->with([](auto& status) { return status.hosted_base_url; }), "https://overlays.example.net");
  EXPECT_TRUE(warnings->with([](auto& list) { return list.empty(); }));

  // An address that is no https address is not trusted: the default stands, and the user is told.
  auto plain = start("http://overlays.example.net");
  EXPECT_EQ(plain->context.origins.maker, "https://overlays.trovalen.app");
  EXPECT_EQ(plain->status->with([](auto& status) { return status.hosted_base_url; }), "https://overlays.trovalen.app");
  auto told = warnings->with([](auto& list) { return list; });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("http://overlays.example.net"), std::string::npos);
}

// The start read the code only when a page or the interface first asked for it, after the start's
// notice was taken: a code made again because its file could not be read went unsaid.
TEST(OverlayCommands, TheStartsNoticeSaysTheOverlayLinksChanged) {
  trovalen::testing::TempDir dir;
  auto start = [&] {
    trovalen::testing::TestStartup startup{dir.path()};
    startup.ctx.clock = std::make_shared<ManualClock>(0);
    auto server = setup_overlay(startup.ctx, {});
    return std::pair(server->link_code->load(), startup.ctx.warnings->take());
  };
  auto [first, first_warnings] = start();
  EXPECT_TRUE(first_warnings.empty()) << "a first start says nothing";
  ASSERT_TRUE(files::write_file(dir.path() / "overlay-key.json", "{ damaged"));
  ASSERT_TRUE(files::write_file(dir.path() / "overlay-key.json.bak", "{ damaged too"));
  auto [second, second_warnings] = start();
  EXPECT_NE(second, first);
  ASSERT_EQ(second_warnings.size(), 1u);
  EXPECT_NE(second_warnings[0].find("Le code secret des liens d'overlay a changé"), std::string::npos)
      << second_warnings[0];
  auto [third, third_warnings] = start();
  EXPECT_EQ(third, second);
  EXPECT_TRUE(third_warnings.empty());
}

// The streamer asks for a new code because someone saw a link. The renewal kept the old code as
// the key file's backup, and a start that found the file lost or damaged took that code back: the
// leaked links answered again and every link copied since was refused.
TEST(OverlayCommands, ARenewedCodeIsNeverTakenBackWhateverTheKeyFileBecomes) {
  namespace fs = std::filesystem;
  enum class Damage { missing, not_json, no_code, unreadable };
  struct Case {
    const char* name;
    Damage damage;
    bool backup;  // the backup as the renewal left it; else none
  };
  const Case cases[] = {
      {"missing, the backup as the renewal left it", Damage::missing, true},
      {"missing, no backup", Damage::missing, false},
      {"not JSON, the backup as the renewal left it", Damage::not_json, true},
      {"not JSON, no backup", Damage::not_json, false},
      {"JSON without a code, the backup as the renewal left it", Damage::no_code, true},
      {"JSON without a code, no backup", Damage::no_code, false},
      {"unreadable, the backup as the renewal left it", Damage::unreadable, true},
      {"unreadable, no backup", Damage::unreadable, false},
  };
  const auto page_status = [](Started& s, const std::string& code) {
    return testing::http_request(s.port, "GET", "/k/" + code + "/o/w/alerte-1",
                                 {{"Host", fmt::format("127.0.0.1:{}", s.port)}})
        .status;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trovalen::testing::TempDir dir;
    const fs::path key = dir / "overlay-key.json";
    const fs::path backup = dir / "overlay-key.json.bak";
    std::string revoked, renewed;
    {
      Started first(dir.path());
      revoked = first.server->link_code->load();
      (void)first.call("overlay_new_link_code");
      renewed = first.server->link_code->load();
    }
    // Clean starts between the renewal and the file's loss change nothing.
    for (int start = 0; start < 2; ++start) {
      Started clean(dir.path());
      ASSERT_EQ(clean.server->link_code->load(), renewed);
    }
    ASSERT_TRUE(fs::exists(backup)) << "a clean start keeps a backup";
    if (!c.backup) fs::remove(backup);
    std::optional<files::ReadFailureForTesting> refused;
    switch (c.damage) {
      case Damage::missing: fs::remove(key); break;
      case Damage::not_json: ASSERT_TRUE(files::write_file(key, "{ damaged")); break;
      case Damage::no_code: ASSERT_TRUE(files::write_file(key, R"({"other": 1})")); break;
      case Damage::unreadable:
        // As a normal user meets a file without rights (root reads whatever they say).
        fs::permissions(key, fs::perms::none);
        refused.emplace(key, std::make_error_code(std::errc::permission_denied),
                        files::ReadFailureHolds::for_the_file_there);
        break;
    }

    Started after(dir.path());
    after.engine->put("alerte-1", R"({"n":1})");
    const std::string in_force = after.server->link_code->load();
    refused.reset();
    EXPECT_NE(in_force, revoked);
    // The backup gives the code every link copied since the renewal carries; without one, a new
    // code, and the streamer is told the links changed.
    EXPECT_EQ(in_force == renewed, c.backup);
    EXPECT_EQ(page_status(after, revoked), 404) << "the revoked code is refused";
    EXPECT_EQ(page_status(after, in_force), 200) << "the code in force answers";
    // Neither file left is no first start either: the record of the replaced code tells that a
    // code was there, and the streamer is told the links changed.
    const auto warnings = after.start.ctx.warnings->take();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].find("Le code secret des liens d'overlay a changé") != std::string::npos, !c.backup)
        << warnings[0];
    // Nothing in the data folder, the files set aside included, holds the revoked code any more
    // where a start reads it.
    for (const fs::path& file : {key, backup}) {
      if (fs::is_regular_file(file)) {
        EXPECT_EQ(trovalen::testing::read_file(file).find(revoked), std::string::npos) << file;
      }
    }
  }
}

// « Nouveau code » said it succeeded while the key file's backup, which nothing could replace or
// remove, kept the revoked code; on a full disk it said only « plus de place sur le disque ». Its
// answer, which the Overlay page shows, now says which file still holds the old code and what to
// do, or that the old code and its links stay in force.
TEST(OverlayCommands, ARenewalSaysWhatItCouldNotChange) {
  namespace fs = std::filesystem;
  const auto page_status = [](Started& s, const std::string& code) {
    return testing::http_request(s.port, "GET", "/k/" + code + "/o/w/alerte-1",
                                 {{"Host", fmt::format("127.0.0.1:{}", s.port)}})
        .status;
  };
  {
    SCOPED_TRACE("a backup that resists every change");
    Started s;
    s.engine->put("alerte-1", R"({"n":1})");
    const std::string old_code = s.server->link_code->load();
    const fs::path backup = s.dir / "overlay-key.json.bak";
    ASSERT_TRUE(files::write_file(backup, "{\n  \"key\": \"" + old_code + "\"\n}"));
    files::ChangeFailureForTesting resists(backup);
    auto answer = s.call("overlay_new_link_code").as_object();
    const std::string new_code = s.server->link_code->load();
    EXPECT_NE(new_code, old_code);
    EXPECT_NE(std::string(answer.at("base_url").as_string()).find(new_code), std::string::npos);
    ASSERT_TRUE(answer.contains("warning"));
    const std::string warning(answer.at("warning").as_string());
    EXPECT_NE(warning.find("La copie de secours " + backup.string() + " n'a pu être ni remplacée ni supprimée"),
              std::string::npos)
        << warning;
    EXPECT_NE(warning.find("supprime ce fichier à la main"), std::string::npos) << warning;
    EXPECT_EQ(page_status(s, old_code), 404);
    EXPECT_EQ(page_status(s, new_code), 200);
  }
  {
    SCOPED_TRACE("a full disk");
    Started s;
    s.engine->put("alerte-1", R"({"n":1})");
    const std::string old_code = s.server->link_code->load();
    std::optional<std::string> refused;
    {
      files::WriteFailureForTesting full(s.dir.path(), std::make_error_code(std::errc::no_space_on_device));
      try {
        (void)s.call("overlay_new_link_code");
      } catch (const std::runtime_error& error) {
        refused = error.what();
      }
    }
    ASSERT_TRUE(refused) << "the renewal is refused";
    EXPECT_EQ(*refused,
              "plus de place sur le disque : le code secret n'a pas changé, l'ancien code reste en vigueur et tes "
              "liens d'overlay restent valables.");
    EXPECT_EQ(s.server->link_code->load(), old_code);
    EXPECT_EQ(page_status(s, old_code), 200);
    EXPECT_FALSE(s.call("overlay_new_link_code").as_object().contains("warning")) << "once the disk has room";
  }
}

// A newcomer was shown the news of the link codes' arrival (a change they never lived). The
// start-up tells from the data folder whether the install comes from a version before the codes:
// a folder with the streamer's files but no key file.
TEST(OverlayCommands, AnInstallFromBeforeTheLinkCodesIsToldFromItsDataFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool older;
  };
  const Case cases[] = {
      {"a fresh install", {}, false},
      {"settings of an older version", {"settings.json"}, true},
      {"scenes of an older version", {"presets.json"}, true},
      {"overlays of an older version", {"overlays.json"}, true},
      {"a later start (the key is there)", {"settings.json", "overlay-key.json"}, false},
      {"a key kept only in its backup", {"settings.json", "overlay-key.json.bak"}, false},
      {"only what every start writes", {"screens.json", "mod-builds.json"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trovalen::testing::TempDir dir;
    for (const auto& name : c.files) ASSERT_TRUE(files::write_file(dir.path() / name, "{}"));
    trovalen::testing::TestStartup startup{dir.path()};
    startup.ctx.clock = std::make_shared<ManualClock>(0);
    auto server = setup_overlay(startup.ctx, {});
    EXPECT_EQ(server->older_install, c.older);
    // The start writes the key: the next start of the same folder is no longer told so (the
    // interface remembers what it was told).
    (void)server->link_code->load();
    EXPECT_FALSE(data_folder_predates_link_code(dir.path()));
  }
  Started s;
  EXPECT_EQ(s.call("overlay_older_install"), boost::json::value(false));
}

TEST(OverlayCommands, DiagnosticsFollowAPageFromTheOutside) {
  Started s;
  s.engine->put("alerte-1", R"({"n":1})");
  auto report = s.call("overlay_diag", {{"pageId", "alerte-1"}}).as_object();
  EXPECT_EQ(report.at("app_version").as_string(), "1.0.94");
  EXPECT_TRUE(report.at("port_open").at("ok").as_bool());
  EXPECT_TRUE(report.at("ping").at("ok").as_bool()) << report.at("ping").at("detail").as_string();
  EXPECT_EQ(report.at("page_path").as_string(), "/o/w/alerte-1");
  EXPECT_TRUE(report.at("page").at("ok").as_bool()) << report.at("page").at("detail").as_string();
  EXPECT_EQ(report.at("stream").at("detail").as_string(), "snapshot reçu");
  std::string base(report.at("status").at("base_url").as_string());
  EXPECT_EQ(base.find(s.server->link_code->load()), std::string::npos);
  EXPECT_NE(base.find("/k/…"), std::string::npos);
  const auto& links = report.at("links").as_array();
  ASSERT_EQ(links.size(), 3u);
  EXPECT_FALSE(links[0].at("loopback").as_bool());
  EXPECT_TRUE(links[0].at("ping").is_null());
  EXPECT_EQ(links[1].at("ips").as_array().size(), 1u);  // repeated addresses fold
  EXPECT_TRUE(links[1].at("loopback").as_bool());
  EXPECT_EQ(report.at("streams_max").as_uint64(), 128u);

  auto unknown = s.call("overlay_diag", {{"pageId", "inconnu"}}).as_object();
  EXPECT_EQ(unknown.at("page").at("detail").as_string(), "page vide (overlay inconnu du serveur)");
  EXPECT_EQ(unknown.at("stream").at("detail").as_string(), "« gone » reçu (overlay inconnu)");
  auto fallback = s.call("overlay_diag", {{"pageId", "MAJ"}}).as_object();
  EXPECT_EQ(fallback.at("page_path").as_string(), "/o/top/gifteur");
}

// A link name was looked up twice: once by the check, then again by its ping, which went to the
// system resolver and failed wherever that one does not know the name (the check had found it).
// The ping goes to the address the check found, with the name in its Host header.
TEST(OverlayCommands, ALinksPingGoesToTheAddressItsCheckResolvedNotToASecondLookUp) {
  Started s;
  auto report = s.call("overlay_diag", {{"pageId", nullptr}}).as_object();
  const auto& links = report.at("links").as_array();
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[1].at("host").as_string(), "lvh.me");
  ASSERT_TRUE(links[1].at("ping").is_object());
  EXPECT_TRUE(links[1].at("ping").at("ok").as_bool()) << links[1].at("ping").at("detail").as_string();
  EXPECT_EQ(links[1].at("ping").at("detail").as_string(), "HTTP 200");
}

TEST(OverlayCommands, ViewReportsArriveThroughTheRouteAndTheCommand) {
  Started s;
  std::string code = s.server->link_code->load();
  auto answer = testing::http_request(s.port, "GET",
                                      "/k/" + code + "/o/view?p=creation-0a1b2c3d&vw=800&vh=600&dw=1920&dh=1080&dpr=1",
                                      {{"Host", fmt::format("127.0.0.1:{}", s.port)}, {"User-Agent", "OBS"}});
  EXPECT_EQ(answer.status, 204);
  auto refused = testing::http_request(s.port, "GET", "/k/" + code + "/o/view?p=creation-0a1b2c3d&vw=0",
                                       {{"Host", fmt::format("127.0.0.1:{}", s.port)}});
  EXPECT_EQ(refused.status, 400);
  auto list = s.call("overlay_view_reports").as_array();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].at("host").as_string(), "obs");
  EXPECT_EQ(s.ui.named("overlay_view").size(), 1u);
  EXPECT_THROW(s.call("overlay_fix_links"), std::runtime_error);  // no hosts-file fix on this system
}

}  // namespace
}  // namespace trovalen::overlay
