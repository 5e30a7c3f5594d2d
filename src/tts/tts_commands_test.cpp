// The speech feature as its setup wires it: the commands of the speech page, the chat consumer
// on the live, the events it pushes, over a scripted system of local voices and the online voice
// on a local HTTPS stand-in.
#include "tts/tts_commands.h"

#include "async/runtime.h"
#include "audio/audio_state.h"
#include "base/clock.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/fake_online_voice.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "tts/speech_fixture_for_test.h"
#include "tts/tts_settings.h"
#include "tts/tts_setup.h"
#include "tts/worker.h"

#include <boost/json/array.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace trovalen::tts {
namespace {

using boost::json::object;
using trovalen::testing::wait_until;
using tts::test_fakes::RecordingOutput;
using tts::test_fakes::ScriptedVoices;

struct SpeechFeature : ::testing::Test {
  trovalen::testing::TempDir dir;
  async::Runtime runtime;
  RecordingUiEvents ui;
  trovalen::testing::FakeOnlineVoice online{"voix.test"};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
  std::shared_ptr<audio::AudioState> audio =
      std::make_shared<audio::AudioState>([clock = clock] { return clock->now_ms(); });
  std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
  std::shared_ptr<ScriptedVoices> system = std::make_shared<ScriptedVoices>();
  std::unique_ptr<trovalen::testing::TestStartup> startup;
  std::shared_ptr<TtsModule> module;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();

  void SetUp() override {
    audio->install_output(output);
    system->listing = std::vector<platform::SystemVoice>{
        {"English_(America)", "English (America)", "en-US", platform::VoiceGender::male},
        {"French_(France)", "French (France)", "fr-FR", platform::VoiceGender::male}};
    startup = std::make_unique<trovalen::testing::TestStartup>(dir.path(), &runtime, &ui);
    startup->ctx.clock = clock;
    TtsSetupOptions options;
    options.online.host = "voix.test";
    options.online.host_overrides_for_testing = online.host_overrides();
    options.online.extra_root_pem_for_testing = online.root_pem();
    options.local_voices = system;
    options.local_time_limit = std::chrono::seconds(5);
    module = setup_tts(startup->ctx, audio, options);
    ctx->ui = &ui;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }
  void TearDown() override {
    startup->ctx.token.cancel();
    runtime.stop_and_join();
  }

  commands::CommandResult call(std::string_view name, boost::json::value args = object{}) {
    return runtime.run_blocking(startup->table.call(ctx, name, std::move(args)));
  }
  commands::Json config() { return *call("tts_get_config"); }
  void set(std::function<void(object&)> change) {
    commands::Json current = config();
    change(current.as_object());
    ASSERT_TRUE(call("tts_set_config", object{{"config", current}}));
  }
  void chat(std::string text, std::string nick = "Léa") {
    ZezaEvent event;
    event.kind = ZezaEventKind::Chat{std::move(text)};
    event.user = ZezaUser{.id = "1", .nick = std::move(nick)};
    for (const auto& entry : *startup->ctx.live->list()) entry.consumer->on_live_event(event);
  }
  std::vector<std::string> events_named(std::string_view name) {
    std::vector<std::string> out;
    for (const auto& e : ui.named(name)) out.push_back(json::to_compact(e.payload));
    return out;
  }
  std::optional<std::uint64_t> current_id() {
    return audio->with_speech([](audio::SpeechLane& lane) -> std::optional<std::uint64_t> {
      return lane.current ? std::optional(lane.current->id) : std::nullopt;
    });
  }
  void end_current() {
    if (auto id = current_id()) audio->on_playback_finished(audio::kSpeech, *id);
  }
};

TEST_F(SpeechFeature, SettingsReadSavedAndRefused) {
  auto stored = config();
  EXPECT_EQ(stored.at("default_voice"), "google:fr");
  auto saved =
      call("tts_set_config", object{{"config", object{{"rate", 1000000}, {"block", boost::json::array{"@Zoé"}}}}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->at("rate"), 200);
  EXPECT_EQ(saved->at("block").as_array().front(), "Zoé");
  auto refused = call("tts_set_config", object{{"config", object{{"rate", "vite"}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Demande de la page refusée : il faut un nombre, pas un texte.");
  EXPECT_EQ(config().at("rate"), 200) << "nothing changed";

  // The terms, once accepted, stay accepted, and the flag follows.
  auto accepted = call("tts_accept_supertonic_terms");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->at("supertonic_terms_accepted"), true);
  EXPECT_TRUE(module->settings->terms_flag()->load());
  auto again = call("tts_set_config", object{{"config", object{{"supertonic_terms_accepted", false}}}});
  EXPECT_EQ(again->at("supertonic_terms_accepted"), true);
  EXPECT_TRUE(module->settings->terms_flag()->load());

  // A file that cannot be written: the error, nothing changed.
  std::filesystem::remove(dir / "tts.json");
  std::filesystem::create_directory(dir / "tts.json");
  trovalen::testing::write_file(dir / "tts.json" / "x", "");
  auto failed = call("tts_set_config", object{{"config", object{{"volume", 10}}}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Impossible d'enregistrer les réglages TTS : ")) << failed.error();
}

TEST_F(SpeechFeature, VoicesOfEveryEngineInOrder) {
  auto voices = call("tts_voices");
  ASSERT_TRUE(voices) << voices.error();
  const auto& list = voices->as_array();
  ASSERT_EQ(list.size(), 14u + 10u + 6u + 2u);
  EXPECT_EQ(list[0].at("id"), "google:fr");
  EXPECT_EQ(list[14].at("id"), "supertonic:F1");
  EXPECT_EQ(list[14].at("available"), false) << "no voice pack in this version";
  EXPECT_EQ(list[24].at("id"), "piper:fr_FR-mls-medium#25");
  EXPECT_EQ(list[30].at("id"), "windows:English_(America)");
  EXPECT_EQ(list[31].at("engine"), "windows");

  system->listing = std::unexpected(platform::SpeechFailure{platform::SpeechFailureKind::unsupported, "absent"});
  voices = call("tts_voices", object{{"refresh", true}});
  ASSERT_TRUE(voices);
  EXPECT_EQ(voices->as_array().size(), 30u) << "the local voices missing, the others listed";
}

TEST_F(SpeechFeature, TestSentenceChecksThenSpeaksInQueueOrder) {
  const struct {
    object args;
    const char* error;
  } refusals[] = {
      {object{{"voice", "Windows:x"}}, "Voix inconnue."},
      {object{{"text", ""}}, "Tapez un texte à lire."},
      {object{{"text", "\xF0\x9F\x98\x80 ?!"}}, "Tapez un texte à lire."},
  };
  for (const auto& r : refusals) {
    auto refused = call("tts_test", r.args);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), r.error);
  }
  audio->set_sounds_muted(true);
  EXPECT_EQ(call("tts_test").error(), "Les sons sont coupés : réactivez-les pour tester.");
  audio->set_sounds_muted(false);
  EXPECT_EQ(audio->speech_counts(), (audio::SpeechCounts{0, false})) << "a refused test takes no place";

  // Speech off and a blank voice: the test sentence, by the default (online) voice.
  ASSERT_TRUE(call("tts_test", object{{"voice", "   "}}));
  ASSERT_TRUE(wait_until([&] { return current_id().has_value(); }));
  EXPECT_TRUE(online.server().requests().back().target.find("q=Bonjour+%21+Ceci+est+un+test") != std::string::npos)
      << online.server().requests().back().target;

  // A local voice with a long text: cut to 500 characters.
  ASSERT_TRUE(call("tts_test", object{{"voice", "windows:French_(France)"}, {"text", std::string(600, 'a')}}));
  EXPECT_EQ(system->calls_copy().back(), "French_(France)|" + std::string(500, 'a') + "|100|0");

  // A failing synthesis is the command's error, without a warning, and leaves no place.
  system->failure = platform::SpeechFailure{platform::SpeechFailureKind::voice_not_found, {}};
  auto failed = call("tts_test", object{{"voice", "windows:French_(France)"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Synthèse vocale impossible : Voix Linux introuvable (désinstallée ?).");
  EXPECT_TRUE(ui.named("tts_warning").empty());
  EXPECT_EQ(audio->speech_counts().pending, 1u) << "the long test waits behind the sentence";

  EXPECT_TRUE(call("tts_skip")->as_bool());
  EXPECT_TRUE(call("tts_skip")->as_bool());
  EXPECT_FALSE(call("tts_skip")->as_bool());
  EXPECT_EQ(*call("tts_status"), (object{{"pending", 0}, {"speaking", false}}));
}

TEST_F(SpeechFeature, PreviewsInTheVoicesLanguageOnThePreviewChannel) {
  auto first = call("tts_preview_voice", object{{"voice", "windows:French_(France)"}});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(system->calls_copy().back(), "French_(France)|Bonjour, voici ma voix. Bon live à toi !|100|0");
  auto english = call("tts_preview_voice", object{{"voice", "windows:English_(America)"}});
  ASSERT_TRUE(english);
  EXPECT_GT(english->to_number<std::int64_t>(), first->to_number<std::int64_t>());
  EXPECT_EQ(system->calls_copy().back(), "English_(America)|Hello, this is my voice.|100|0");
  EXPECT_EQ(output->copy().back(), fmt::format("play 2 {} RIFF-wav v80", english->to_number<std::int64_t>()));

  auto japanese = call("tts_preview_voice", object{{"voice", "google:ja"}});
  ASSERT_TRUE(japanese) << japanese.error();
  EXPECT_NE(online.server().requests().back().target.find("tl=ja&q=Hello"), std::string::npos);

  // An uninstalled local voice speaks French and fails with its engine's text; offline voices
  // have no pack.
  ASSERT_TRUE(call("tts_preview_voice", object{{"voice", "windows:Absente"}}));
  EXPECT_EQ(system->calls_copy().back(), "Absente|Bonjour, voici ma voix. Bon live à toi !|100|0");
  system->failure = platform::SpeechFailure{platform::SpeechFailureKind::voice_not_found, {}};
  auto gone = call("tts_preview_voice", object{{"voice", "windows:Absente"}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Voix Linux introuvable (désinstallée ?).");
  EXPECT_EQ(call("tts_preview_voice", object{{"voice", "supertonic:F1"}}).error(),
            "Voix Supertonic : fichiers des voix absents (onglet TTS, « Télécharger les voix »).");
  EXPECT_EQ(call("tts_preview_voice", object{{"voice", "x"}}).error(), "Voix inconnue.");
}

TEST_F(SpeechFeature, ChatReadInOrderAFailingOnlineVoiceReadLocallyWithOneWarning) {
  set([](object& c) { c["enabled"] = true; });
  chat("premier message");
  chat("panne de voix");
  chat("troisième");
  chat("!commande");
  ASSERT_TRUE(wait_until([&] {
    return audio->with_speech([](audio::SpeechLane& lane) {
      return lane.current && std::none_of(lane.queue.begin(), lane.queue.end(), [](const audio::SpeechItem& i) {
               return i.kind == audio::SpeechItem::Kind::placeholder;
             });
    });
  }));
  EXPECT_EQ(audio->speech_counts(), (audio::SpeechCounts{2, true})) << "the command is not read";
  end_current();
  end_current();
  end_current();
  std::vector<std::string> played;
  for (const auto& line : output->take()) {
    if (line.starts_with("play 1 ")) played.push_back(line.substr(0, 9));
  }
  EXPECT_EQ(played, (std::vector<std::string>{"play 1 1 ", "play 1 2 ", "play 1 3 "}));
  EXPECT_EQ(system->calls_copy(), (std::vector<std::string>{"French_(France)|Léa dit : panne de voix|100|0"}))
      << "the online voice's failure read by the French local voice";
  EXPECT_EQ(
      events_named("tts_warning"),
      (std::vector<std::string>{R"({"message":"La voix google ne répond pas : une voix Linux lit les messages."})"}));
  const auto statuses = events_named("tts_status");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), R"({"pending":0,"speaking":false})");
}

TEST_F(SpeechFeature, VoicePacksAndTheirDownloadInThisVersion) {
  auto packs = call("tts_packs");
  ASSERT_TRUE(packs);
  ASSERT_EQ(packs->as_array().size(), 2u);
  EXPECT_EQ(packs->as_array()[0].at("id"), "supertonic-3");
  EXPECT_EQ(packs->as_array()[1].at("installed"), false);
  auto status = call("tts_voice_download_status");
  EXPECT_EQ(status->at("state"), "not_in_build") << "no failure: nothing to retry";
  EXPECT_TRUE(status->at("error").is_null());
  EXPECT_EQ(call("tts_voice_download_start", object{{"duringZeza", true}})->at("during_zeza"), true);
  EXPECT_EQ(call("tts_voice_download_start", object{{"duringZeza", false}})->at("during_zeza"), true);
  EXPECT_EQ(ui.named("tts_voice_download").size(), 2u) << "each start tells the page once";
  EXPECT_FALSE(call("tts_voice_download_start"));
}

// The download's status is one record whichever command answers it, and the page's event.
TEST_F(SpeechFeature, TheDownloadStatusAnswersEveryCommandAndItsEventWithOneForm) {
  const std::string status = R"({"state":"not_in_build","version":0,"done_bytes":0,"total_bytes":0,"missing_files":0,)"
                             R"("error":null,"during_zeza":false})";
  EXPECT_EQ(json::to_compact(*call("tts_voice_download_status")), status);
  EXPECT_EQ(json::to_compact(*call("tts_voice_download_start", object{{"duringZeza", false}})), status);
  EXPECT_EQ(events_named("tts_voice_download"), std::vector<std::string>{status});
}

TEST(PreviewSentence, ByPrimaryLanguage) {
  EXPECT_EQ(preview_sentence("fr-FR"), "Bonjour, voici ma voix. Bon live à toi !");
  EXPECT_EQ(preview_sentence("ES_mx"), "Hola, esta es mi voz.");
  EXPECT_EQ(preview_sentence("ja"), "Hello, this is my voice.");
  EXPECT_EQ(preview_sentence(""), "Hello, this is my voice.");
}

}  // namespace
}  // namespace trovalen::tts
