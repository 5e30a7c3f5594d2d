#include "voice_packs/supertonic_model.h"

#include "base/files.h"
#include "base/logging.h"
#include "base/text.h"
#include "platform/random.h"
#include "tts/chunks.h"
#include "voice_packs/internal/record_form.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <utf8proc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace trovalen::voice_packs {

namespace fs = std::filesystem;

// ---- Formats of the model folder -------------------------------------------------------------

namespace {

struct AeRecord {
  std::uint32_t sample_rate = 0;
  std::uint64_t base_chunk_size = 0;
};
struct TtlRecord {
  std::uint64_t chunk_compress_factor = 0;
  std::uint64_t latent_dim = 0;
};
struct CfgRecord {
  AeRecord ae;
  TtlRecord ttl;
};
struct StylePart {
  std::vector<std::vector<std::vector<float>>> data;
  std::vector<std::uint64_t> dims;
};
struct StyleFile {
  StylePart style_ttl;
  StylePart style_dp;
};

json::Status from_json_value(json::MapTag tag, const json::Json& value, AeRecord& out) {
  return internal::read_record(
      tag, value,
      {internal::field("sample_rate", out.sample_rate), internal::field("base_chunk_size", out.base_chunk_size)});
}
json::Status from_json_value(json::MapTag tag, const json::Json& value, TtlRecord& out) {
  return internal::read_record(tag, value,
                               {internal::field("chunk_compress_factor", out.chunk_compress_factor),
                                internal::field("latent_dim", out.latent_dim)});
}
json::Status from_json_value(json::MapTag tag, const json::Json& value, CfgRecord& out) {
  return internal::read_record(tag, value, {internal::field("ae", out.ae), internal::field("ttl", out.ttl)});
}
json::Status from_json_value(json::MapTag tag, const json::Json& value, StylePart& out) {
  return internal::read_record(tag, value, {internal::field("data", out.data), internal::field("dims", out.dims)});
}
json::Status from_json_value(json::MapTag tag, const json::Json& value, StyleFile& out) {
  return internal::read_record(
      tag, value, {internal::field("style_ttl", out.style_ttl), internal::field("style_dp", out.style_dp)});
}

std::optional<StyleTensor> style_part_tensor(const StylePart& part) {
  if (part.dims.size() != 3) return std::nullopt;
  StyleTensor tensor;
  for (const auto& middle : part.data) {
    for (const auto& inner : middle) tensor.values.insert(tensor.values.end(), inner.begin(), inner.end());
  }
  std::uint64_t product = 1;
  for (std::size_t i = 0; i < 3; ++i) {
    tensor.dims[i] = part.dims[i];
    if (__builtin_mul_overflow(product, part.dims[i], &product)) return std::nullopt;
  }
  if (product != tensor.values.size()) return std::nullopt;
  return tensor;
}

bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

}  // namespace

std::optional<SupertonicConfig> read_supertonic_config(std::string_view text) {
  auto record = json::read_document<CfgRecord>(text);
  if (!record) return std::nullopt;
  return SupertonicConfig{record->ae.sample_rate, record->ae.base_chunk_size, record->ttl.chunk_compress_factor,
                          record->ttl.latent_dim};
}

std::optional<std::vector<std::int64_t>> read_unicode_indexer(std::string_view text) {
  auto indexer = json::read_document<std::vector<std::int64_t>>(text);
  if (!indexer) return std::nullopt;
  return std::move(*indexer);
}

bool runnable_config(const SupertonicConfig& config) {
  std::uint64_t chunk = 0;
  std::uint64_t channels = 0;
  if (!multiply(config.base_chunk_size, config.chunk_compress_factor, chunk) || chunk == 0) return false;
  if (!multiply(config.chunk_compress_factor, config.latent_dim, channels) || channels == 0) return false;
  const std::uint64_t longest = std::uint64_t{config.sample_rate} * 40;
  const std::uint64_t latent_length = std::max<std::uint64_t>(1, (longest + chunk - 1) / chunk);
  std::uint64_t floats = 0;
  return multiply(channels, latent_length, floats) && floats <= kMaxLatentFloats;
}

std::expected<VoiceStyle, StyleProblem> read_voice_style(std::string_view text) {
  auto file = json::read_document<StyleFile>(text);
  if (!file) return std::unexpected(StyleProblem::unreadable);
  auto ttl = style_part_tensor(file->style_ttl);
  if (!ttl) return std::unexpected(StyleProblem::invalid);
  auto dp = style_part_tensor(file->style_dp);
  if (!dp) return std::unexpected(StyleProblem::invalid);
  return VoiceStyle{std::move(*ttl), std::move(*dp)};
}

int session_threads(unsigned processors) {
  if (processors <= 1) return 1;
  if (processors < 8) return static_cast<int>(processors / 2);
  return 4;
}

// ---- Random source ---------------------------------------------------------------------------

std::uint64_t SynthRng::next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1DULL;
}

double SynthRng::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

std::vector<float> SynthRng::gaussian_noise(std::size_t count) {
  std::vector<float> out(count);
  for (float& value : out) {
    const double u1 = std::max(uniform(), std::numeric_limits<double>::min());
    const double u2 = uniform();
    value = static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2));
  }
  return out;
}

// ---- Text preparation ------------------------------------------------------------------------

namespace {

constexpr auto supertonic_log = logging::logger<"trovalen_app::tts::supertonic">;

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t at = 0;
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (at < size) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &cp);
    if (length <= 0) {
      out.push_back(U'\uFFFD');
      ++at;
      continue;
    }
    out.push_back(static_cast<char32_t>(cp));
    at += length;
  }
  return out;
}

std::string utf8_of(const std::vector<char32_t>& points) {
  std::string out;
  for (char32_t c : points) append_utf8(out, c);
  return out;
}

std::string nfkd(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()), static_cast<utf8proc_ssize_t>(valid.size()),
                   &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT));
  if (length < 0 || mapped == nullptr) return valid;
  std::string out(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
  std::free(mapped);
  return out;
}

// Each space directly before `mark` dropped, in one pass from left to right.
std::string without_space_before(std::string_view text, char mark) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == mark) {
      out += mark;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string single_doubled(std::string text, char mark) {
  const std::string pair(2, mark);
  while (text.find(pair) != std::string::npos) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      out += text[i];
      if (text[i] == mark && i + 1 < text.size() && text[i + 1] == mark) ++i;
    }
    text = std::move(out);
  }
  return text;
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0; }

std::shared_ptr<const Tensor> float_tensor(std::vector<std::int64_t> shape, std::vector<float> values) {
  return std::make_shared<const Tensor>(Tensor{std::move(shape), std::move(values)});
}

std::string stage_failure(std::string_view stage, std::string_view error) {
  supertonic_log().warn("supertonic ({}) : {}", stage, error);
  return fmt::format("Voix Supertonic : synthèse impossible ({}).", stage);
}

// One run of a session, its output read as floats; the stage's failure text otherwise.
std::expected<Tensor, std::string> run_stage(InferenceSession& session, const NamedInputs& inputs,
                                             std::string_view output, std::string_view stage) {
  auto result = session.run(inputs, output);
  if (!result) return std::unexpected(stage_failure(stage, result.error()));
  if (!result->floats()) return std::unexpected(stage_failure(stage, fmt::format("sortie {} illisible", output)));
  return std::move(*result);
}

std::vector<std::int64_t> shape_of(const std::array<std::uint64_t, 3>& dims) {
  return {static_cast<std::int64_t>(dims[0]), static_cast<std::int64_t>(dims[1]), static_cast<std::int64_t>(dims[2])};
}

std::expected<VoiceStyle, std::string> resolve_voice_style(SupertonicModel& model, std::string_view voice) {
  if (auto cached = model.styles.find(voice); cached != model.styles.end()) return cached->second;
  auto text = files::read_file(model.folder / "voice_styles" / fmt::format("{}.json", voice));
  if (!text)
    return std::unexpected(std::string("Voix Supertonic : fichier du modèle manquant (réinstallez Trovalen ZEZA)."));
  auto style = read_voice_style(*text);
  if (!style) {
    if (style.error() == StyleProblem::invalid)
      return std::unexpected(std::string("Voix Supertonic : style de voix invalide."));
    return std::unexpected(std::string("Voix Supertonic : fichier du modèle illisible (réinstallez Trovalen ZEZA)."));
  }
  model.styles.insert_or_assign(std::string(voice), *style);
  return std::move(*style);
}

// W, the samples a duration gives at a speed: at most 40 seconds, nothing for a negative or
// undefined one.
std::uint64_t samples_for(float duration, float speed, std::uint32_t sample_rate) {
  float seconds = duration / speed;
  if (std::isnan(seconds)) return 0;
  seconds = std::min(40.0f, std::max(0.0f, seconds));
  const float samples = static_cast<float>(sample_rate) * seconds;
  if (std::isnan(samples) || samples <= 0.0f) return 0;
  return static_cast<std::uint64_t>(samples);
}

}  // namespace

std::string prepare_supertonic_text(std::string_view input) {
  std::vector<char32_t> points;
  for (char32_t c : code_points(nfkd(input))) {
    switch (c) {
      case U'\u2013':
      case U'\u2014': points.push_back(U'-'); break;
      case U'_':
      case U'[':
      case U']':
      case U'|':
      case U'/':
      case U'#':
      case U'\u2192':
      case U'\u2190': points.push_back(U' '); break;
      case U'\u201C':
      case U'\u201D': points.push_back(U'"'); break;
      case U'\u2018':
      case U'\u2019':
      case U'`': points.push_back(U'\''); break;
      case U'\u2665':
      case U'\u2606':
      case U'\u2661':
      case U'\u00A9':
      case U'\\': break;
      default: points.push_back(c);
    }
  }
  std::string text = utf8_of(points);
  for (const char mark : {',', '.', '!', '?', ';', ':', '\''}) text = without_space_before(text, mark);
  text = single_doubled(std::move(text), '"');
  text = single_doubled(std::move(text), '\'');
  std::vector<char32_t> joined;
  bool pending_space = false;
  for (char32_t c : code_points(text)) {
    if (is_white_space(c)) {
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(U' ');
    pending_space = false;
    joined.push_back(c);
  }
  if (!joined.empty()) {
    static constexpr std::u32string_view kFinal = U".,!?;:'\")]}\u00BB";
    if (kFinal.find(joined.back()) == std::u32string_view::npos) joined.push_back(U'.');
  }
  return "<fr>" + utf8_of(joined) + "</fr>";
}

std::expected<std::vector<float>, std::string> synthesize_chunk(SupertonicModel& model, std::string_view text,
                                                                std::string_view voice, float speed, SynthRng& random) {
  std::vector<std::int64_t> ids;
  for (char32_t c : code_points(prepare_supertonic_text(text))) {
    if (c < model.indexer.size() && model.indexer[c] >= 0) ids.push_back(model.indexer[c]);
  }
  if (ids.empty()) return std::vector<float>{};
  auto style = resolve_voice_style(model, voice);
  if (!style) return std::unexpected(std::move(style.error()));

  const auto n = static_cast<std::int64_t>(ids.size());
  const auto text_ids = std::make_shared<const Tensor>(Tensor{{1, n}, std::move(ids)});
  const auto text_mask = float_tensor({1, 1, n}, std::vector<float>(static_cast<std::size_t>(n), 1.0f));
  const auto style_dp = float_tensor(shape_of(style->style_dp.dims), std::move(style->style_dp.values));
  const auto style_ttl = float_tensor(shape_of(style->style_ttl.dims), std::move(style->style_ttl.values));

  auto duration =
      run_stage(*model.duration_predictor, {{"text_ids", text_ids}, {"style_dp", style_dp}, {"text_mask", text_mask}},
                "duration", "durée");
  if (!duration) return std::unexpected(std::move(duration.error()));
  const float seconds = duration->floats()->empty() ? 0.0f : duration->floats()->front();
  auto encoded =
      run_stage(*model.text_encoder, {{"text_ids", text_ids}, {"style_ttl", style_ttl}, {"text_mask", text_mask}},
                "text_emb", "encodeur");
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  const auto text_emb = std::make_shared<const Tensor>(std::move(*encoded));

  const SupertonicConfig& config = model.config;
  const std::uint64_t samples = samples_for(seconds, speed, config.sample_rate);
  const std::uint64_t chunk = config.base_chunk_size * config.chunk_compress_factor;
  const std::uint64_t length = std::max<std::uint64_t>(1, (samples + chunk - 1) / chunk);
  const std::uint64_t channels = config.chunk_compress_factor * config.latent_dim;
  Tensor latent{{1, static_cast<std::int64_t>(channels), static_cast<std::int64_t>(length)},
                random.gaussian_noise(static_cast<std::size_t>(channels * length))};
  const auto latent_mask = float_tensor({1, 1, static_cast<std::int64_t>(length)},
                                        std::vector<float>(static_cast<std::size_t>(length), 1.0f));
  const auto total_step = float_tensor({1}, {8.0f});

  for (int step = 0; step < 8; ++step) {
    const auto noisy = std::make_shared<const Tensor>(std::move(latent));
    const auto current = float_tensor({1}, {static_cast<float>(step)});
    auto denoised = run_stage(*model.vector_estimator,
                              {{"noisy_latent", noisy},
                               {"text_emb", text_emb},
                               {"style_ttl", style_ttl},
                               {"latent_mask", latent_mask},
                               {"text_mask", text_mask},
                               {"current_step", current},
                               {"total_step", total_step}},
                              "denoised_latent", "estimation");
    if (!denoised) return std::unexpected(std::move(denoised.error()));
    latent = std::move(*denoised);
  }
  auto wav =
      run_stage(*model.vocoder, {{"latent", std::make_shared<const Tensor>(std::move(latent))}}, "wav_tts", "vocodeur");
  if (!wav) return std::unexpected(std::move(wav.error()));
  std::vector<float> out = std::move(*std::get_if<std::vector<float>>(&wav->values));
  if (out.size() > samples) out.resize(static_cast<std::size_t>(samples));
  return out;
}

std::string encode_wav(const std::vector<float>& samples, std::uint32_t sample_rate) {
  auto put = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const auto data_bytes = static_cast<std::uint32_t>(2 * samples.size());
  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  put(out, data_bytes + 36, 4);
  out += "WAVEfmt ";
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, 1, 2);
  put(out, sample_rate, 4);
  put(out, 2 * sample_rate, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  out += "data";
  put(out, data_bytes, 4);
  for (const float sample : samples) {
    const float scaled = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
    put(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled)), 2);
  }
  return out;
}

// ---- The holder ------------------------------------------------------------------------------

namespace {

// Two folders as the same key: compared component by component, whatever doubled or trailing
// separators and "." components they are written with.
bool same_folder(const fs::path& a, const fs::path& b) {
  return (a / "").lexically_normal() == (b / "").lexically_normal();
}

}  // namespace

ModelHolder::ModelHolder(std::shared_ptr<InferenceRuntime> runtime, RuntimeCheck check_runtime, unsigned processors)
    : runtime_(std::move(runtime)), check_runtime_(std::move(check_runtime)), threads_(session_threads(processors)) {}

std::optional<fs::path> ModelHolder::loaded_folder_for_testing() {
  std::lock_guard lock(mutex_);
  if (!slot_) return std::nullopt;
  return slot_->folder;
}

std::expected<SupertonicModel*, std::string> ModelHolder::acquire_model(const fs::path& folder) {
  if (slot_ && same_folder(slot_->folder, folder)) return slot_.get();
  slot_.reset();
  if (check_runtime_) {
    if (auto checked = check_runtime_(folder); !checked) return std::unexpected(std::move(checked.error()));
  }
  auto model = load_model(folder);
  if (!model) return std::unexpected(std::move(model.error()));
  slot_ = std::move(*model);
  return slot_.get();
}

std::expected<std::unique_ptr<SupertonicModel>, std::string> ModelHolder::load_model(const fs::path& folder) {
  const auto started = std::chrono::steady_clock::now();
  const fs::path onnx = folder / "onnx";
  const std::string missing = "Voix Supertonic : fichier du modèle manquant (réinstallez Trovalen ZEZA).";
  const std::string unreadable = "Voix Supertonic : fichier du modèle illisible (réinstallez Trovalen ZEZA).";
  auto config_text = files::read_file(onnx / "tts.json");
  if (!config_text) return std::unexpected(missing);
  const auto config = read_supertonic_config(*config_text);
  // A chunk size of 0 would divide by zero, a huge latent width allocate without bound: such a
  // model is refused as unreadable.
  if (!config || !runnable_config(*config)) return std::unexpected(unreadable);
  auto indexer_text = files::read_file(onnx / "unicode_indexer.json");
  if (!indexer_text) return std::unexpected(missing);
  auto indexer = read_unicode_indexer(*indexer_text);
  if (!indexer) return std::unexpected(unreadable);

  auto model = std::make_unique<SupertonicModel>();
  model->folder = folder;
  model->indexer = std::move(*indexer);
  model->config = *config;
  for (auto [name, session] :
       {std::pair{"duration_predictor.onnx", &model->duration_predictor},
        std::pair{"text_encoder.onnx", &model->text_encoder},
        std::pair{"vector_estimator.onnx", &model->vector_estimator}, std::pair{"vocoder.onnx", &model->vocoder}}) {
    const fs::path path = onnx / name;
    auto loaded = runtime_ ? runtime_->load_session(path, threads_)
                           : std::expected<std::unique_ptr<InferenceSession>, std::string>(
                                 std::unexpected(std::string("aucun moteur")));
    if (!loaded) {
      supertonic_log().warn("supertonic : {} : {}", path.string(), loaded.error());
      return std::unexpected(std::string("Voix Supertonic : modèle illisible (réinstallez Trovalen ZEZA)."));
    }
    *session = std::move(*loaded);
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  supertonic_log().info("supertonic : modèle chargé en {} ms ({} threads)", elapsed, threads_);
  return model;
}

std::expected<std::string, std::string> ModelHolder::synthesize(const fs::path& folder, const std::string& voice,
                                                                const std::string& text, float speed,
                                                                const tts::TurnStart& start) {
  std::lock_guard lock(mutex_);
  if (start && !start()) return std::unexpected(std::string());
  auto model = acquire_model(folder);
  if (!model) return std::unexpected(std::move(model.error()));
  std::uint64_t seed = 0;
  if (auto drawn = platform::random_u64()) {
    seed = *drawn;
  } else {
    seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  SynthRng random(seed | 1);
  const std::uint32_t rate = (*model)->config.sample_rate;
  const auto gap = static_cast<std::size_t>(static_cast<float>(rate) * 0.3f);
  std::vector<float> samples;
  bool first = true;
  for (const std::string& chunk : tts::chunk_text(text, 300)) {
    if (!first) samples.insert(samples.end(), gap, 0.0f);
    first = false;
    auto piece = synthesize_chunk(**model, chunk, voice, speed, random);
    if (!piece) return std::unexpected(std::move(piece.error()));
    samples.insert(samples.end(), piece->begin(), piece->end());
    if (samples.size() > kMaxSupertonicSamples)
      return std::unexpected(std::string("Voix Supertonic : message trop long."));
  }
  if (samples.empty()) return std::unexpected(std::string("Voix Supertonic : rien à lire."));
  return encode_wav(samples, rate);
}

}  // namespace trovalen::voice_packs
