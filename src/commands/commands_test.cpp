#include "settings/commands.h"

#include "async/runtime.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "base/ui_events.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/shared_helpers.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"
#include "settings/settings.h"
#include "startup/startup_warnings.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace trovalen::commands {
namespace {

namespace asio = boost::asio;

struct Harness {
  async::Runtime runtime;
  RecordingUiEvents ui;
  testing::TempDir dir;
  CommandTable table;
  std::shared_ptr<CommandContext> ctx = std::make_shared<CommandContext>();
  std::shared_ptr<SettingsStore> settings;
  std::shared_ptr<StartupWarnings> warnings = std::make_shared<StartupWarnings>();
  std::shared_ptr<StartupWarningsKeeper> keeper =
      std::make_shared<StartupWarningsKeeper>(dir / kStartupWarningsFileName, warnings);

  Harness() {
    settings = load_app_settings(dir.path(), nullptr).store;
    ctx->ui = &ui;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }

  void register_settings() { register_settings_commands(table, SettingsCommandDeps{settings, keeper}); }

  CommandResult call(std::string_view name, Json args = boost::json::object{}) {
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }

  // Invokes through the entry the shell uses and waits for the one reply.
  std::pair<bool, std::optional<CommandResult>> invoke(std::string_view name, Json args = boost::json::object{}) {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    bool handled =
        table.invoke(ctx, name, std::move(args), [promise](CommandResult r) { promise->set_value(std::move(r)); });
    if (!handled) return {false, std::nullopt};
    return {true, future.get()};
  }
};

TEST(CommandTable, NamesMatchExactly) {
  Harness h;
  h.register_settings();
  EXPECT_TRUE(h.invoke("get_settings").first);
  for (const char* name : {"Get_settings", "get_settings ", "", "get"}) {
    bool replied = false;
    EXPECT_FALSE(h.table.invoke(h.ctx, name, boost::json::object{}, [&](CommandResult) { replied = true; })) << name;
    EXPECT_FALSE(replied);
  }
  EXPECT_EQ(h.call("nope").error(), "Commande inconnue : nope");
  EXPECT_THROW(h.register_settings(), std::logic_error) << "a name has exactly one handler";
}

TEST(CommandTable, SynchronousCommandsReplyBeforeInvokeReturns) {
  Harness h;
  h.table.add_sync("answer_now", [](CommandContext&, const boost::json::object&) -> Json { return 42; });
  std::optional<CommandResult> reply;
  ASSERT_TRUE(h.table.invoke(h.ctx, "answer_now", nullptr, [&](CommandResult r) { reply = std::move(r); }));
  ASSERT_TRUE(reply.has_value()) << "replied on the caller's thread";
  EXPECT_EQ(reply->value(), Json(42));
}

TEST(SharedHelpers, BrowserPagesOpenOffTheCallersThreadAndReportTheOpenersError) {
  Harness h;
  std::vector<std::string> opened;
  std::vector<std::thread::id> threads;
  register_shared_commands(h.table, [&](const std::string& url) -> std::expected<void, int> {
    opened.push_back(url);
    threads.push_back(std::this_thread::get_id());
    return {};
  });
  auto [handled, reply] = h.invoke("open_mumu");
  ASSERT_TRUE(handled);
  ASSERT_TRUE(reply.has_value() && reply->has_value());
  EXPECT_TRUE(reply->value().is_null());
  EXPECT_EQ(opened, (std::vector<std::string>{std::string(kMumuUrl)}));
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(threads[0], std::this_thread::get_id()) << "the interface's thread never waits for the browser";

  CommandTable failing;
  register_shared_commands(failing, [](const std::string&) -> std::expected<void, int> { return std::unexpected(5); });
  h.table = std::move(failing);
  EXPECT_EQ(h.call("open_ldplayer").error(), "Impossible d'ouvrir le navigateur (code 5).");
}

// A refusal named the command and its English key (« Arguments invalides pour la commande
// set_close_to_tray : clé « on » : … »), without a full stop: the streamer reads one sentence of
// their words, the log names the command, the key and the place inside the value for the developer.
TEST(CommandTable, ArgumentErrorsAreTheStreamersSentenceAndTheLogNamesTheKeyAndTheCommand) {
  Harness h;
  h.register_settings();
  h.table.add_sync("takes_a_record", [](CommandContext&, const boost::json::object&) -> Json {
    throw ArgumentError("record", json::MapError{"il faut un texte, pas un nombre entier", "items[2].name"});
  });
  struct Case {
    const char* command;
    Json args;
    const char* refusal;
    const char* logged;
  };
  const Case cases[] = {
      {"set_close_to_tray", boost::json::object{}, "Demande de la page refusée : il manque une valeur.",
       "commande set_close_to_tray : argument « on » refusé : clé manquante"},
      {"set_close_to_tray", boost::json::object{{"on", "false"}},
       "Demande de la page refusée : il faut vrai ou faux, pas un texte.",
       "commande set_close_to_tray : argument « on » refusé : il faut vrai ou faux, pas un texte"},
      {"set_close_to_tray", boost::json::array{}, "Demande de la page refusée : il faut un objet, pas une liste.",
       "commande set_close_to_tray : arguments refusés : il faut un objet, pas une liste"},
      {"takes_a_record", boost::json::object{}, "Demande de la page refusée : il faut un texte, pas un nombre entier.",
       "commande takes_a_record : argument « record » (items[2].name) refusé : il faut un texte, pas un nombre entier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    testing::LogCapture logs;
    auto refused = h.invoke(c.command, c.args);
    ASSERT_TRUE(refused.first) << "still handled";
    ASSERT_FALSE(refused.second->has_value());
    EXPECT_EQ(refused.second->error(), c.refusal);
    EXPECT_EQ(logs.find(spdlog::level::warn, c.logged).size(), 1u);
  }
  EXPECT_TRUE(h.settings->snapshot().close_to_tray);
  EXPECT_FALSE(std::filesystem::exists(h.dir / "settings.json"));
}

TEST(CommandTable, CommandErrorsReachThePageUnchanged) {
  Harness h;
  h.table.add("fails", [](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    throw CommandError("Création introuvable.");
    co_return nullptr;
  });
  EXPECT_EQ(h.invoke("fails").second->error(), "Création introuvable.");
  // A sentence that repeats a text holding a NUL reached the page cut there (« Période inconnue :
  // jour » for "jour\0x"): it comes whole, every control character in it shown, from each way a
  // command fails, synchronous or not.
  const std::string with_nul("Période inconnue : jour\0x\n", 27);
  h.table.add("fails_with_nul", [with_nul](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    throw CommandError(with_nul);
    co_return nullptr;
  });
  h.table.add_sync("refuses_with_nul", [](CommandContext&, const boost::json::object&) -> Json {
    throw ArgumentError("periode", std::string("jour\0x", 6));
  });
  EXPECT_EQ(h.invoke("fails_with_nul").second->error(), "Période inconnue : jour\\0x\\n");
  EXPECT_EQ(h.call("fails_with_nul").error(), "Période inconnue : jour\\0x\\n");
  EXPECT_EQ(h.invoke("refuses_with_nul").second->error(), "Demande de la page refusée : jour\\0x.");
  // Before start-up has registered a command, calling it fails.
  EXPECT_FALSE(h.runtime.run_blocking(h.table.call(h.ctx, "get_settings", nullptr)));
  h.register_settings();
  EXPECT_TRUE(h.runtime.run_blocking(h.table.call(h.ctx, "get_settings", nullptr)));
}

TEST(SettingsCommands, ChangesAreSavedAndReturnedAsTheView) {
  Harness h;
  h.register_settings();
  auto view = h.call("set_close_to_tray", boost::json::object{{"on", false}});
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->at("close_to_tray"), false);
  EXPECT_FALSE(view->as_object().contains("sign_api_key"));
  EXPECT_FALSE(view->as_object().contains("force_send"));
  EXPECT_EQ(h.call("get_settings")->at("close_to_tray"), false);
  ASSERT_TRUE(h.call("set_tests_on_pages", boost::json::object{{"on", false}}));
  auto saved = json::parse_strict(testing::read_file(h.dir / "settings.json"));
  EXPECT_EQ(saved->at("tests_on_pages"), false);
  EXPECT_EQ(saved->at("close_to_tray"), false);
}

// A page loaded again after the warnings were shown lost those that stay until closed: each is
// given again until the page says it was closed, with what came since after them.
TEST(SettingsCommands, StartupWarningsAreGivenAgainUntilThePageClosesThem) {
  Harness h;
  h.register_settings();
  h.warnings->replace({"un", "deux"});
  EXPECT_EQ(json::to_compact(*h.call("get_startup_warnings")), R"(["un","deux"])");
  EXPECT_EQ(json::to_compact(*h.call("get_startup_warnings")), R"(["un","deux"])") << "a page loaded again";
  EXPECT_TRUE(h.warnings->snapshot().empty()) << "given: no longer waiting for a window";
  ASSERT_TRUE(h.call("close_startup_warning", boost::json::object{{"text", "un"}}));
  h.warnings->with([](auto& list) { list.push_back("trois"); });
  h.warnings->with([](auto& list) { list.push_back("deux"); });
  EXPECT_EQ(json::to_compact(*h.call("get_startup_warnings")), R"(["deux","trois"])") << "each once";
  for (const char* text : {"deux", "trois", "jamais donné"}) {
    ASSERT_TRUE(h.call("close_startup_warning", boost::json::object{{"text", text}})) << text;
  }
  EXPECT_EQ(json::to_compact(*h.call("get_startup_warnings")), "[]");
  EXPECT_FALSE(h.call("close_startup_warning", boost::json::object{})) << "the text is required";
}

TEST(SharedHelpers, BoardPeriodsAndFixedTexts) {
  EXPECT_EQ(parse_board_period("semaine").value(), BoardPeriod::Semaine);
  for (const char* bad : {"Jour", "perso", ""}) {
    EXPECT_EQ(parse_board_period(bad).error(), std::string("Période inconnue : « ") + bad + " ».");
  }
  // The text given, as a refusal repeats an outside text: whole past a NUL, at most 80 characters.
  EXPECT_EQ(parse_board_period(std::string("jour\0x", 6)).error(), "Période inconnue : « jour\\0x ».");
  EXPECT_EQ(parse_board_period(std::string(1 << 20, 'x')).error(),
            "Période inconnue : « " + std::string(80, 'x') + "… ».");
  EXPECT_EQ(powershell_path("D:\\Win"), "D:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_EQ(powershell_path("relative"), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_EQ(powershell_path(std::nullopt), "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  EXPECT_TRUE(check_random_source());
  EXPECT_NE(random_u64(), random_u64());

  RecordingUiEvents ui;
  emit_zeza_warning(ui, "Connexion perdue");
  ASSERT_EQ(ui.events().size(), 1u);
  EXPECT_EQ(ui.events()[0].name, "zeza_warning");
  EXPECT_EQ(json::to_compact(ui.events()[0].payload), R"({"message":"Connexion perdue"})");
}

}  // namespace
}  // namespace trovalen::commands
