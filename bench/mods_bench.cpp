// Mods: the mods screen's list for 30 games over 300 running processes (detection, process
// checks, versions, builds), the readiness check the game router asks before an action once the
// caches are warm, and the check of a signed mod package (its BLAKE2b-512 pass, the archive's
// checks and its unpacking; bytes per second). Run by CTest with --benchmark_min_time=0.001 as a
// quick check: the package is then small.
#include "base/base64.h"
#include "bench_folder.h"
#include "bench_mode.h"
#include "mods/mod_list.h"
#include "mods/mod_package.h"
#include "mods/mods_state.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <openssl/evp.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace mods_bench {
namespace {

namespace fs = std::filesystem;
using namespace trovalen;

constexpr std::string_view kUninstall = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";

class Registry final : public mods::RegistryReader {
 public:
  std::optional<std::string> read_string(mods::Hive hive, std::string_view path,
                                         std::string_view value) const override {
    const auto found = values.find({hive, std::string(path), std::string(value)});
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  std::map<std::tuple<mods::Hive, std::string, std::string>, std::string> values;
};

class Processes final : public mods::ProcessSource {
 public:
  std::optional<std::vector<platform::ProcessInfo>> list_processes() override { return processes; }
  std::vector<platform::ProcessInfo> processes;
};

// 30 games installed through their installers, each with its process name and a companion; 300
// processes running, one game among them.
struct Fixture {
  bench::DataFolder dir;
  boost::asio::thread_pool pool{1};
  std::shared_ptr<mods::ModsState> mods;
  mods::ProcessSnapshot snapshot;

  Fixture() {
    auto registry = std::make_shared<Registry>();
    auto processes = std::make_shared<Processes>();
    mods::ModsStateOptions options;
    for (int i = 0; i < 30; ++i) {
      catalog::GameCatalog game;
      game.game = "jeu" + std::to_string(i);
      game.label = "Jeu " + std::to_string(i);
      game.installer_app_id = "Mod" + std::to_string(i);
      game.install_check_path = "mods/marker.txt";
      game.game_process_names = {"Jeu" + std::to_string(i) + ".exe"};
      game.companion_exe = "compagnon.exe";
      const fs::path folder = dir.path / game.game;
      fs::create_directories(folder / "mods");
      std::FILE* marker = std::fopen((folder / "mods" / "marker.txt").c_str(), "wb");
      std::fclose(marker);
      registry->values[{mods::Hive::local_machine, std::string(kUninstall) + game.installer_app_id.value() + "_is1",
                        "InstallLocation"}] = folder.string();
      options.games.push_back(std::move(game));
    }
    for (std::uint32_t pid = 1; pid <= 300; ++pid) {
      const std::string name = pid == 150 ? "jeu7.exe" : "process" + std::to_string(pid);
      processes->processes.push_back({pid, name, fs::path("/usr/bin") / name, {}, {}});
    }
    snapshot = std::make_shared<const std::vector<platform::ProcessInfo>>(processes->processes);
    options.registry = registry;
    options.processes = processes;
    options.blocking = pool.get_executor();
    mods = std::make_shared<mods::ModsState>(std::move(options));
    for (int i = 0; i < 30; ++i) mods->set_installed_mod_version("jeu" + std::to_string(i), "1.0.0");
    mods->store_latest_versions({{"jeu3", "1.1.0"}});
  }
};

void BM_ListMods30Games300Processes(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) {
    auto list = mods::collect_mod_list(*fixture.mods, fixture.snapshot, nullptr);
    if (list.size() != 30) state.SkipWithError("liste incomplète");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_ListMods30Games300Processes)->Unit(benchmark::kMillisecond);

// The caches warm (a detection and a process list younger than their bounds): what an action's
// dispatch waits for.
void BM_ReadinessWarm(benchmark::State& state) {
  Fixture fixture;
  boost::asio::io_context context;
  const auto ask = [&](std::string game) {
    auto answer =
        boost::asio::co_spawn(context, fixture.mods->game_readiness(std::move(game)), boost::asio::use_future);
    context.restart();
    context.run();
    return answer.get();
  };
  (void)ask("jeu7");
  for (auto _ : state) {
    auto answer = ask("jeu7");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_ReadinessWarm)->Unit(benchmark::kMicrosecond);

// A minisign key of the benchmark's own, signing the prehashed kind as the maker does.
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
    return encode_base64("untrusted comment: clé de test\n" + encode_base64("Ed" + id_ + raw) + "\n");
  }
  std::string signature_for_file(const fs::path& path, std::string_view file) const {
    EVP_MD_CTX* blake = EVP_MD_CTX_new();
    EVP_DigestInit_ex(blake, EVP_blake2b512(), nullptr);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::string block(1 << 20, '\0');
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), in)) > 0;) {
      EVP_DigestUpdate(blake, block.data(), got);
    }
    std::fclose(in);
    std::string digest(64, '\0');
    unsigned int size = 0;
    EVP_DigestFinal_ex(blake, reinterpret_cast<unsigned char*>(digest.data()), &size);
    EVP_MD_CTX_free(blake);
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
  std::string id_ = "benchmod";
};

// A stored archive: the installer and a data file of `bytes` together, of pseudo-random bytes.
void write_package(const fs::path& path, std::uint64_t bytes) {
  std::string data(bytes, '\0');
  std::uint64_t bits = 0x243F6A8885A308D3ull;
  for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    std::memcpy(data.data() + i, &bits, 8);
  }
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  const std::string setup = "MZ" + std::string(1 << 20, 'x');
  const auto add = [&](const char* name, const std::string& content) {
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_OVERWRITE);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  };
  add("setup.exe", setup);
  add("data/mod.pak", data);
  zip_close(zip);
}

// The whole check of one package: the signature over the file, then the archive checked and
// unpacked (the package is a new link to the same file each time, the unpacked folder removed
// between the runs, outside the measure).
void BM_ModPackageCheck(benchmark::State& state) {
  bench::DataFolder dir;
  const std::uint64_t size = bench::short_run() ? (4ull << 20) : (256ull << 20);
  const fs::path master = dir.path / "master.zip";
  write_package(master, size);
  Signer signer;
  const std::string signature = signer.signature_for_file(master, "jeu-1.4.0.zip");
  const std::string key = signer.public_key_text();
  const std::uint64_t file_bytes = fs::file_size(master);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir.path / "installateur");
    fs::remove(dir.path / "paquet.zip");
    fs::create_hard_link(master, dir.path / "paquet.zip");
    state.ResumeTiming();
    auto verified =
        mods::verify_mod_package(dir.path / "paquet.zip", "jeu", key, dir.path / "installateur", signature, {});
    if (!verified) state.SkipWithError(verified.error().c_str());
    benchmark::DoNotOptimize(verified);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes));
}
BENCHMARK(BM_ModPackageCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mods_bench
