// The Supertonic model of the voice pack `supertonic-3`: the formats of its folder (configuration,
// character index, voice styles), the loaded model with its four sessions, the holder that keeps
// at most one loaded model for the process, and one request of it: the text cut into chunks, each
// chunk prepared, turned into character ids and run through the duration predictor, the text
// encoder, eight denoising steps from seeded noise and the vocoder, the chunks joined by 0.3 s of
// silence into one 16-bit mono WAV file.
#pragma once

#include "tts/blocking.h"
#include "voice_packs/inference.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trovalen::voice_packs {

// `onnx/tts.json`: the members the voices read.
struct SupertonicConfig {
  std::uint32_t sample_rate = 0;            // ae.sample_rate
  std::uint64_t base_chunk_size = 0;        // ae.base_chunk_size
  std::uint64_t chunk_compress_factor = 0;  // ttl.chunk_compress_factor
  std::uint64_t latent_dim = 0;             // ttl.latent_dim
};

// The configuration in a text: {"ae": {...}, "ttl": {...}}, each record also as an array of its
// values in order, other keys skipped; none when a key is missing or repeated, a value is of
// another type or range, or anything follows.
[[nodiscard]] std::optional<SupertonicConfig> read_supertonic_config(std::string_view text);
// `onnx/unicode_indexer.json`: one array of 64-bit integers (negative: no id).
[[nodiscard]] std::optional<std::vector<std::int64_t>> read_unicode_indexer(std::string_view text);

// The longest latent one chunk may need, in floats: a model asking more is refused when loaded.
inline constexpr std::uint64_t kMaxLatentFloats = std::uint64_t{1} << 24;
// Whether a model with this configuration can run: a chunk size and a latent width above 0, and
// the latent of a 40-second chunk within kMaxLatentFloats.
[[nodiscard]] bool runnable_config(const SupertonicConfig& config);

struct StyleTensor {
  std::array<std::uint64_t, 3> dims{};
  std::vector<float> values;
};
struct VoiceStyle {
  StyleTensor style_ttl;
  StyleTensor style_dp;
};
enum class StyleProblem { unreadable, invalid };
// A voice's style file: `unreadable` when it is no style file, `invalid` when a part does not have
// three dimensions whose product is its number of values.
[[nodiscard]] std::expected<VoiceStyle, StyleProblem> read_voice_style(std::string_view text);

struct SupertonicModel {
  std::filesystem::path folder;  // the pack folder it was loaded from
  std::vector<std::int64_t> indexer;
  std::unique_ptr<InferenceSession> duration_predictor;
  std::unique_ptr<InferenceSession> text_encoder;
  std::unique_ptr<InferenceSession> vector_estimator;
  std::unique_ptr<InferenceSession> vocoder;
  std::map<std::string, VoiceStyle, std::less<>> styles;  // filled as voices are first used
  SupertonicConfig config;
};

// The sessions' threads within an operation for a number of logical processors: 1 up to 3, half
// up to 7, then 4.
[[nodiscard]] int session_threads(unsigned processors);

// The random source of one request (xorshift64*), never seeded with 0.
class SynthRng {
 public:
  explicit SynthRng(std::uint64_t seed) : state_(seed == 0 ? 1 : seed) {}
  std::uint64_t next();
  // A uniform number in [0, 1) from one step.
  double uniform();
  // `count` values of standard normal noise, two steps each.
  std::vector<float> gaussian_noise(std::size_t count);

 private:
  std::uint64_t state_;
};

// The text a chunk is given to the model as: compatibility decomposition, a few characters
// replaced or dropped, the spaces before punctuation removed, white space made single, a final full
// stop, and the French language tags around it.
[[nodiscard]] std::string prepare_supertonic_text(std::string_view text);

// One chunk's samples at the model's rate (possibly none), or the French text of its failure.
[[nodiscard]] std::expected<std::vector<float>, std::string> synthesize_chunk(SupertonicModel& model,
                                                                              std::string_view text,
                                                                              std::string_view voice, float speed,
                                                                              SynthRng& random);

// A 16-bit mono PCM WAV file of the samples (each clamped to −1…1, times 32767, toward zero).
[[nodiscard]] std::string encode_wav(const std::vector<float>& samples, std::uint32_t sample_rate);

// The most samples one request may give: 2^23.
inline constexpr std::size_t kMaxSupertonicSamples = std::size_t{1} << 23;

// One Supertonic request, as the engine's job runs it on the pool for blocking work.
class SupertonicBackend {
 public:
  virtual ~SupertonicBackend() = default;
  // The WAV file of `text` spoken by `voice` at `speed`, or a French error text. `start` is told
  // once the request holds the model; when it answers false the request does nothing.
  virtual std::expected<std::string, std::string> synthesize(const std::filesystem::path& folder,
                                                             const std::string& voice, const std::string& text,
                                                             float speed, const tts::TurnStart& start) = 0;
};

// The check that the pack's runtime may be used, worded for the user (the runtime gate).
using RuntimeCheck = std::function<std::expected<void, std::string>(const std::filesystem::path& folder)>;

// Keeps at most one loaded model, for one request at a time.
class ModelHolder final : public SupertonicBackend {
 public:
  ModelHolder(std::shared_ptr<InferenceRuntime> runtime, RuntimeCheck check_runtime,
              unsigned processors = std::thread::hardware_concurrency());

  std::expected<std::string, std::string> synthesize(const std::filesystem::path& folder, const std::string& voice,
                                                     const std::string& text, float speed,
                                                     const tts::TurnStart& start) override;

  // The folder of the model held, if one is.
  [[nodiscard]] std::optional<std::filesystem::path> loaded_folder_for_testing();

 private:
  std::expected<SupertonicModel*, std::string> acquire_model(const std::filesystem::path& folder);
  std::expected<std::unique_ptr<SupertonicModel>, std::string> load_model(const std::filesystem::path& folder);

  std::shared_ptr<InferenceRuntime> runtime_;
  RuntimeCheck check_runtime_;
  int threads_ = 1;
  std::mutex mutex_;
  std::unique_ptr<SupertonicModel> slot_;
};

}  // namespace trovalen::voice_packs
