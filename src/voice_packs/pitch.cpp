#include "voice_packs/pitch.h"

#include "async/spawn_blocking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace trovalen::voice_packs {
namespace {

// Float to integer as the shift defines it: toward zero, saturating, a non-number giving 0.
std::uint64_t to_unsigned(float value) {
  if (std::isnan(value) || value <= 0.0f) return 0;
  if (value >= 18446744073709551615.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}
std::int64_t to_signed(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0f) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::uint32_t read_u32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}
std::uint16_t read_u16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                << 8);
}

// How alike the hop after `b` is to the hop after `ref`, over every second sample: the
// correlation of the two divided by the candidate's energy. `even` and `odd` hold the samples of
// even and odd positions, zeros beyond the end, so each sum reads two plain runs. Eight partial
// sums keep the products independent of one another.
float similarity(const std::vector<float>& even, const std::vector<float>& odd, std::int64_t b, std::int64_t ref,
                 std::size_t count) {
  const float* pb = ((b & 1) != 0 ? odd.data() : even.data()) + (b >> 1);
  const float* pr = ((ref & 1) != 0 ? odd.data() : even.data()) + (ref >> 1);
  float s[8] = {};
  float q[8] = {};
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    for (std::size_t u = 0; u < 8; ++u) {
      const float v = pb[i + u];
      s[u] += v * pr[i + u];
      q[u] += v * v;
    }
  }
  for (std::size_t u = 0; i < count; ++i, ++u) {
    const float v = pb[i];
    s[u] += v * pr[i];
    q[u] += v * v;
  }
  const float sum = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
  const float energy = 1e-9f + (((q[0] + q[1]) + (q[2] + q[3])) + ((q[4] + q[5]) + (q[6] + q[7])));
  return sum / std::sqrt(energy);
}

// `stretched` read back at `n` samples through a windowed sinc; the window and the kernel of the
// taps of one output sample follow from their first by rotation.
std::vector<float> resample(const std::vector<float>& stretched, std::size_t length, std::size_t n) {
  std::vector<float> y(n, 0.0f);
  if (n == 0 || length == 0) return y;
  const double pi = std::numbers::pi;
  const double r = static_cast<double>(length) / static_cast<double>(n);
  const double c = std::min(1.0 / r, 1.0);
  const auto w = static_cast<std::int64_t>(std::ceil(12.0 / c));
  const double t = static_cast<double>(w + 1);
  const double window_step_cos = std::cos(pi / t);
  const double window_step_sin = std::sin(pi / t);
  const double kernel_step_cos = std::cos(pi * c);
  const double kernel_step_sin = std::sin(pi * c);
  const auto last = static_cast<std::int64_t>(length);
  for (std::size_t j = 0; j < n; ++j) {
    const double position = static_cast<double>(j) * r;
    const auto centre = static_cast<std::int64_t>(std::floor(position));
    const std::int64_t first = centre + 1 - w;
    const double d0 = static_cast<double>(first) - position;
    double window_cos = std::cos(pi * d0 / t);
    double window_sin = std::sin(pi * d0 / t);
    double kernel_sin = std::sin(pi * d0 * c);
    double kernel_cos = std::cos(pi * d0 * c);
    double total = 0.0;
    double sum = 0.0;
    for (std::int64_t k = first; k <= centre + w; ++k) {
      if (k >= 0 && k < last) {
        const double d = static_cast<double>(k) - position;
        const double v = 0.5 + 0.5 * window_cos;
        const double x = pi * d * c;
        const double u = std::abs(d * c) < 1e-9 ? c : kernel_sin / x * c;
        const double g = v * u;
        total += static_cast<double>(stretched[static_cast<std::size_t>(k)]) * g;
        sum += g;
      }
      const double next_window_cos = window_cos * window_step_cos - window_sin * window_step_sin;
      window_sin = window_sin * window_step_cos + window_cos * window_step_sin;
      window_cos = next_window_cos;
      const double next_kernel_sin = kernel_sin * kernel_step_cos + kernel_cos * kernel_step_sin;
      kernel_cos = kernel_cos * kernel_step_cos - kernel_sin * kernel_step_sin;
      kernel_sin = next_kernel_sin;
    }
    y[j] = std::abs(sum) > 1e-9 ? static_cast<float>(total / sum) : 0.0f;
  }
  return y;
}

// The analysis frame of a sample rate: 32 ms (at least 16 samples), an even length, and its hop.
struct Frame {
  std::size_t length = 0;
  std::size_t hop = 0;
};
Frame frame_of(std::uint32_t sample_rate) {
  std::uint64_t n0 = to_unsigned(0.032f * static_cast<float>(sample_rate));
  if (n0 < 16) n0 = 16;
  return Frame{static_cast<std::size_t>(n0 & ~std::uint64_t{1}), static_cast<std::size_t>(n0 / 2)};
}

}  // namespace

std::vector<float> shift_channel_pitch(const std::vector<float>& samples, std::uint32_t sample_rate,
                                       std::int16_t pitch) {
  const std::size_t n = samples.size();
  const auto [frame, hop] = frame_of(sample_rate);
  if (n < 2 * frame) return samples;
  const std::int64_t radius = to_signed(0.01f * static_cast<float>(sample_rate));

  std::vector<float> window(frame);
  for (std::size_t i = 0; i < frame; ++i) {
    window[i] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(i) / static_cast<float>(frame));
  }
  const int p = std::clamp<int>(pitch, -50, 50);
  const float f = static_cast<float>(p) / 100.0f + 1.0f;
  const std::size_t length = static_cast<std::size_t>(to_unsigned(f * static_cast<float>(n)));
  if (length == 0) return std::vector<float>(n, 0.0f);

  // The samples followed by zeros far enough for every read below, and their even and odd halves.
  const std::size_t pad = frame + 2 * hop + 2 * static_cast<std::size_t>(std::max<std::int64_t>(radius, 0)) + 8;
  std::vector<float> x(n + pad, 0.0f);
  std::copy(samples.begin(), samples.end(), x.begin());
  std::vector<float> even((x.size() + 1) / 2, 0.0f);
  std::vector<float> odd((x.size() + 1) / 2, 0.0f);
  for (std::size_t i = 0; i < x.size(); ++i) (i % 2 == 0 ? even : odd)[i / 2] = x[i];
  const std::size_t compared = (hop + 1) / 2;

  // Time stretch: overlap-add of windowed frames, each taken where it best continues the last.
  std::vector<float> out(length + frame, 0.0f);
  std::vector<float> weights(length + frame, 0.0f);
  const float step = static_cast<float>(hop) / f;
  std::int64_t previous = 0;
  for (std::uint64_t j = 0;; ++j) {
    const std::int64_t expected = to_signed(static_cast<float>(j) * step);
    if (expected >= static_cast<std::int64_t>(n)) break;
    std::int64_t start = 0;
    if (j > 0) {
      const std::int64_t reference = previous + static_cast<std::int64_t>(hop);
      float best = -std::numeric_limits<float>::max();
      start = expected;
      for (std::int64_t k = -radius; k <= radius; ++k) {
        const std::int64_t candidate = expected + k;
        if (candidate < 0) continue;
        const float score = similarity(even, odd, candidate, reference, compared);
        if (score > best) {
          best = score;
          start = candidate;
        }
      }
    }
    previous = start;
    const std::size_t base = static_cast<std::size_t>(j) * hop;
    const float* source = x.data() + start;
    for (std::size_t l = 0; l < frame; ++l) {
      out[base + l] += source[l] * window[l];
      weights[base + l] += window[l];
    }
    if ((j + 1) * hop >= length) break;
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (weights[i] > 0.001f) out[i] /= weights[i];
  }
  return resample(out, length, n);
}

std::string shift_wav_pitch(const std::string& wav, std::int16_t pitch) {
  const std::size_t size = wav.size();
  if (pitch == 0 || size < 12) return wav;
  if (wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0 || size < 20) return wav;
  std::uint64_t at = 12;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  bool format_seen = false;
  std::uint64_t body = 0;
  std::uint64_t declared = 0;
  for (;;) {
    if (at + 8 > size) return wav;  // no data chunk
    const std::string_view id(wav.data() + at, 4);
    const std::uint32_t chunk = read_u32(wav, static_cast<std::size_t>(at + 4));
    body = at + 8;
    if (id == "data") {
      declared = chunk;
      break;
    }
    if (id == "fmt " && body + 16 <= size) {
      const auto b = static_cast<std::size_t>(body);
      const std::uint16_t format = read_u16(wav, b);
      const std::uint16_t count = read_u16(wav, b + 2);
      const std::uint32_t rate = read_u32(wav, b + 4);
      const std::uint16_t bits = read_u16(wav, b + 14);
      if (format != 1 || bits != 16 || (count != 1 && count != 2) || rate == 0) return wav;
      channels = count;
      sample_rate = rate;
      format_seen = true;
    }
    at = body + chunk + (chunk & 1);
  }
  if (!format_seen) return wav;
  const std::uint64_t end = std::min<std::uint64_t>(body + declared, size);
  const std::size_t frames = static_cast<std::size_t>((end - body) / (2 * channels));
  // A sound too short to shift comes back as it was, not requantised for nothing.
  if (frames < 2 * frame_of(sample_rate).length) return wav;
  std::string out = wav;
  for (std::uint16_t c = 0; c < channels; ++c) {
    std::vector<float> samples(frames);
    for (std::size_t k = 0; k < frames; ++k) {
      const auto offset = static_cast<std::size_t>(body) + 2 * channels * k + 2 * c;
      samples[k] = static_cast<float>(static_cast<std::int16_t>(read_u16(wav, offset))) / 32768.0f;
    }
    const std::vector<float> shifted = shift_channel_pitch(samples, sample_rate, pitch);
    for (std::size_t k = 0; k < frames; ++k) {
      float v = std::clamp(shifted[k], -1.0f, 1.0f) * 32767.0f;
      v = std::clamp(v, -32768.0f, 32767.0f);
      const auto sample = static_cast<std::int16_t>(std::isnan(v) ? 0 : static_cast<int>(v));
      const auto offset = static_cast<std::size_t>(body) + 2 * channels * k + 2 * c;
      const auto bits = static_cast<std::uint16_t>(sample);
      out[offset] = static_cast<char>(bits & 0xFF);
      out[offset + 1] = static_cast<char>(bits >> 8);
    }
  }
  return out;
}

boost::asio::awaitable<std::string> apply_pitch(std::string wav, std::int16_t pitch,
                                                boost::asio::any_io_executor pool) {
  if (pitch == 0) co_return wav;
  std::string kept = wav;
  auto shift = [wav = std::move(wav), pitch] { return shift_wav_pitch(wav, pitch); };
  try {
    co_return co_await async::spawn_blocking(std::move(pool), std::move(shift));
  } catch (...) {
  }
  co_return kept;
}

}  // namespace trovalen::voice_packs
