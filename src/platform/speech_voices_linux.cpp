// The voices of the espeak-ng program. Its listing gives each voice's language, gender, name and
// file; a synthesis names the voice by the file of a voice the listing gave (never by text it
// did not list), passes the text on standard input with markup and phoneme input off, and reads
// the WAV file on standard output.
#include "platform/run_program.h"
#include "platform/speech_voices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace trovalen::platform {
namespace {

struct EspeakVoice {
  SystemVoice voice;
  std::string file;  // what -v takes
};

constexpr int kNormalWordsPerMinute = 175;

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t\r", start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

bool all_alpha(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<EspeakVoice> parse_listing(std::string_view listing) {
  std::vector<EspeakVoice> voices;
  bool header = true;
  while (!listing.empty()) {
    const std::size_t end = listing.find('\n');
    const std::string_view line = listing.substr(0, end);
    listing = end == std::string_view::npos ? std::string_view{} : listing.substr(end + 1);
    if (header) {
      header = false;
      continue;
    }
    const auto fields = fields_of(line);
    if (fields.size() < 5) continue;
    EspeakVoice voice;
    voice.voice.id = std::string(fields[3]);
    std::string name(fields[3]);
    std::replace(name.begin(), name.end(), '_', ' ');
    while (!name.empty() && name.back() == ' ') name.pop_back();
    voice.voice.name = name.empty() ? voice.voice.id : name;
    voice.voice.lang = espeak_language_tag(fields[1]);
    const std::string_view age_gender = fields[2];
    const char gender = age_gender.empty() ? ' ' : age_gender.back();
    voice.voice.gender = gender == 'F' ? VoiceGender::female : gender == 'M' ? VoiceGender::male : VoiceGender::unknown;
    voice.file = std::string(fields[4]);
    voices.push_back(std::move(voice));
  }
  std::stable_sort(voices.begin(), voices.end(), [](const EspeakVoice& a, const EspeakVoice& b) {
    return std::pair(a.voice.lang, a.voice.name) < std::pair(b.voice.lang, b.voice.name);
  });
  return voices;
}

// The text as plain speech: espeak reads "[[...]]" as phoneme codes, so brackets become spaces.
std::string plain_text(std::string_view text) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '[' || c == ']'; }, ' ');
  return out;
}

std::uint32_t read_le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  return v;
}

void write_le32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// espeak writes its WAV as a stream, with placeholder sizes: they are set to what it wrote.
void fix_wav_sizes(std::string& wav) {
  if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) return;
  write_le32(wav, 4, static_cast<std::uint32_t>(wav.size() - 8));
  std::size_t at = 12;
  while (at + 8 <= wav.size()) {
    const std::uint32_t size = read_le32(wav, at + 4);
    if (wav.compare(at, 4, "data") == 0) {
      const std::size_t present = wav.size() - (at + 8);
      if (size > present) write_le32(wav, at + 4, static_cast<std::uint32_t>(present));
      return;
    }
    at += 8 + static_cast<std::size_t>(size) + (size % 2);
  }
}

class EspeakVoices final : public SpeechVoices {
 public:
  explicit EspeakVoices(SpeechVoicesOptions options) : options_(std::move(options)) {}

  std::expected<std::vector<SystemVoice>, SpeechFailure> list_voices() override {
    auto listed = listed_voices();
    if (!listed) return std::unexpected(listed.error());
    std::vector<SystemVoice> out;
    out.reserve(listed->size());
    for (EspeakVoice& voice : *listed) out.push_back(std::move(voice.voice));
    return out;
  }

  std::expected<std::string, SpeechFailure> synthesize(std::string_view voice_id, std::string_view text,
                                                       std::uint16_t rate, std::int16_t pitch) override {
    auto listed = listed_voices();
    if (!listed) {
      return std::unexpected(listed.error());
    }
    const auto found = std::find_if(listed->begin(), listed->end(),
                                    [&](const EspeakVoice& voice) { return voice.voice.id == voice_id; });
    if (found == listed->end()) return std::unexpected(SpeechFailure{SpeechFailureKind::voice_not_found, {}});

    const int words_per_minute =
        std::clamp(static_cast<int>(std::lround(kNormalWordsPerMinute * static_cast<double>(rate) / 100.0)), 80, 450);
    const int espeak_pitch = std::clamp(50 + static_cast<int>(pitch), 0, 99);
    ProgramRun run;
    run.program = options_.program;
    // UTF-8 text on standard input (-b 1), the WAV file on standard output; no -m: markup is
    // read as text.
    run.arguments = {"--stdout",
                     "-b",
                     "1",
                     "-v",
                     found->file,
                     "-s",
                     std::to_string(words_per_minute),
                     "-p",
                     std::to_string(espeak_pitch)};
    run.input = plain_text(text);
    run.max_output_bytes = options_.max_sound_bytes;
    run.time_limit = options_.time_limit;
    auto output = run_program(run);
    if (!output) return std::unexpected(failure_of(output.error(), SpeechFailureKind::synthesis_failed));
    if (output->exit_code != 0 || output->output.size() < 12) {
      return std::unexpected(SpeechFailure{SpeechFailureKind::synthesis_failed, exit_text(*output)});
    }
    fix_wav_sizes(output->output);
    return std::move(output->output);
  }

 private:
  std::expected<std::vector<EspeakVoice>, SpeechFailure> listed_voices() {
    ProgramRun run;
    run.program = options_.program;
    run.arguments = {"--voices"};
    run.max_output_bytes = 1024 * 1024;
    run.time_limit = options_.time_limit;
    auto output = run_program(run);
    if (!output) return std::unexpected(failure_of(output.error(), SpeechFailureKind::list_failed));
    if (output->exit_code != 0) {
      return std::unexpected(SpeechFailure{SpeechFailureKind::list_failed, exit_text(*output)});
    }
    return parse_listing(output->output);
  }

  static std::string exit_text(const ProgramOutput& output) {
    std::string text = "code " + std::to_string(output.exit_code);
    if (!output.errors.empty()) text += " : " + output.errors.substr(0, output.errors.find('\n'));
    return text;
  }

  SpeechFailure failure_of(const ProgramFailure& failure, SpeechFailureKind otherwise) const {
    switch (failure.kind) {
      case ProgramFailureKind::not_found:
        return {SpeechFailureKind::unsupported, options_.program.string() + " introuvable"};
      case ProgramFailureKind::too_large: return {SpeechFailureKind::too_large, {}};
      case ProgramFailureKind::timed_out: return {SpeechFailureKind::timed_out, {}};
      case ProgramFailureKind::start_failed:
      case ProgramFailureKind::io: return {otherwise, failure.detail};
    }
    return {otherwise, failure.detail};
  }

  SpeechVoicesOptions options_;
};

}  // namespace

std::string espeak_language_tag(std::string_view code) {
  std::string tag;
  bool first = true;
  bool private_use = false;
  while (!code.empty()) {
    const std::size_t dash = code.find('-');
    const std::string_view part = code.substr(0, dash);
    code = dash == std::string_view::npos ? std::string_view{} : code.substr(dash + 1);
    std::string piece(part);
    std::transform(piece.begin(), piece.end(), piece.begin(), lower);
    if (!first && !private_use && all_alpha(piece)) {
      if (piece.size() == 2) {
        std::transform(piece.begin(), piece.end(), piece.begin(), upper);
      } else if (piece.size() == 4) {
        piece[0] = upper(piece[0]);
      }
    }
    if (piece.size() == 1) private_use = piece == "x" || private_use;
    if (!tag.empty()) tag += '-';
    tag += piece;
    first = false;
  }
  return tag;
}

std::vector<SystemVoice> parse_espeak_voice_list(std::string_view listing) {
  std::vector<SystemVoice> out;
  for (EspeakVoice& voice : parse_listing(listing)) out.push_back(std::move(voice.voice));
  return out;
}

std::shared_ptr<SpeechVoices> system_speech_voices(SpeechVoicesOptions options) {
  return std::make_shared<EspeakVoices>(std::move(options));
}

}  // namespace trovalen::platform
