#include "voice_packs/piper_engine.h"

#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/logging.h"
#include "base/slash_path.h"
#include "base/text.h"
#include "platform/random.h"
#include "platform/run_program.h"
#include "voice_packs/french_numbers.h"
#include "voice_packs/pitch.h"
#include "voice_packs/verification.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <system_error>

namespace trovalen::voice_packs {
namespace {

namespace fs = std::filesystem;

constexpr auto piper_log = logging::logger<"trovalen_app::tts::piper">;
constexpr std::string_view kPiperLabel = "Voix Piper";
constexpr std::array<std::uint16_t, 6> kSpeakers = {5, 25, 27, 34, 62, 84};
constexpr std::size_t kErrorTailChars = 300;

using Sound = std::expected<std::string, std::string>;

std::unexpected<std::string> refusal(std::string_view what) {
  return std::unexpected(fmt::format("{} : {}", kPiperLabel, what));
}

// The last `count` characters of a text, never cutting one.
std::string_view last_chars(std::string_view text, std::size_t count) {
  std::size_t at = text.size();
  std::size_t seen = 0;
  while (at > 0 && seen < count) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++seen;
  }
  return text.substr(at);
}

// A new random (version 4) UUID in its lower-case hyphenated form.
std::expected<std::string, std::string> random_uuid() {
  std::array<std::byte, 16> bytes{};
  if (auto filled = platform::fill_random_bytes(bytes); !filled) return std::unexpected(filled.error().detail);
  bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x40};
  bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", std::to_integer<unsigned>(bytes[i]));
  }
  return out;
}

// One run of the program: its fixed command line, the text as one line on its input, the sound it
// wrote read back.
Sound run_piper(std::chrono::milliseconds time_limit, const fs::path& program, const fs::path& model,
                const std::string& text, const fs::path& output, std::uint16_t rate, std::uint16_t speaker) {
  platform::ProgramRun run;
  run.program = program;
  run.arguments = {"--model",        model.string(),           "--speaker",     std::to_string(speaker),
                   "--length_scale", piper_length_scale(rate), "--output_file", output.string(),
                   "--quiet"};
  run.input = text + "\n";
  run.time_limit = time_limit;
  run.working_directory = program.parent_path();
  run.discard_output = true;
  run.keep_last_errors = true;
  auto ran = platform::run_program(run);
  if (!ran) {
    switch (ran.error().kind) {
      case platform::ProgramFailureKind::not_found:
      case platform::ProgramFailureKind::start_failed:
        piper_log().warn("piper : lancement impossible : {}", ran.error().detail);
        return refusal("lancement impossible (réinstallez Trovalen ZEZA).");
      case platform::ProgramFailureKind::timed_out: return refusal("délai dépassé.");
      default: return refusal("la synthèse s'est arrêtée.");
    }
  }
  if (ran->exit_code != 0) {
    const std::string errors = utf8_lossy(ran->errors);
    piper_log().warn("piper : code Some({}) : {}", ran->exit_code, last_chars(errors, kErrorTailChars));
    return refusal("la synthèse a échoué.");
  }
  const auto size = files::regular_file_size(output);
  if (!size) return refusal("aucun son produit.");
  if (*size > kPiperMaxSoundBytes) return refusal("message trop long.");
  auto bytes = files::read_file(output);
  if (!bytes) return refusal("aucun son produit.");
  if (bytes->size() < 44 || bytes->compare(0, 4, "RIFF") != 0 || bytes->compare(8, 4, "WAVE") != 0) {
    return refusal("son invalide.");
  }
  return std::move(*bytes);
}

}  // namespace

std::optional<std::uint16_t> parse_piper_voice(std::string_view code) {
  const std::size_t sign = code.find('#');
  if (sign == std::string_view::npos || code.substr(0, sign) != kPiperModel) return std::nullopt;
  std::string_view number = code.substr(sign + 1);
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65'535) return std::nullopt;
  }
  if (std::find(kSpeakers.begin(), kSpeakers.end(), value) == kSpeakers.end()) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string piper_length_scale(std::uint16_t rate) {
  const auto r = static_cast<float>(std::clamp<std::uint16_t>(rate, 50, 200));
  const float scale = std::clamp(100.0f / r, 0.5f, 2.0f);
  return fmt::format("{:.3f}", scale);
}

PiperEngine::PiperEngine(std::shared_ptr<PackTable> table, std::shared_ptr<const VoiceManifest> manifest,
                         boost::asio::any_io_executor pool, PiperEngineOptions options)
    : table_(std::move(table)), manifest_(std::move(manifest)), pool_(std::move(pool)), options_(options) {}

std::expected<void, std::string> PiperEngine::check_program() const {
  std::lock_guard lock(program_mutex_);
  if (program_checked_) return {};
  if (!manifest_ || !table_->voices_dir()) return refusal("lancement impossible (réinstallez Trovalen ZEZA).");
  const fs::path& voices_dir = *table_->voices_dir();
  const std::string folder = fmt::format("{}/piper/", kPiperPack);
  for (const VoicePackFile& file : manifest_->files) {
    if (!file.path.starts_with(folder)) continue;
    if (!file_matches_digest(join_slash_path(voices_dir, file.path), file.sha256)) {
      piper_log().warn("piper : {} différent du manifeste, refusé", file.path);
      // The stamp vouched for it: without the stamp the next start hashes the folder and fetches
      // the file again.
      std::error_code ignored;
      fs::remove(voices_dir / kStampName, ignored);
      return refusal("programme modifié, refusé (réinstallez Trovalen ZEZA).");
    }
  }
  // Downloaded files come without the right to run: the program gets it once it is known good.
  const fs::path program = table_->pack_dir(kPiperPack) / kPiperProgram;
  std::error_code error;
  fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, error);
  program_checked_ = true;
  return {};
}

boost::asio::awaitable<tts::SynthResult> PiperEngine::synthesize(std::string text, std::string rest, std::uint16_t rate,
                                                                 std::int16_t pitch) {
  const auto speaker = parse_piper_voice(rest);
  if (!speaker) co_return std::unexpected(fmt::format("{} inconnue ({}).", kPiperLabel, rest));
  if (!table_->voice_pack_state(kPiperPack)) {
    if (table_->packs_busy.load()) co_return std::unexpected(std::string("Voix Piper en cours de téléchargement."));
    co_return std::unexpected(
        std::string("Voix Piper : fichiers des voix absents (onglet TTS, « Télécharger les voix »)."));
  }
  std::string spoken = normalize_french_numbers(text);
  if (!has_alphanumeric(spoken)) co_return refusal("rien à lire.");

  auto job = [this, spoken = std::move(spoken), rate, speaker = *speaker]() -> Sound {
    const fs::path folder = table_->pack_dir(kPiperPack);
    const fs::path program = folder / kPiperProgram;
    const fs::path model = folder / kPiperModelFile;
    if (auto checked = check_program(); !checked) return std::unexpected(std::move(checked.error()));
    std::error_code error;
    files::make_folders(table_->temp_folder(), error);
    if (error) return refusal(fmt::format("dossier temporaire impossible ({}).", files::cause_text(error)));
    const auto uuid = random_uuid();
    if (!uuid) return refusal(fmt::format("dossier temporaire impossible ({}).", uuid.error()));
    const fs::path output = table_->temp_folder() / fmt::format("piper-{}.wav", *uuid);
    Sound sound = run_piper(options_.time_limit, program, model, spoken, output, rate, speaker);
    std::error_code ignored;
    fs::remove(output, ignored);
    return sound;
  };
  Sound sound = co_await async::spawn_blocking(pool_, std::move(job));
  if (!sound) co_return std::unexpected(std::move(sound.error()));
  std::string shifted = co_await apply_pitch(std::move(*sound), pitch, pool_);
  co_return tts::SynthAudio{std::nullopt, std::move(shifted), "wav"};
}

boost::asio::awaitable<tts::VoicesResult> PiperEngine::voices(bool) { co_return tts::piper_voices(available()); }

std::optional<tts::VoiceInfo> PiperEngine::voice_info(std::string_view rest) const {
  const auto speaker = parse_piper_voice(rest);
  if (!speaker) return std::nullopt;
  const std::string id = fmt::format("piper:{}#{}", kPiperModel, *speaker);
  for (tts::VoiceInfo& voice : tts::piper_voices(available())) {
    if (voice.id == id) return std::move(voice);
  }
  return std::nullopt;
}

bool PiperEngine::available() const { return table_->voice_pack_state(kPiperPack); }

}  // namespace trovalen::voice_packs
