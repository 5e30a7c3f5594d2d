// The audio side's costs: the work from a play request to its first mixed samples (decoding
// from the byte cache, the sink, one output buffer), for a 100 KB and a 2 MiB MP3; the memory of
// ten 2 MiB sounds that last more than 10 minutes playing at once (8 effects, speech, preview);
// the first listing of a library of 500 sounds; and one search over a 2 MiB results page.
#include "audio/decode.h"
#include "audio/myinstants.h"
#include "audio/output.h"
#include "audio/sound_library.h"
#include "audio/test_sounds.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace audio_bench {
namespace {

using namespace trovalen;
using namespace trovalen::audio;
namespace fs = std::filesystem;

// An MP3 of about `bytes` bytes at 320 kbit/s.
std::string mp3_of_size(std::size_t bytes) {
  double seconds = static_cast<double>(bytes) * 8 / 320'000;
  std::string mp3 = testing::encode_tone(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, seconds, 44100, 2, 0.0);
  if (mp3.size() > kMaxSoundBytes) mp3.resize(kMaxSoundBytes);
  return mp3;
}

struct Folder {
  fs::path path = fs::temp_directory_path() / ("trovalen-audio-bench-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// From the play request to the first buffer of mixed samples, the file's bytes in the cache.
void BM_PlayToFirstSamples(benchmark::State& state) {
  Folder folder;
  fs::path file = folder.path / "sound.mp3";
  write(file, mp3_of_size(static_cast<std::size_t>(state.range(0))));
  SoundByteCache cache;
  PlayRequest request{FileSource{file}, {}, 1, 0, 100};
  (void)decode_sound(request, cache);  // fills the cache
  Mixer mixer(48000, 2);
  std::vector<float> buffer(1024 * 2);
  for (auto _ : state) {
    auto source = decode_sound(request, cache);
    auto sink = std::make_shared<Sink>(std::move(*source), 1.0F);
    mixer.add(sink);
    mixer.render(buffer.data(), 1024);
    benchmark::DoNotOptimize(buffer.data());
    mixer.remove(sink.get());
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_PlayToFirstSamples)->Arg(100 * 1024)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond);

long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Ten sounds of 2 MiB that each last 21 minutes (GSM 6.10 in WAV), all playing: 8 effects,
// speech and a preview. The decoded length is never held; memory stays near the ten files.
void BM_TenLongSoundsPlaying(benchmark::State& state) {
  Folder folder;
  std::string gsm = testing::encode_tone(SF_FORMAT_WAV | SF_FORMAT_GSM610, 1290, 8000, 1);
  gsm.resize(std::min<std::size_t>(gsm.size(), kMaxSoundBytes));
  std::vector<fs::path> files;
  for (int i = 0; i < 10; ++i) {
    files.push_back(folder.path / ("long" + std::to_string(i) + ".wav"));
    write(files.back(), gsm);
  }
  for (auto _ : state) {
    SoundByteCache cache;
    Mixer mixer(48000, 2);
    std::vector<std::shared_ptr<Sink>> sinks;
    for (const auto& file : files) {
      auto source = decode_sound(PlayRequest{FileSource{file}, {}, 1, 0, 100}, cache);
      sinks.push_back(std::make_shared<Sink>(std::move(*source), 0.1F));
      mixer.add(sinks.back());
    }
    std::vector<float> buffer(1024 * 2);
    for (int i = 0; i < 200; ++i) mixer.render(buffer.data(), 1024);  // about 4 s of output
    benchmark::DoNotOptimize(buffer.data());
  }
  // The whole process's peak, the fixtures' encoding included.
  state.counters["peak_rss_MiB"] = static_cast<double>(max_rss_kib()) / 1024.0;
  state.counters["file_bytes"] = static_cast<double>(gsm.size());
}
BENCHMARK(BM_TenLongSoundsPlaying)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first `sounds_list` of a library of 500 sounds: every file measured once.
void BM_FirstListOf500Sounds(benchmark::State& state) {
  Folder folder;
  std::string mp3 = mp3_of_size(20 * 1024);
  for (int i = 0; i < 500; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "s-%016x.mp3", i + 1);
    write(folder.path / name, mp3);
  }
  for (auto _ : state) {
    SoundLibrary library(folder.path, {});
    auto items = library.list();
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_FirstListOf500Sounds)->Unit(benchmark::kMillisecond);

// One search page of 2 MiB: 100 results among filler, as the site sends it.
void BM_SearchPageOf2MiB(benchmark::State& state) {
  std::string html = "<html><body>";
  for (int i = 0; i < 150; ++i) {
    std::string n = std::to_string(i);
    html += R"x(<div class="instant"><button class="small-button" onclick="play('/media/sounds/son-)x" + n +
            R"x(.mp3', 'loader', '1')" title="Jouer le son de Son )x" + n + R"x("></button>)x";
    html += R"x(<a href="/fr/instant/son-)x" + n + R"x(/" class="instant-link link-secondary">Son &amp; )x" + n +
            "</a></div>";
    html += "<p>" + std::string(2 * 1024 * 1024 / 150 - 300, 'x') + "</p>";
  }
  html += "</body></html>";
  for (auto _ : state) {
    auto results = read_search_page(html);
    benchmark::DoNotOptimize(results);
  }
  state.counters["page_bytes"] = static_cast<double>(html.size());
}
BENCHMARK(BM_SearchPageOf2MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace audio_bench
