// The decoding step of the audio player: a play request's sound (a library file or bytes in
// memory) becomes a stream of samples that starts at the requested offset and ends at the
// requested end, never past 10 minutes. Files are read whole (2 MiB at most) and the last
// sixteen stay in memory; the samples are decoded as they play, so a sound costs its bytes and a
// small decoding buffer, never its whole decoded length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace trovalen::audio {

using SharedBytes = std::shared_ptr<const std::string>;

// A sound file played from its path (library sounds).
struct FileSource {
  std::filesystem::path path;
};
// Audio bytes already in memory (synthesised speech) with the producer's format hint ("wav").
struct BytesSource {
  SharedBytes bytes;
  std::string hint;
};
using SoundSource = std::variant<FileSource, BytesSource>;

// What a caller asks the player to play.
struct PlayRequest {
  SoundSource source;
  std::optional<std::uint64_t> end_ms;  // none: to the end
  std::uint64_t id = 0;                 // reported back with the channel when the sound ends
  std::uint64_t start_ms = 0;
  std::uint8_t volume = 100;  // percent; above 100 counts as 100
};

// Why a sound did not start.
struct SoundLoadError {
  enum class Kind { read, decode, output };
  Kind kind = Kind::read;
  std::string text;
  // The log form: `Read("…")`, `Decode("…")` or `Output("…")`.
  [[nodiscard]] std::string debug() const;
};

// Longest stretch of a sound that plays (the bound of every trigger sound).
inline constexpr std::uint64_t kMaxPlayMs = 600'000;
inline constexpr std::size_t kByteCacheEntries = 16;

// Decoded samples, 32-bit float interleaved by channel, produced as they are read.
class DecodedSource {
 public:
  virtual ~DecodedSource() = default;
  [[nodiscard]] virtual int sample_rate() const = 0;
  [[nodiscard]] virtual int channels() const = 0;
  // Up to `frames` frames into `out` (frames × channels floats); 0 at the end.
  virtual std::size_t read(float* out, std::size_t frames) = 0;
};

// The last files read, oldest first; first in, first out. Used by the player thread only.
class SoundByteCache {
 public:
  [[nodiscard]] SharedBytes find(const std::filesystem::path& path) const;
  void add(const std::filesystem::path& path, SharedBytes bytes);
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  std::deque<std::pair<std::string, SharedBytes>> entries_;  // path key, bytes
};

// The cache key of a path: components split at "/" and "\", empty ones dropped, case kept.
[[nodiscard]] std::string path_cache_key(const std::filesystem::path& path);
// The format hint of a file path: its extension in ASCII lower case, "mp3" when it has none.
[[nodiscard]] std::string file_hint(const std::filesystem::path& path);

[[nodiscard]] std::expected<std::unique_ptr<DecodedSource>, SoundLoadError> decode_sound(const PlayRequest& request,
                                                                                         SoundByteCache& cache);

}  // namespace trovalen::audio
