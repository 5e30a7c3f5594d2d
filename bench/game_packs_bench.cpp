// Game packs: the verification of a 1 GiB pack (size, SHA-256 and the prehashed signature's
// BLAKE2b-512 in one pass), the extraction of a 60,000-entry archive with its progress published
// through the installer's throttle (events per second), the pacing of a download during a live
// (the rate reached against 1,500,000 B/s, pieces arriving as fast as they are taken), and the check
// of a 16 MiB "courant.json" (its signature over an 8 MiB index, then the index's reading). Run by
// CTest with --benchmark_min_time=0.001 as a quick check: the pack, the archive and the paced
// download are then small.
#include "base/base64.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "game_packs/collab_refresh.h"
#include "game_packs/download.h"
#include "game_packs/installer.h"
#include "packages/digests.h"
#include "packages/package_check.h"
#include "packages/zip_archive.h"

#include <benchmark/benchmark.h>
#include <boost/asio/thread_pool.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <openssl/evp.h>
#include <zip.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace game_packs_bench {
namespace {

namespace fs = std::filesystem;
using namespace trovalen;
using namespace std::chrono_literals;

// A minisign key of the benchmark's own: signatures of the prehashed kind, as the maker signs.
class Signer {
 public:
  Signer() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    if (!key_) throw std::runtime_error("Ed25519");
  }
  ~Signer() { EVP_PKEY_free(key_); }
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  std::string public_key_text() const {
    std::string raw(32, '\0');
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &length);
    const std::string line = encode_base64("Ed" + id_ + raw);
    return encode_base64("untrusted comment: clé de test\n" + line + "\n");
  }

  // The Base64 text of a signature file over `data` whose trusted comment names `file`.
  std::string signature_text(std::string_view data, std::string_view file) const {
    std::string digest(64, '\0');
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &size, EVP_blake2b512(),
               nullptr);
    return signature_for_digest(digest, file);
  }

  // The same from the BLAKE2b-512 digest of the data.
  std::string signature_for_digest(const std::string& digest, std::string_view file) const {
    const std::string signature = sign(digest);
    const std::string comment = "timestamp:1700000000\tfile:" + std::string(file);
    const std::string global = sign(signature + comment);
    return encode_base64("untrusted comment: signature\n" + encode_base64("ED" + id_ + signature) +
                         "\ntrusted comment: " + comment + "\n" + encode_base64(global) + "\n");
  }

 private:
  std::string sign(std::string_view message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string out(64, '\0');
    std::size_t length = out.size();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return out;
  }

  EVP_PKEY* key_;
  std::string id_ = "benchid1";
};

std::uint64_t pack_bytes() { return bench::short_run() ? 8ull << 20 : 1ull << 30; }

// Verification: the whole file read once per key, both digests fed from each block.
void BM_PackVerification1GiB(benchmark::State& state) {
  bench::DataFolder dir;
  const fs::path path = dir.path / "abc-v3.zip.part";
  const std::uint64_t size = pack_bytes();
  packages::Sha256 sha;
  EVP_MD_CTX* blake = EVP_MD_CTX_new();
  EVP_DigestInit_ex(blake, EVP_blake2b512(), nullptr);
  {
    std::string block(1 << 20, '\0');
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::uint64_t bits = 0x243F6A8885A308D3ull;
    for (std::uint64_t written = 0; written < size; written += block.size()) {
      for (std::size_t i = 0; i < block.size(); i += 8) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        std::memcpy(block.data() + i, &bits, 8);
      }
      std::fwrite(block.data(), 1, block.size(), out);
      sha.update(block);
      EVP_DigestUpdate(blake, block.data(), block.size());
    }
    std::fclose(out);
  }
  std::string digest(64, '\0');
  unsigned int digest_size = 0;
  EVP_DigestFinal_ex(blake, reinterpret_cast<unsigned char*>(digest.data()), &digest_size);
  EVP_MD_CTX_free(blake);
  Signer signer;
  const std::string signature = signer.signature_for_digest(digest, "abc-v3.zip");
  const std::vector<std::string> keys{signer.public_key_text()};
  const packages::PackageExpectation expected{"abc-v3.zip", size, sha.finish()};
  for (auto _ : state) {
    auto checked = packages::check_package_file(keys, signature, path, expected);
    if (!checked) state.SkipWithError("refusée");
    benchmark::DoNotOptimize(checked);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_PackVerification1GiB)->Unit(benchmark::kMillisecond)->UseRealTime();

int entry_count() { return bench::short_run() ? 600 : 60'000; }

std::string many_entries_zip() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  const std::string data(2048, 'e');
  for (int i = 0; i < entry_count(); ++i) {
    const std::string name = "dossier-" + std::to_string(i % 200) + "/fichier-" + std::to_string(i) + ".txt";
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  }
  zip_close(archive);
  zip_stat_t stat;
  zip_source_stat(buffer, &stat);
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  zip_source_open(buffer);
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

// The extraction with the installer's own progress publishing: the events it lets through.
void BM_Extract60000Entries(benchmark::State& state) {
  bench::DataFolder dir;
  const fs::path archive = dir.path / "pack.zip";
  {
    const std::string bytes = many_entries_zip();
    std::FILE* out = std::fopen(archive.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  boost::asio::thread_pool pool(1);
  game_packs::GamePackConfig config;
  config.root = dir.path;
  auto installer = game_packs::GamePackInstaller::build(config, pool.get_executor());
  if (!installer) {
    state.SkipWithError("installateur");
    return;
  }
  std::atomic<std::uint64_t> events{0};
  (*installer)->status_emitter.set([&events](const game_packs::GamePackStatus&) { ++events; });
  double seconds = 0;
  int run = 0;
  for (auto _ : state) {
    const fs::path staging = dir.path / ("abc.nouveau-" + std::to_string(run++));
    events = 0;
    const auto started = std::chrono::steady_clock::now();
    auto progress = [&installer](std::uint64_t done, std::uint64_t total) {
      (*installer)->publish_progress("abc", [done, total](game_packs::GamePackStatus& s) {
        s.done_bytes = done;
        s.total_bytes = total;
      });
    };
    auto extracted = packages::extract_zip(archive, staging, nullptr, progress);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!extracted) state.SkipWithError("extraction");
    state.PauseTiming();
    fs::remove_all(staging);
    state.ResumeTiming();
  }
  // The first progress publish goes out at once; after it, one every publish interval at most.
  state.counters["events"] = static_cast<double>(events.load());
  state.counters["events_per_s_after_first"] =
      seconds > 0 && events.load() > 0 ? static_cast<double>(events.load() - 1) / seconds : 0;
  state.counters["entries"] = entry_count();
}
BENCHMARK(BM_Extract60000Entries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Pieces of 16 KiB as fast as they are taken, paced as a download during a live is, with the
// download's own waits (slices of 20 ms): the rate reached, and how far it is from the target.
void BM_PacedDownloadRate(benchmark::State& state) {
  constexpr std::uint64_t kRate = 1'500'000;
  const std::uint64_t total = bench::short_run() ? 300'000 : 15'000'000;
  double rate = 0;
  for (auto _ : state) {
    game_packs::LivePacer pacer;
    const auto started = std::chrono::steady_clock::now();
    for (std::uint64_t done = 0; done < total; done += 16 * 1024) {
      const auto now = std::chrono::steady_clock::now();
      const auto until = now + pacer.after_piece(now, 16 * 1024, true, kRate);
      while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - std::chrono::steady_clock::now(), 20ms));
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rate = static_cast<double>(total) / seconds;
  }
  state.counters["bytes_per_s"] = rate;
  state.counters["error_percent"] = (rate - kRate) * 100.0 / kRate;
}
BENCHMARK(BM_PacedDownloadRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A "courant.json" of 16 MiB: an 8 MiB index of collaborators' games and its signature.
void BM_CourantCheck16MiB(benchmark::State& state) {
  boost::json::array games;
  const std::size_t wanted = bench::short_run() ? (256u << 10) : (8u << 20) - 4096;
  std::size_t size = 64;
  for (int i = 0;; ++i) {
    const std::string id = "jeu-" + std::to_string(i);
    boost::json::object game{
        {"game", id},
        {"auteur", "Auteur " + std::to_string(i)},
        {"version", "1.0"},
        {"carte", "cartes/" + id + ".webp"},
        {"carte_sha256", std::string(64, 'a')},
        {"catalog", {{"game", id}, {"label", "Jeu " + std::to_string(i)}, {"description", std::string(300, 'd')}}}};
    const std::size_t entry = boost::json::serialize(game).size() + 1;
    if (size + entry > wanted) break;
    size += entry;
    games.push_back(std::move(game));
  }
  const std::string index = boost::json::serialize(boost::json::object{{"format", 1}, {"version", 3}, {"jeux", games}});
  Signer signer;
  const std::string signature = signer.signature_text(index, "index.json");
  // The record pads to 16 MiB with spaces after its members, as a larger signature block would.
  std::string body = boost::json::serialize(boost::json::object{{"index", index}, {"signature", signature}});
  if (!bench::short_run()) body.resize(game_packs::kCourantMaxBytes - 8192, ' ');
  const std::string key = signer.public_key_text();
  for (auto _ : state) {
    auto checked = game_packs::check_courant(key, body);
    if (!checked) state.SkipWithError(checked.error().c_str());
    benchmark::DoNotOptimize(checked);
  }
  state.counters["courant_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_CourantCheck16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace game_packs_bench
