// The offline voices' own work. Pitch: one second of a voice-like sound (a tone with harmonics)
// shifted by ±50 % at the two rates the voices speak at; the target is 40 ms per second of audio.
#include "voice_packs/pitch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace voice_packs_bench {
namespace {

using namespace trovalen;

void put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A mono 16-bit WAV of `seconds` of a 180 Hz tone with a few harmonics.
std::string voice_like_wav(std::uint32_t rate, double seconds) {
  const auto frames = static_cast<std::uint32_t>(rate * seconds);
  std::string out = "RIFF";
  put(out, 36 + 2 * frames, 4);
  out += "WAVEfmt ";
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, 1, 2);
  put(out, rate, 4);
  put(out, 2 * rate, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  out += "data";
  put(out, 2 * frames, 4);
  for (std::uint32_t k = 0; k < frames; ++k) {
    double v = 0;
    for (int h = 1; h <= 5; ++h) v += std::sin(2 * std::numbers::pi * 180 * h * k / rate) / (h * 2.5);
    put(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 12000)), 2);
  }
  return out;
}

// Arguments: the sample rate, the pitch. Time per iteration = time per second of audio.
void BM_PitchShiftOneSecond(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const auto pitch = static_cast<std::int16_t>(state.range(1));
  const std::string wav = voice_like_wav(rate, 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(voice_packs::shift_wav_pitch(wav, pitch));
}
BENCHMARK(BM_PitchShiftOneSecond)
    ->Args({22'050, 50})
    ->Args({22'050, -50})
    ->Args({44'100, 50})
    ->Args({44'100, -50})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voice_packs_bench
