#include "tts/tts_commands.h"

#include "audio/audio_state.h"
#include "base/json_mapping.h"
#include "base/logging.h"
#include "base/text.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "tts/text_rules.h"
#include "tts/tts_settings.h"
#include "tts/voice_packs.h"
#include "tts/worker.h"

#include <boost/json/array.hpp>

namespace trovalen::tts {
namespace {

namespace asio = boost::asio;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

constexpr auto tts_commands_log = logging::logger<"trovalen_app::tts::synth">;

// The settings saved and the terms flag following them; the save's error as the command's.
Json save_and_answer(TtsSettings& settings, TtsConfig config) {
  auto saved = settings.save(std::move(config));
  if (!saved) throw CommandError(saved.error());
  settings.terms_flag()->store(saved->supertonic_terms_accepted);
  return json::to_json(*saved);
}

// The engine a voice id's kind selects; none when none has that kind.
std::shared_ptr<SpeechEngine> engine_of(const SpeechWorker& worker, EngineKind kind) {
  return engine_for(worker.engines(), kind);
}

asio::awaitable<std::string> voice_language(const SpeechWorker& worker, const std::string& voice) {
  const std::optional<ResolvedVoice> resolved = resolve_voice(voice);
  if (!resolved) co_return "fr";
  const std::shared_ptr<SpeechEngine> engine = engine_of(worker, resolved->kind);
  if (!engine) co_return "fr";
  if (auto info = engine->voice_info(resolved->rest)) co_return info->lang;
  if (resolved->kind != EngineKind::windows) co_return "fr";
  auto voices = co_await engine->voices(false);
  if (!voices) co_return "fr";
  for (const VoiceInfo& listed : *voices) {
    if (listed.id == voice) co_return listed.lang;
  }
  co_return "fr";
}

}  // namespace

std::string_view preview_sentence(std::string_view lang) {
  const std::string primary = primary_language(lang);
  if (primary == "fr") return "Bonjour, voici ma voix. Bon live à toi !";
  if (primary == "es") return "Hola, esta es mi voz.";
  if (primary == "de") return "Hallo, das ist meine Stimme.";
  if (primary == "it") return "Ciao, questa è la mia voce.";
  if (primary == "pt") return "Olá, esta é a minha voz.";
  if (primary == "nl") return "Hallo, dit is mijn stem.";
  return "Hello, this is my voice.";
}

void register_tts_commands(commands::CommandTable& table, TtsCommandDeps deps) {
  auto settings = deps.settings;
  auto worker = deps.worker;
  auto packs = deps.packs;

  table.add("tts_get_config", [settings](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return json::to_json(settings->current_config());
  });

  table.add("tts_set_config", [settings](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
    const Json* value = args.if_contains("config");
    if (!value) throw commands::ArgumentError::missing_key("config");
    auto read = read_tts_config_strict(*value);
    if (!read) throw commands::ArgumentError("config", read.error());
    co_return save_and_answer(*settings, std::move(*read));
  });

  table.add("tts_voices", [worker](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
    const bool refresh = commands::opt_arg<bool>(args, "refresh").value_or(false);
    const EngineSet& engines = worker->engines();
    std::vector<VoiceInfo> all;
    if (engines.google) {
      auto online = co_await engines.google->voices(refresh);
      if (!online) throw CommandError(online.error());
      all = std::move(*online);
    }
    for (const auto& engine : engines.extra) {
      auto listed = co_await engine->voices(refresh);
      if (!listed) {
        tts_commands_log().warn("voix {} : {}", engine_display_name(engine->kind()), listed.error());
        continue;
      }
      all.insert(all.end(), listed->begin(), listed->end());
    }
    if (engines.windows) {
      auto local = co_await engines.windows->voices(refresh);
      if (!local) {
        tts_commands_log().warn("voix {} : {}", engine_display_name(EngineKind::windows), local.error());
      } else {
        for (VoiceInfo& voice : *local) {
          voice.available = engines.windows->available();
          all.push_back(std::move(voice));
        }
      }
    }
    co_return to_json(std::span<const VoiceInfo>(all));
  });

  table.add("tts_test", [worker, settings](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
    const TtsConfig config = settings->current_config();
    std::optional<std::string> voice = commands::opt_arg<std::string>(args, "voice");
    if (!voice || trim_white_space(*voice).empty()) voice = config.default_voice;
    if (!resolve_voice(*voice)) throw CommandError("Voix inconnue.");
    const std::string given = commands::opt_arg<std::string>(args, "text").value_or(std::string(kTestSentence));
    const std::string text = truncate_for_speech(tts_clean_text(given, config.strip_links), kTestMaxChars);
    if (!has_alphanumeric(text)) throw CommandError("Tapez un texte à lire.");
    const std::optional<std::uint64_t> id = worker->audio()->reserve_speech_slot();
    if (!id) throw CommandError("Les sons sont coupés : réactivez-les pour tester.");
    SpeechJob job{*voice, text, *id, config.rate, config.pitch, std::min<std::uint8_t>(config.volume, 100)};
    const SpeakOutcome outcome = co_await worker->speak(std::move(job), false);
    if (outcome.kind == SpeakOutcome::Kind::failed) {
      throw CommandError(fmt::format("Synthèse vocale impossible : {}", outcome.error));
    }
    co_return nullptr;
  });

  table.add("tts_preview_voice",
            [worker, settings](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
              const std::string voice = commands::arg<std::string>(args, "voice");
              const TtsConfig config = settings->current_config();
              const std::string lang = co_await voice_language(*worker, voice);
              const std::optional<ResolvedVoice> resolved = resolve_voice(voice);
              if (!resolved) throw CommandError("Voix inconnue.");
              const std::shared_ptr<SpeechEngine> engine = engine_of(*worker, resolved->kind);
              if (!engine) throw CommandError("Voix indisponible.");
              auto sound = co_await engine->synthesize(std::string(preview_sentence(lang)), resolved->rest, config.rate,
                                                       config.pitch);
              if (!sound) throw CommandError(sound.error());
              audio::PlayRequest request;
              request.source =
                  audio::BytesSource{std::make_shared<const std::string>(std::move(sound->bytes)), sound->format};
              request.volume = std::min<std::uint8_t>(config.volume, 100);
              request.id = worker->audio()->next_preview_id();
              const std::uint64_t id = request.id;
              if (auto out = worker->audio()->output()) out->play(audio::kPreview, std::move(request));
              co_return id;
            });

  table.add("tts_skip", [worker](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return worker->audio()->skip_speech();
  });

  table.add("tts_status", [worker](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    const audio::SpeechCounts counts = worker->audio()->speech_counts();
    co_return tts_status_value(TtsStatus{counts.pending, counts.speaking});
  });

  table.add("tts_packs", [packs](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    std::vector<VoicePackLine> lines = packs->packs();
    if (lines.size() > 2) lines.resize(2);
    co_return to_json(lines);
  });

  table.add("tts_voice_download_status", [packs](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    co_return json::to_json(packs->download_status());
  });

  table.add("tts_voice_download_start",
            [packs](CommandContext&, const boost::json::object& args) -> asio::awaitable<Json> {
              const bool during_zeza = commands::arg<bool>(args, "duringZeza");
              (void)packs->start_download(during_zeza);
              co_return json::to_json(packs->download_status());
            });

  table.add("tts_accept_supertonic_terms",
            [settings](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
              TtsConfig config = settings->current_config();
              config.supertonic_terms_accepted = true;
              co_return save_and_answer(*settings, std::move(config));
            });
}

}  // namespace trovalen::tts
