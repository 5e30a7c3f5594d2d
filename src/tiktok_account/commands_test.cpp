#include "tiktok_account/commands.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/fake_account_service.h"
#include "fakes/fake_http_server.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "tiktok_account/account.h"
#include "tiktok_account/client.h"

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <future>

namespace trovalen {

using commands::CommandContext;
using commands::CommandResult;
using commands::CommandTable;
using commands::Json;
namespace {

namespace fs = std::filesystem;
using boost::json::object;
using testing::FakeAccountService;

constexpr std::uint64_t kNowMs = 1'700'000'000'000;

object linked_account() {
  return {{"open_id", "open-1"},
          {"display_name", "Ann"},
          {"username", "ann_live"},
          {"avatar", "data:image/png;base64,iVBORw0KGgo="},
          {"stats", {{"followers", 12}, {"likes", 3400}}}};
}

// The account commands over a real store, its link client talking to the fake service, and a
// browser that records the pages it is asked to open (and tells the service it reached them).
struct Harness {
  async::Runtime runtime;
  FakeAccountService service;
  testing::TempDir dir;
  RecordingUiEvents ui;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNowMs);
  std::shared_ptr<std::chrono::steady_clock::time_point> mono =
      std::make_shared<std::chrono::steady_clock::time_point>();
  std::vector<std::string> opened;
  std::optional<int> browser_failure;
  std::expected<std::array<std::uint8_t, 32>, std::string> random_answer;
  std::array<std::uint8_t, 32> random_fill{};
  CommandTable table;
  std::shared_ptr<TiktokAccountStore> account;
  std::shared_ptr<CommandContext> ctx = std::make_shared<CommandContext>();

  explicit Harness(std::optional<std::string> client_base = std::nullopt) {
    build_store(client_base.value_or(service.base_url()));
    register_account_commands(table, account, [this]() -> std::expected<std::array<std::uint8_t, 32>, std::string> {
      if (!random_answer) return random_answer;
      ++random_fill[0];  // every login gets its own key
      return random_fill;
    });
    ctx->ui = &ui;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }

  void build_store(const std::string& client_base) {
    AccountLinkSettings settings;
    settings.base_url = client_base;
    settings.loopback_test_mode = true;
    auto client = build_account_link_client(settings, runtime.blocking_pool());
    if (!client) ADD_FAILURE() << client.error();
    auto opener = std::make_shared<BrowserLoginPageOpener>(service.base_url(),
                                                           [this](const std::string& url) -> std::expected<void, int> {
                                                             if (browser_failure)
                                                               return std::unexpected(*browser_failure);
                                                             opened.push_back(url);
                                                             service.page_opened(url);
                                                             return {};
                                                           });
    auto t = mono;
    AccountStoreParts parts{client_base, std::move(*client), opener, clock, [t] { return *t; }};
    account = load_account_store(dir.path(), std::move(parts)).store;
  }

  TiktokAccountStore& store() { return *account; }
  fs::path account_file() const { return dir / "tiktok-account.json"; }

  CommandResult call(std::string_view name) {
    return runtime.run_blocking(table.call(ctx, name, boost::json::object{}));
  }
  Json ok(std::string_view name) {
    auto result = call(name);
    if (!result) {
      ADD_FAILURE() << name << ": " << result.error();
      return nullptr;
    }
    return *result;
  }
  std::string poll() { return std::string(ok("tiktok_login_poll").at("status").as_string()); }
  // Starts a login and returns its page token.
  std::string start() {
    Json started = ok("tiktok_login_start");
    return FakeAccountService::token_in(started.at("url").as_string());
  }
};

TEST(AccountCommands, LoginFromStartToLinkedAccount) {
  Harness h;
  testing::LogCapture logs;
  auto status = h.ok("tiktok_account_status");
  EXPECT_EQ(json::to_compact(status), R"({"enabled":true,"account":null})");

  Json started = h.ok("tiktok_login_start");
  const std::string url(started.at("url").as_string());
  const std::string token = FakeAccountService::token_in(url);
  EXPECT_EQ(url, h.service.base_url() + "login?s=" + token);
  EXPECT_EQ(h.opened, std::vector<std::string>{url});
  ASSERT_EQ(token.size(), 64u);
  std::string code;
  for (char c : token.substr(0, 6)) code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  code.insert(3, "-");
  EXPECT_EQ(started.at("code"), code.c_str());

  EXPECT_EQ(h.poll(), "pending");
  h.service.answer(token, object{{"status", "ok"}, {"account", linked_account()}});
  h.clock->advance(5'000);
  auto linked = h.ok("tiktok_login_poll");
  EXPECT_EQ(linked.at("status"), "ok");
  EXPECT_EQ(json::to_compact(linked.at("account")),
            R"({"open_id":"open-1","union_id":null,"display_name":"Ann","username":"ann_live",)"
            R"("avatar":"data:image/png;base64,iVBORw0KGgo=",)"
            R"("stats":{"followers":12,"following":null,"likes":3400,"videos":null},"linked_at_ms":1700000005000})");
  EXPECT_EQ(h.poll(), "idle") << "the login is over";

  // The key went only to the service, whose token for it is the page's; it never reached a
  // page address or the log.
  auto keys = h.service.keys_received();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(FakeAccountService::token_of(keys[0]), token);
  EXPECT_EQ(url.find(keys[0]), std::string::npos);
  for (const auto& line : logs.lines()) EXPECT_EQ(line.message.find(keys[0]), std::string::npos) << line.message;

  auto saved = jsonfile::load_json_value(h.account_file());
  ASSERT_TRUE(saved.value);
  EXPECT_EQ(saved.value->at("version"), 1);
  EXPECT_EQ(saved.value->at("account"), linked.at("account"));
  EXPECT_EQ(h.ok("tiktok_account_status").at("account"), linked.at("account"));
}

TEST(AccountCommands, ALoginExpiresTenMinutesAfterItsStart) {
  Harness h;
  h.start();
  EXPECT_EQ(h.poll(), "pending");
  *h.mono += std::chrono::seconds(599);
  EXPECT_EQ(h.poll(), "pending");
  *h.mono += std::chrono::seconds(1);
  EXPECT_EQ(h.poll(), "expired");
  EXPECT_EQ(h.poll(), "idle");
  EXPECT_EQ(h.service.keys_received().size(), 2u) << "an expired login asks the service nothing";
}

TEST(AccountCommands, ServiceFailuresKeepTheLoginPendingUntilItExpires) {
  Harness h;
  testing::LogCapture logs;
  h.start();
  h.service.reply_all_results(testing::FakeHttpResponse::text("oops", 500));
  EXPECT_EQ(h.poll(), "pending");
  EXPECT_EQ(h.poll(), "pending");
  EXPECT_EQ(logs.find(spdlog::level::info, "résultat de la connexion TikTok : réponse HTTP 500").size(), 2u);
  *h.mono += std::chrono::minutes(10);
  EXPECT_EQ(h.poll(), "expired");
}

TEST(AccountCommands, OnlyThePollOfTheStillPendingLoginMayLinkAnAccount) {
  Harness h;
  // Cancelled while the service is answering: the late "ok" links nothing.
  std::string token = h.start();
  h.service.answer(token, object{{"status", "ok"}, {"account", linked_account()}});
  h.service.close_gate();
  auto cancelled_poll = std::async(std::launch::async, [&] { return h.call("tiktok_login_poll"); });
  ASSERT_TRUE(h.service.wait_for_results(1));
  EXPECT_TRUE(h.ok("tiktok_login_cancel").is_null());
  h.service.open_gate();
  EXPECT_EQ(cancelled_poll.get()->at("status"), "idle");
  EXPECT_FALSE(h.store().account());
  EXPECT_FALSE(fs::exists(h.account_file()));

  // Restarted while the service is answering: the first login's "ok" links nothing and the
  // second login goes on.
  std::string first = h.start();
  h.service.answer(first, object{{"status", "ok"}, {"account", linked_account()}});
  h.service.close_gate();
  auto replaced_poll = std::async(std::launch::async, [&] { return h.call("tiktok_login_poll"); });
  ASSERT_TRUE(h.service.wait_for_results(2));
  std::string second = h.start();
  EXPECT_NE(second, first);
  h.service.open_gate();
  EXPECT_EQ(replaced_poll.get()->at("status"), "idle");
  EXPECT_FALSE(h.store().account());
  EXPECT_EQ(h.poll(), "pending");
  EXPECT_EQ(FakeAccountService::token_of(h.service.keys_received().back()), second);
}

TEST(AccountCommands, RefusedOrMalformedAnswersEndTheLoginWithAFrenchMessage) {
  const std::string long_message(250, 'm');
  struct Case {
    const char* name;
    Json answer;
    int http_status;
    std::string message;
  };
  const Case cases[] = {
      {"disabled", object{{"status", "disabled"}, {"message", "ignored"}}, 200,
       "La connexion avec TikTok n'est pas encore disponible."},
      {"refused with message", object{{"status", "error"}, {"message", "Refus\u0007 du compte.\n"}}, 400,
       "Refus du compte."},
      {"blank message", object{{"status", "denied"}, {"message", " \t\u200b "}}, 200,
       "La connexion avec TikTok a échoué."},
      {"message not text", object{{"status", "denied"}, {"message", 5}}, 200, "La connexion avec TikTok a échoué."},
      {"no status", object{{"message", "Plus tard."}}, 200, "Plus tard."},
      {"status not text", object{{"status", true}}, 200, "La connexion avec TikTok a échoué."},
      {"long message", object{{"status", "x"}, {"message", long_message}}, 200, std::string(200, 'm')},
      {"not an object", boost::json::array{"ok"}, 200, "La connexion avec TikTok a échoué."},
      {"ok without account", object{{"status", "ok"}}, 200, "Réponse de connexion invalide."},
      {"ok with bad open id", object{{"status", "ok"}, {"account", {{"open_id", "a b"}}}}, 200,
       "Réponse de connexion invalide."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    std::string token = h.start();
    h.service.answer(token, c.answer, c.http_status);
    auto answer = h.ok("tiktok_login_poll");
    EXPECT_EQ(answer.at("status"), "error");
    EXPECT_EQ(answer.at("message"), c.message.c_str());
    EXPECT_EQ(h.poll(), "idle") << "the login ended";
    EXPECT_FALSE(h.store().account());
  }
}

TEST(AccountCommands, AnAccountThatCannotBeSavedIsNotLinked) {
  Harness h;
  fs::create_directories(h.account_file() / "blocked");
  std::string token = h.start();
  h.service.answer(token, object{{"status", "ok"}, {"account", linked_account()}});
  auto answer = h.ok("tiktok_login_poll");
  EXPECT_EQ(answer.at("status"), "error");
  EXPECT_TRUE(std::string(answer.at("message").as_string()).starts_with("Compte TikTok non enregistré : "));
  EXPECT_EQ(h.poll(), "idle");
  EXPECT_FALSE(h.store().account());
}

TEST(AccountCommands, StartFailuresLeaveTheEarlierLoginAsItWas) {
  Harness h;
  std::string token = h.start();

  h.random_answer = std::unexpected(std::string("entropie épuisée"));
  EXPECT_EQ(h.call("tiktok_login_start").error(), "générateur aléatoire indisponible : entropie épuisée");
  h.random_answer = std::array<std::uint8_t, 32>{};

  h.browser_failure = 3;
  EXPECT_EQ(h.call("tiktok_login_start").error(), "Impossible d'ouvrir le navigateur (code 3).");
  EXPECT_EQ(h.poll(), "pending");
  EXPECT_EQ(FakeAccountService::token_of(h.service.keys_received().back()), token) << "still the first login";
  EXPECT_EQ(h.opened.size(), 1u);
}

TEST(AccountCommands, TheOpenerRefusesALoginPageOffItsOwnBase) {
  // A client whose base differs from the opener's makes addresses the opener refuses.
  testing::FakeHttpServer other;
  Harness h(other.url("/tiktok/"));
  EXPECT_EQ(h.call("tiktok_login_start").error(), "adresse de connexion refusée");
  EXPECT_TRUE(h.opened.empty());
  EXPECT_EQ(h.poll(), "idle") << "nothing was stored";
}

TEST(AccountCommands, StatusWithoutTheServiceStillShowsTheAccount) {
  std::string closed_base;
  {
    testing::FakeHttpServer gone;
    closed_base = gone.url("/tiktok/");
  }
  Harness h(closed_base);
  TiktokAccount stored{"kept", std::nullopt, "Ann", std::nullopt, std::nullopt, std::nullopt, 7};
  ASSERT_TRUE(h.store().save_account(stored));
  testing::LogCapture logs;
  auto status = h.ok("tiktok_account_status");
  EXPECT_EQ(status.at("enabled"), false);
  EXPECT_EQ(status.at("account").at("open_id"), "kept");
  EXPECT_EQ(logs.find(spdlog::level::info, "statut de la connexion TikTok indisponible : ").size(), 1u);

  Harness disabled;
  EXPECT_EQ(json::to_compact(disabled.ok("tiktok_account_status")), R"({"enabled":true,"account":null})");
  disabled.service.set_enabled(false);
  EXPECT_EQ(disabled.ok("tiktok_account_status").at("enabled"), false);
}

TEST(AccountCommands, LogoutDeletesTheAccountFileWithItsBackupsAndForgetsTheAccount) {
  Harness h;
  EXPECT_TRUE(h.ok("tiktok_logout").is_null()) << "nothing to delete";

  std::string token = h.start();
  h.service.answer(token, object{{"status", "ok"}, {"account", linked_account()}});
  ASSERT_EQ(h.poll(), "ok");
  testing::write_file(jsonfile::json_backup_path(h.account_file()), R"({"version":1,"account":null})");
  testing::write_file(h.dir / "tiktok-account.json.bak-1700000000", "{");
  testing::write_file(h.dir / "settings.json", "{}");
  h.start();

  EXPECT_TRUE(h.ok("tiktok_logout").is_null());
  EXPECT_FALSE(fs::exists(h.account_file()));
  EXPECT_FALSE(fs::exists(jsonfile::json_backup_path(h.account_file())));
  EXPECT_FALSE(fs::exists(h.dir / "tiktok-account.json.bak-1700000000"));
  EXPECT_TRUE(fs::exists(h.dir / "settings.json"));
  EXPECT_TRUE(h.ok("tiktok_account_status").at("account").is_null());
  EXPECT_EQ(h.poll(), "idle") << "the login in progress was dropped";
}

TEST(AccountCommands, AFailedLogoutKeepsTheAccount) {
  Harness h;
  TiktokAccount stored{"kept", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 7};
  ASSERT_TRUE(h.store().save_account(stored));
  fs::create_directories(jsonfile::json_backup_path(h.account_file()) / "inside");
  auto failed = h.call("tiktok_logout");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Impossible d'effacer le compte TikTok : ")) << failed.error();
  EXPECT_EQ(h.store().account(), stored);
}

}  // namespace
}  // namespace trovalen
