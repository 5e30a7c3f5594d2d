// The offline voices' own work. Pitch: one second of a voice-like sound (a tone with harmonics)
// shifted by ±50 % at the two rates the voices speak at; the target is 40 ms per second of audio.
// Verification: the first check of a voice folder of 500 MB (392 files, every one hashed; target
// over 400 MB/s), and a warm start where the stamp vouches for all 392 (target under 50 ms).
#include "bench_folder.h"
#include "bench_mode.h"
#include "voice_packs/manifest.h"
#include "voice_packs/pitch.h"
#include "voice_packs/verification.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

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

// A voice folder of `files` files holding `total_bytes` between them (the last ones larger, as
// the models are), and its manifest.
struct VoiceFolder {
  bench::DataFolder data;
  std::filesystem::path voices = data.path / "voices";
  voice_packs::VoiceManifest manifest;

  VoiceFolder(std::size_t files, std::uint64_t total_bytes) {
    std::vector<voice_packs::VoicePackFile> entries;
    const std::uint64_t small = 4096;
    const std::uint64_t large = (total_bytes - small * (files - 4)) / 4;
    std::string piece(1 << 20, '\0');
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (std::size_t i = 0; i < files; ++i) {
      const std::string path = fmt::format("piper-fr-mls/piper/espeak-ng-data/f{:04}", i);
      const std::uint64_t size = i + 4 >= files ? large : small;
      std::filesystem::create_directories((voices / path).parent_path());
      std::FILE* out = std::fopen((voices / path).c_str(), "wb");
      EVP_MD_CTX* digest = EVP_MD_CTX_new();
      EVP_DigestInit_ex(digest, EVP_sha256(), nullptr);
      for (std::uint64_t written = 0; written < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - written));
        std::fwrite(piece.data(), 1, n, out);
        EVP_DigestUpdate(digest, piece.data(), n);
        written += n;
      }
      std::fclose(out);
      voice_packs::VoicePackFile entry{path, size, {}};
      unsigned int length = 0;
      EVP_DigestFinal_ex(digest, entry.sha256.data(), &length);
      EVP_MD_CTX_free(digest);
      entries.push_back(std::move(entry));
    }
    manifest = *voice_packs::make_voice_manifest(std::move(entries), 1);
  }
};

// No stamp: every byte read and hashed. Bytes per second is the figure.
void BM_FirstVerification(benchmark::State& state) {
  const std::uint64_t total = bench::short_run() ? 8u << 20 : 500u << 20;
  VoiceFolder folder(392, total);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(folder.voices / voice_packs::kStampName);
    state.ResumeTiming();
    benchmark::DoNotOptimize(voice_packs::verify_voice_packs(folder.voices, std::nullopt, folder.manifest));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder.manifest.total_bytes()));
}
BENCHMARK(BM_FirstVerification)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every file vouched for by the stamp: metadata only.
void BM_WarmVerification(benchmark::State& state) {
  VoiceFolder folder(392, 8u << 20);
  (void)voice_packs::verify_voice_packs(folder.voices, std::nullopt, folder.manifest);
  for (auto _ : state) {
    benchmark::DoNotOptimize(voice_packs::verify_voice_packs(folder.voices, std::nullopt, folder.manifest));
  }
}
BENCHMARK(BM_WarmVerification)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voice_packs_bench
