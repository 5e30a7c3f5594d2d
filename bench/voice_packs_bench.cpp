// The offline voices' own work. Pitch: one second of a voice-like sound (a tone with harmonics)
// shifted by ±50 % at the two rates the voices speak at; the target is 40 ms per second of audio.
// Verification: the first check of a voice folder of 500 MB (392 files, every one hashed; target
// over 400 MB/s), and a warm start where the stamp vouches for all 392 (target under 50 ms).
// Pacing: a voice file downloaded while the streamer is live and allowed it, from a local server
// that sends as fast as it can; the target is 1,500,000 bytes per second within 10 %.
#include "async/runtime.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "voice_packs/download.h"
#include "voice_packs/manifest.h"
#include "voice_packs/pitch.h"
#include "voice_packs/verification.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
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

// A plain HTTP/1.1 server on 127.0.0.1 that answers every request with `body`, as fast as the
// connection takes it, one connection at a time.
class LoopbackFileServer {
 public:
  explicit LoopbackFileServer(std::string body) : body_(std::move(body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackFileServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  [[nodiscard]] std::string base_url() const { return fmt::format("http://127.0.0.1:{}/voices/", port_); }

 private:
  void serve() {
    for (;;) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string reply =
          fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", body_.size()) + body_;
      for (std::size_t sent = 0; sent < reply.size();) {
        const ssize_t n = ::write(connection, reply.data() + sent, reply.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(connection);
    }
  }

  std::string body_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Live and allowed: the download is paced to the rate limit. Bytes per second is the figure.
void BM_DownloadPacedDuringLive(benchmark::State& state) {
  const std::size_t size = bench::short_run() ? 150'000 : 4'500'000;
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + 7) % 251);
  voice_packs::VoicePackFile entry{"piper-fr-mls/voices/fr_FR-mls-medium.onnx", size, {}};
  unsigned int length = 0;
  EVP_Digest(body.data(), body.size(), entry.sha256.data(), &length, EVP_sha256(), nullptr);
  LoopbackFileServer server(body);
  bench::DataFolder data;
  async::Runtime runtime;
  voice_packs::VoicePackConfig config;
  config.voices_dir = data.path / "voices";
  config.base_url = server.base_url();
  config.allow_loopback = true;
  config.is_zeza = [] { return true; };
  auto voice_state = *voice_packs::new_voice_pack_state(
      config, std::make_shared<const voice_packs::VoiceManifest>(*voice_packs::make_voice_manifest({entry}, 1)),
      runtime.blocking_pool());
  voice_state->allow_during_zeza = true;
  for (auto _ : state) {
    const auto outcome = runtime.run_blocking(voice_packs::download_voice_file(voice_state, entry, {}));
    if (outcome.kind != voice_packs::DownloadOutcome::Kind::done) state.SkipWithError(outcome.error.c_str());
    state.PauseTiming();
    std::filesystem::remove(config.voices_dir / entry.path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_DownloadPacedDuringLive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace voice_packs_bench
