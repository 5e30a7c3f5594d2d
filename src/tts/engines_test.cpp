// The engines: the blocking runner, the local voices over a scripted system and over espeak-ng,
// and the online voice against a local HTTPS service.
#include "async/runtime.h"
#include "fakes/fake_http_server.h"
#include "fakes/wait_until.h"
#include "platform/speech_voices.h"
#include "tts/blocking.h"
#include "tts/chunks.h"
#include "tts/online_voice.h"
#include "tts/speech_fixture_for_test.h"
#include "tts/windows_engine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace trovalen::tts {
namespace {

using namespace std::chrono_literals;
using trovalen::testing::FakeHttpRequest;
using trovalen::testing::FakeHttpResponse;
using trovalen::testing::FakeHttpServer;
using trovalen::testing::wait_until;
using tts::test_fakes::Gate;
using tts::test_fakes::ScriptedVoices;

TEST(BlockingRunner, ResultErrorStopAndAStuckJobThatBlocksUntilItEnds) {
  async::Runtime runtime;
  auto blocked = std::make_shared<BlockedCount>(0);
  auto run = [&](SoundJob job, std::chrono::milliseconds limit = 5s) {
    return runtime.run_blocking(
        run_blocking_synthesis(blocked, limit, "Voix Test", runtime.blocking_pool(), std::move(job)));
  };
  EXPECT_EQ(*run([] { return std::expected<std::string, std::string>("RIFF"); }), "RIFF");
  EXPECT_EQ(run([] { return std::expected<std::string, std::string>(std::unexpected("Voix Test : non.")); }).error(),
            "Voix Test : non.");
  EXPECT_EQ(run([]() -> std::expected<std::string, std::string> { throw std::runtime_error("boum"); }).error(),
            "Voix Test : la synthèse s'est arrêtée.");
  EXPECT_EQ(blocked->load(), 0u);

  auto gate = std::make_shared<Gate>();
  auto stuck = run(
      [gate] {
        gate->wait();
        return std::expected<std::string, std::string>("tard");
      },
      50ms);
  EXPECT_EQ(stuck.error(), "Voix Test : délai dépassé.");
  EXPECT_EQ(blocked->load(), 1u);
  EXPECT_EQ(run([] { return std::expected<std::string, std::string>("RIFF"); }).error(),
            "Voix Test : une lecture précédente est encore bloquée, réessayez dans un moment.");
  gate->open();
  EXPECT_TRUE(wait_until([&] { return blocked->load() == 0; }));
  EXPECT_EQ(*run([] { return std::expected<std::string, std::string>("RIFF"); }), "RIFF");
}

TEST(WindowsEngine, VoicesSoundsFailuresAndAStuckSynthesis) {
  async::Runtime runtime;
  auto system = std::make_shared<ScriptedVoices>();
  system->listing =
      std::vector<platform::SystemVoice>{{"en_US", "English", "en-US", platform::VoiceGender::female},
                                         {"French_(France)", "French (France)", "fr-FR", platform::VoiceGender::male}};
  WindowsEngine engine(system, runtime.blocking_pool(), 100ms);
  auto voices = runtime.run_blocking(engine.voices(false));
  ASSERT_TRUE(voices);
  ASSERT_EQ(voices->size(), 2u);
  EXPECT_EQ((*voices)[1], (VoiceInfo{"windows:French_(France)", EngineKind::windows, "French (France)", "fr-FR",
                                     Gender::male, true}));
  EXPECT_FALSE(engine.voice_info("French_(France)"));

  auto sound = runtime.run_blocking(engine.synthesize("Salut", "French_(France)", 150, -20));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->bytes, "RIFF-wav");
  EXPECT_EQ(sound->format, "wav");
  EXPECT_FALSE(sound->duration_ms);
  EXPECT_EQ(system->calls.back(), "French_(France)|Salut|150|-20");

  const struct {
    platform::SpeechFailureKind kind;
    const char* text;
  } failures[] = {
      {platform::SpeechFailureKind::voice_not_found, "Voix Linux introuvable (désinstallée ?)."},
      {platform::SpeechFailureKind::too_large, "Voix Linux : message trop long."},
      {platform::SpeechFailureKind::synthesis_failed, "Voix Linux : synthèse impossible."},
      {platform::SpeechFailureKind::unsupported, "Voix Linux : synthèse impossible."},
      {platform::SpeechFailureKind::list_failed, "Voix Linux : liste des voix impossible."},
  };
  for (const auto& f : failures) {
    system->failure = platform::SpeechFailure{f.kind, "détail"};
    EXPECT_EQ(runtime.run_blocking(engine.synthesize("x", "v", 100, 0)).error(), f.text);
  }
  system->failure.reset();
  system->listing = std::unexpected(platform::SpeechFailure{platform::SpeechFailureKind::unsupported, "absent"});
  EXPECT_EQ(runtime.run_blocking(engine.voices(false)).error(), "Voix Linux : liste des voix impossible.");

  // A synthesis past its limit leaves the engine unavailable until it ends; the list still works.
  system->listing = std::vector<platform::SystemVoice>{};
  system->gate = std::make_shared<Gate>();
  EXPECT_EQ(runtime.run_blocking(engine.synthesize("x", "v", 100, 0)).error(), "Voix Linux : délai dépassé.");
  EXPECT_FALSE(engine.available());
  EXPECT_EQ(runtime.run_blocking(engine.synthesize("x", "v", 100, 0)).error(),
            "Voix Linux : une lecture précédente est encore bloquée, réessayez dans un moment.");
  EXPECT_TRUE(runtime.run_blocking(engine.voices(false)));
  system->gate->open();
  EXPECT_TRUE(wait_until([&] { return engine.available(); }));

  system->list_gate = std::make_shared<Gate>();
  EXPECT_EQ(runtime.run_blocking(engine.voices(false)).error(), "Voix Linux : délai dépassé.");
  system->list_gate->open();
}

TEST(WindowsEngine, EspeakSpeaksFrench) {
  async::Runtime runtime;
  WindowsEngine engine(platform::system_speech_voices(), runtime.blocking_pool());
  auto voices = runtime.run_blocking(engine.voices(false));
  ASSERT_TRUE(voices) << voices.error();
  const auto french =
      std::find_if(voices->begin(), voices->end(), [](const VoiceInfo& v) { return v.lang == "fr-FR"; });
  ASSERT_NE(french, voices->end());
  auto rest = resolve_voice(french->id);
  ASSERT_TRUE(rest);
  auto sound = runtime.run_blocking(engine.synthesize("Bonjour, merci pour le follow !", rest->rest, 100, 0));
  ASSERT_TRUE(sound) << sound.error();
  EXPECT_TRUE(sound->bytes.starts_with("RIFF"));
}

TEST(ChunkText, ClausesThenWordsThenInsideWords) {
  const struct {
    std::string text;
    std::size_t max;
    std::vector<std::string> chunks;
  } cases[] = {
      {"", 10, {}},
      {" \n\t ", 10, {}},
      {"Bonjour. Ça va bien ? Oui!", 10, {"Bonjour.", "Ça va bien", "? Oui!"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"un deux\ntrois quatre", 9, {"un deux", "trois", "quatre"}},
      {"  court  ", 300, {"court"}},
      {std::string(149, 'a') + ". " + std::string(148, 'b') + ".",
       300,
       {std::string(149, 'a') + ". " + std::string(148, 'b') + "."}},
      {std::string(149, 'a') + ". " + std::string(149, 'b') + ".",
       300,
       {std::string(149, 'a') + ".", std::string(149, 'b') + "."}},
      {std::string(450, 'x'), 200, {std::string(200, 'x'), std::string(200, 'x'), std::string(50, 'x')}},
      {"éééé", 3, {"ééé", "é"}},
  };
  for (const auto& c : cases) EXPECT_EQ(chunk_text(c.text, c.max), c.chunks) << c.text;
}

// ---- Online voice -----------------------------------------------------------------------------

// One MPEG frame header (MPEG-1 layer III, 128 kbit/s, 44.1 kHz) and padding: a body the
// duration reader measures.
std::string mp3_body(std::size_t bytes) {
  std::string body("\xFF\xFB\x90\x64", 4);
  body.resize(bytes, '\0');
  return body;
}

struct OnlineFixture : ::testing::Test {
  FakeHttpServer server{trovalen::testing::FakeHttpServerOptions{.tls = true, .extra_dns_names = {"voix.test"}}};
  async::Runtime runtime;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  std::shared_ptr<OnlineEngine> engine;

  void SetUp() override { engine = make({}); }

  std::shared_ptr<OnlineEngine> make(OnlineVoiceOptions options) {
    options.host = "voix.test";
    options.now = [this] { return now; };
    options.host_overrides_for_testing = {{"voix.test", {"127.0.0.1"}, server.port()}};
    options.extra_root_pem_for_testing = server.root_pem();
    return *OnlineEngine::create(std::move(options), runtime.blocking_pool());
  }
  SynthResult say(std::string text, std::string code = "fr") {
    return runtime.run_blocking(engine->synthesize(std::move(text), std::move(code), 100, 0));
  }
  bool listed_available() {
    auto voices = runtime.run_blocking(engine->voices(false));
    return std::all_of(voices->begin(), voices->end(), [](const VoiceInfo& v) { return v.available; });
  }
};

TEST_F(OnlineFixture, ChunksFetchedInOrderWithTheQueryAndHeaderAndJoined) {
  server.route("GET", "/translate_tts", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text(mp3_body(4180), 200, "audio/mpeg");
    return response;
  });
  auto sound = say(std::string(450, 'a'));
  ASSERT_TRUE(sound) << sound.error();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/translate_tts?ie=UTF-8&client=tw-ob&tl=fr&q=" + std::string(200, 'a'));
  EXPECT_EQ(requests[2].target, "/translate_tts?ie=UTF-8&client=tw-ob&tl=fr&q=" + std::string(50, 'a'));
  EXPECT_EQ(requests[0].header("Referer"), "https://voix.test/");
  EXPECT_EQ(requests[0].header("User-Agent"), std::string(kOnlineVoiceUserAgent));
  EXPECT_EQ(sound->bytes.size(), 3 * 4180u);
  EXPECT_EQ(sound->format, "mp3");
  ASSERT_TRUE(sound->duration_ms);
  EXPECT_GT(*sound->duration_ms, 0u);

  auto encoded = say("Ça va ?", "zh-CN");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(server.requests().back().target, "/translate_tts?ie=UTF-8&client=tw-ob&tl=zh-CN&q=%C3%87a+va+%3F");
}

TEST_F(OnlineFixture, ServiceFailuresMarkTheEngineRequestsNotMadeDoNot) {
  int status = 429;
  std::string body = "trop";
  server.route("GET", "/translate_tts", [&](const FakeHttpRequest&) {
    return FakeHttpResponse::text(body, status, status == 200 ? "text/html" : "text/plain");
  });
  EXPECT_EQ(say("Salut").error(), "Voix Google : le service a répondu HTTP 429.");
  EXPECT_FALSE(engine->available());
  EXPECT_FALSE(listed_available());
  now += 119s;
  EXPECT_FALSE(engine->available());
  now += 1s;
  EXPECT_TRUE(engine->available());
  EXPECT_TRUE(listed_available());

  status = 200;
  body = "<html>captcha</html>";
  EXPECT_EQ(say("Salut").error(), "Voix Google : réponse inattendue (pas un mp3).");
  EXPECT_FALSE(engine->available());
  body = mp3_body(100);
  EXPECT_TRUE(say("Salut"));
  EXPECT_TRUE(engine->available()) << "a success clears the mark at once";

  // Requests never made leave the engine as it is.
  const std::size_t before = server.requests().size();
  EXPECT_EQ(say("Salut", "FR").error(), "Voix Google : langue inconnue (FR).");
  EXPECT_EQ(say("Salut", "zh-cn").error(), "Voix Google : langue inconnue (zh-cn).");
  EXPECT_EQ(say("   ").error(), "Voix Google : rien à lire.");
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_TRUE(engine->available());
  EXPECT_EQ(engine->voice_info("zh-CN")->name, "Google Chinois");
  EXPECT_FALSE(engine->voice_info("xx"));
}

TEST_F(OnlineFixture, BudgetAcrossChunks) {
  int served = 0;
  server.route("GET", "/translate_tts", [&](const FakeHttpRequest&) {
    ++served;
    if (served == 1) return FakeHttpResponse::text(mp3_body(2'000'000), 200, "audio/mpeg");
    return FakeHttpResponse::text(mp3_body(100'000), 200, "audio/mpeg");
  });
  EXPECT_EQ(say(std::string(200, 'a') + " " + std::string(10, 'b')).error(), "Voix Google : réponse trop volumineuse.");
  EXPECT_EQ(served, 2);
  EXPECT_FALSE(engine->available());

  // Within the budget, an answer without a readable duration leaves the sound without one.
  served = 5;
  server.route("GET", "/translate_tts",
               [&](const FakeHttpRequest&) { return FakeHttpResponse::text("ID3xxxx", 200, "audio/mpeg"); });
  auto sound = say("court");
  ASSERT_TRUE(sound) << sound.error();
  EXPECT_FALSE(sound->duration_ms);
}

TEST_F(OnlineFixture, AStalledOrUnreachableServiceEndsInTime) {
  engine = make({.connect_timeout = 300ms, .chunk_timeout = 300ms});
  server.route("GET", "/translate_tts", [](const FakeHttpRequest&) {
    auto response = FakeHttpResponse::text(mp3_body(100), 200, "audio/mpeg");
    response.header_delay = 3s;
    return response;
  });
  EXPECT_EQ(say("Salut").error(), "Voix Google : délai dépassé.");
  EXPECT_FALSE(engine->available());

  trovalen::testing::UnacceptingListener silent;
  OnlineVoiceOptions options{.connect_timeout = 300ms, .chunk_timeout = 2s};
  options.host = "voix.test";
  options.host_overrides_for_testing = {{"voix.test", {"127.0.0.1"}, silent.port()}};
  auto unreachable = *OnlineEngine::create(std::move(options), runtime.blocking_pool());
  EXPECT_EQ(runtime.run_blocking(unreachable->synthesize("Salut", "fr", 100, 0)).error(),
            "Voix Google : délai dépassé.");

  OnlineVoiceOptions closed_options;
  closed_options.host = "voix.test";
  closed_options.host_overrides_for_testing = {{"voix.test", {"127.0.0.1"}, trovalen::testing::closed_loopback_port()}};
  auto closed = *OnlineEngine::create(std::move(closed_options), runtime.blocking_pool());
  EXPECT_EQ(runtime.run_blocking(closed->synthesize("Salut", "fr", 100, 0)).error(),
            "Voix Google : connexion impossible (Internet ?).");
}

TEST(FetchLimited, RefusesAddressesOffItsHost) {
  async::Runtime runtime;
  auto client = *net::HttpClient::create(net::HttpClientOptions{});
  for (std::string url : {"http://voix.test/x", "https://voix.test:443/x", "https://autre.test/x",
                          "https://u:p@voix.test/x", "https://voix.test.evil/x"}) {
    auto fetched =
        runtime.run_blocking(fetch_limited(client, url, "voix.test", {}, "Voix Google", 100, runtime.blocking_pool()));
    ASSERT_FALSE(fetched) << url;
    EXPECT_EQ(fetched.error(), "Voix Google : adresse refusée.") << url;
  }
}

}  // namespace
}  // namespace trovalen::tts
