#include "updater/updater.h"

#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/logging.h"
#include "base/minisign.h"
#include "base/version.h"
#include "net/http_clients.h"
#include "net/network_failure.h"
#include "platform/folders.h"
#include "updater/build_settings.h"
#include "updater/internal/manifest.h"

#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <fmt/std.h>
#include <openssl/evp.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

namespace trovalen::updater {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

spdlog::logger& log() {
  auto& logger = logging::logger<"trovalen_app::updater">();
  return logger;
}

// The key is kept as a mask and the key xor-ed with it, both computed while compiling, so the
// text appears whole only once it is put together at run time.
template <std::size_t N>
struct MaskedKey {
  std::array<std::uint8_t, N> mask{};
  std::array<std::uint8_t, N> masked{};
};

consteval auto mask_key() {
  constexpr std::size_t kLength = build_settings::kPublicKeyText.size();
  MaskedKey<kLength> out;
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < kLength; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    out.mask[i] = static_cast<std::uint8_t>(state >> 24);
    out.masked[i] =
        static_cast<std::uint8_t>(static_cast<std::uint8_t>(build_settings::kPublicKeyText[i]) ^ out.mask[i]);
  }
  return out;
}

constexpr auto kMaskedKey = mask_key();

UpdateError make_error(UpdateErrorKind kind, std::string message) { return UpdateError{kind, std::move(message)}; }

// The update key in either form: Base64 of a public-key file (the usual one), or the key line.
std::expected<minisign::PublicKey, UpdateError> read_key(const std::string& text) {
  if (text.empty()) {
    return std::unexpected(make_error(UpdateErrorKind::kNotConfigured,
                                      "Mises à jour indisponibles : cette version a été compilée sans clé de "
                                      "signature des mises à jour."));
  }
  if (auto key = minisign::decode_public_key_text(text)) {
    return *key;
  }
  if (auto key = minisign::parse_public_key(text)) {
    return *key;
  }
  return std::unexpected(make_error(UpdateErrorKind::kNotConfigured,
                                    "Mises à jour indisponibles : la clé de signature des mises à jour de cette "
                                    "version est illisible."));
}

std::expected<net::HttpClient, UpdateError> make_client(const UpdaterConfig& config, std::uint64_t cap,
                                                        std::chrono::milliseconds total_timeout) {
  auto options = config.client_options;
  options.max_response_bytes = cap;
  options.total_timeout = total_timeout;
  auto client = net::HttpClient::create(std::move(options));
  if (!client) {
    return std::unexpected(make_error(UpdateErrorKind::kNetwork, client.error().message));
  }
  return std::move(*client);
}

// The page shows the text: the cause in the streamer's words, the transfer's own (English, naming
// the host) in the log.
UpdateError http_failure(std::string_view what, const net::HttpError& error) {
  const auto kind = error.kind == net::HttpErrorKind::timeout ? UpdateErrorKind::kTimeout : UpdateErrorKind::kNetwork;
  log().info("{} ({})", what, error.message);
  return make_error(kind, fmt::format("{} : {}", what, net::request_failure_text(error)));
}

bool success(int status) { return status >= 200 && status < 300; }

// The last segment of the endpoint's path: the name the manifest's signature must carry.
std::string manifest_file_name(const std::string& endpoint) {
  const auto name = package_file_name(endpoint);
  return name.value_or("latest.json");
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

struct Sha256 {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;

  void update(const std::uint8_t* data, std::size_t size) { ok = ok && EVP_DigestUpdate(ctx.get(), data, size) == 1; }
  std::optional<std::array<std::uint8_t, 32>> finish() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size()) {
      return std::nullopt;
    }
    return digest;
  }
};

// Reads the downloaded file once: exact size, SHA-256, then the signature over its BLAKE2b-512
// digest, the global signature, and the file name its trusted comment must carry.
UpdateResult<void> verify_package(const std::filesystem::path& file, const PackageEntry& entry,
                                  const minisign::PublicKey& key) {
  auto refused = [](std::string message) {
    return std::unexpected(make_error(UpdateErrorKind::kVerification, std::move(message)));
  };
  auto signature = minisign::decode_signature_text(entry.signature);
  if (!signature) {
    return refused(fmt::format("paquet de mise à jour refusé : {}", signature.error().message));
  }
  auto stream = minisign::StreamVerifier::create(key, *signature);
  if (!stream) {
    return refused(fmt::format("paquet de mise à jour refusé : {}", stream.error().message));
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!input) {
    return refused(fmt::format("téléchargement illisible ({})", files::cause_text(last_error())));
  }
  Sha256 sha256;
  std::vector<std::uint8_t> buffer(minisign::kFileReadBytes);
  std::uint64_t count = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), input.get());
    stream->update(std::span(buffer.data(), got));
    sha256.update(buffer.data(), got);
    count += got;
    if (got < buffer.size()) {
      if (std::ferror(input.get()) != 0) {
        return refused("téléchargement illisible (erreur de lecture)");
      }
      break;
    }
  }
  if (count != entry.size) {
    return refused(fmt::format("téléchargement incomplet ({} octets sur {})", count, entry.size));
  }
  if (sha256.finish() != entry.sha256) {
    return refused("fichier reçu différent de la version en ligne (sha256) : refusé");
  }
  if (auto verified = stream->finish(); !verified) {
    return refused(fmt::format("paquet de mise à jour refusé : {}", verified.error().message));
  }
  if (auto named = minisign::check_signed_file(*signature, entry.file_name); !named) {
    return refused(fmt::format("paquet de mise à jour refusé : {}", named.error().message));
  }
  return {};
}

std::filesystem::path incoming_dir(const std::filesystem::path& staging_dir) { return staging_dir / "incoming"; }

// Empties the folder that receives downloads (leftovers of an interrupted run included).
UpdateResult<void> prepare_incoming(const std::filesystem::path& staging_dir) {
  std::error_code error;
  std::filesystem::remove_all(incoming_dir(staging_dir), error);
  if (!error) {
    files::make_folders(incoming_dir(staging_dir), error);
  }
  if (error) {
    return std::unexpected(make_error(
        UpdateErrorKind::kFile, fmt::format("dossier des mises à jour impossible : {}", files::cause_text(error))));
  }
  return {};
}

// Moves the verified package into the staging folder; earlier packages there go, so nothing
// piles up.
UpdateResult<std::filesystem::path> stage_package(const std::filesystem::path& downloaded,
                                                  const std::filesystem::path& staging_dir,
                                                  const std::string& file_name) {
  const auto target = staging_dir / file_name;
  std::error_code error;
  std::filesystem::rename(downloaded, target, error);
  if (error) {
    return std::unexpected(
        make_error(UpdateErrorKind::kFile,
                   fmt::format("paquet de mise à jour impossible à ranger : {}", files::cause_text(error))));
  }
  for (const auto& item : std::filesystem::directory_iterator(staging_dir, error)) {
    std::error_code ignored;
    if (item.path() != target && item.is_regular_file(ignored)) {
      std::filesystem::remove(item.path(), ignored);
    }
  }
  std::error_code ignored;
  std::filesystem::remove(incoming_dir(staging_dir), ignored);
  return target;
}

// Hands each progress report to the caller's callback; a throwing callback loses its report and
// nothing else.
struct ProgressRelay {
  ProgressFn progress;
  bool started = false;

  void emit(const DownloadEvent& event) {
    if (!progress) {
      return;
    }
    try {
      progress(event);
    } catch (...) {
    }
  }
};

}  // namespace

std::string updater_public_key() {
  std::string key(kMaskedKey.mask.size(), '\0');
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<char>(kMaskedKey.masked[i] ^ kMaskedKey.mask[i]);
  }
  return key;
}

UpdaterConfig default_updater_config() {
  UpdaterConfig config;
  config.endpoint = std::string(build_settings::kEndpoint);
  config.public_key_text = updater_public_key();
  config.current_version = kAppVersion;
  config.platform = std::string(build_settings::kPlatform);
  if (const auto local = platform::app_local_data_dir()) {
    config.staging_dir = *local / "updates";
  }
  config.client_options = net::app_client_options(net::kMakerUserAgent, 15s, 0ms, net::RedirectPolicy::follow(5));
  return config;
}

struct Updater::Impl {
  UpdaterConfig config;
  asio::any_io_executor pool;
  std::mutex mutex;
  std::optional<UpdateManifest> offered;  // guarded by mutex
  std::atomic<bool> downloading{false};
};

Updater::Updater(UpdaterConfig config, asio::any_io_executor blocking_pool) : impl_(std::make_shared<Impl>()) {
  impl_->config = std::move(config);
  impl_->pool = std::move(blocking_pool);
}

namespace {

using Impl = Updater::Impl;

asio::awaitable<UpdateResult<std::optional<AvailableUpdate>>> run_check(std::shared_ptr<Impl> impl,
                                                                        std::chrono::milliseconds timeout) {
  const UpdaterConfig& config = impl->config;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto remaining = [&] {
    return std::max(1ms,
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  };
  auto fail = [](UpdateError error) -> UpdateResult<std::optional<AvailableUpdate>> {
    return std::unexpected(std::move(error));
  };

  const auto key = read_key(config.public_key_text);
  if (!key) {
    co_return fail(key.error());
  }
  if (config.endpoint.empty()) {
    co_return fail(make_error(UpdateErrorKind::kNotConfigured,
                              "Mises à jour indisponibles : aucune adresse de mise à jour dans cette version."));
  }
  const auto current = parse_version(config.current_version);
  if (!current) {
    co_return fail(make_error(UpdateErrorKind::kNotConfigured,
                              fmt::format("version de l'application illisible : {}", config.current_version)));
  }

  // The manifest, then its detached signature, within the one time-out.
  constexpr std::string_view kFailed = "vérification des mises à jour impossible";
  auto manifest_client = make_client(config, kMaxManifestBytes, remaining());
  if (!manifest_client) {
    co_return fail(manifest_client.error());
  }
  net::HttpRequest request;
  request.url = config.endpoint;
  auto manifest = co_await manifest_client->async_perform(request, impl->pool);
  if (!manifest) {
    co_return fail(http_failure(kFailed, manifest.error()));
  }
  if (!success(manifest->status)) {
    co_return fail(
        make_error(UpdateErrorKind::kNetwork, fmt::format("{} : réponse {} du serveur", kFailed, manifest->status)));
  }
  auto signature_client = make_client(config, kMaxManifestSignatureBytes, remaining());
  if (!signature_client) {
    co_return fail(signature_client.error());
  }
  request.url = config.endpoint + ".minisig";
  auto signature_file = co_await signature_client->async_perform(request, impl->pool);
  if (!signature_file) {
    co_return fail(http_failure(kFailed, signature_file.error()));
  }
  if (!success(signature_file->status)) {
    co_return fail(make_error(
        UpdateErrorKind::kSignature,
        fmt::format("manifeste des mises à jour refusé : signature introuvable (réponse {})", signature_file->status)));
  }

  // Nothing of the manifest is read before its signature holds.
  auto refused = [](const minisign::Error& error) {
    return make_error(UpdateErrorKind::kSignature,
                      fmt::format("manifeste des mises à jour refusé : {}", error.message));
  };
  const auto signature = minisign::parse_signature(signature_file->body);
  if (!signature) {
    co_return fail(refused(signature.error()));
  }
  if (auto verified = minisign::verify(*key, *signature, manifest->body, minisign::LegacyPolicy::kRefuse); !verified) {
    co_return fail(refused(verified.error()));
  }
  if (auto named = minisign::check_signed_file(*signature, manifest_file_name(config.endpoint)); !named) {
    co_return fail(refused(named.error()));
  }
  auto parsed = parse_manifest(manifest->body, config.platform);
  if (!parsed) {
    co_return fail(make_error(UpdateErrorKind::kBadManifest, std::move(parsed.error())));
  }

  std::optional<AvailableUpdate> answer;
  {
    std::lock_guard lock(impl->mutex);
    if (parsed->parsed_version > *current) {
      answer = AvailableUpdate{parsed->version, parsed->notes};
      impl->offered = std::move(*parsed);
    } else {
      impl->offered.reset();
    }
  }
  co_return answer;
}

asio::awaitable<UpdateResult<void>> run_download(std::shared_ptr<Impl> impl, ProgressFn progress) {
  const UpdaterConfig& config = impl->config;
  auto fail = [](UpdateError error) -> UpdateResult<void> { return std::unexpected(std::move(error)); };

  if (impl->downloading.exchange(true)) {
    co_return fail(make_error(UpdateErrorKind::kBusy, "Une mise à jour est déjà en cours de téléchargement."));
  }
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag.store(false); }
  } release{impl->downloading};

  std::optional<UpdateManifest> offered;
  {
    std::lock_guard lock(impl->mutex);
    offered = impl->offered;
  }
  if (!offered) {
    co_return fail(
        make_error(UpdateErrorKind::kNoUpdate, "Aucune mise à jour à installer : vérifie d'abord les mises à jour."));
  }
  if (!offered->package) {
    co_return fail(make_error(
        UpdateErrorKind::kNoPackage,
        fmt::format("La version {} n'a pas de paquet pour cette plateforme ({}).", offered->version, config.platform)));
  }
  const PackageEntry package = *offered->package;
  const auto key = read_key(config.public_key_text);
  if (!key) {
    co_return fail(key.error());
  }
  if (config.staging_dir.empty()) {
    co_return fail(make_error(UpdateErrorKind::kFile, "dossier des mises à jour introuvable"));
  }
  const auto staging_dir = config.staging_dir;
  if (auto prepared = co_await async::spawn_blocking(impl->pool, [&] { return prepare_incoming(staging_dir); });
      !prepared) {
    co_return fail(prepared.error());
  }

  auto client = make_client(config, package.size, config.download_timeout);
  if (!client) {
    co_return fail(client.error());
  }
  auto relay = std::make_shared<ProgressRelay>();
  relay->progress = std::move(progress);
  net::HttpRequest request;
  request.url = package.url;
  request.on_body_piece = [relay](std::uint64_t piece, std::optional<std::uint64_t> announced) {
    if (!relay->started) {
      relay->started = true;
      relay->emit(DownloadStarted{announced});
    }
    relay->emit(DownloadChunk{piece});
  };
  const auto downloaded = incoming_dir(staging_dir) / package.file_name;
  auto response = co_await client->async_perform_to_file(request, downloaded, impl->pool);
  if (!response) {
    if (response.error().kind == net::HttpErrorKind::too_large) {
      co_return fail(make_error(UpdateErrorKind::kVerification,
                                fmt::format("téléchargement refusé : plus de {} octets reçus", package.size)));
    }
    co_return fail(http_failure("téléchargement de la mise à jour impossible", response.error()));
  }
  if (!success(response->status)) {
    co_return fail(make_error(
        UpdateErrorKind::kNetwork,
        fmt::format("téléchargement de la mise à jour impossible : réponse {} du serveur", response->status)));
  }
  if (!relay->started) {
    relay->started = true;
    relay->emit(DownloadStarted{std::nullopt});
  }
  relay->emit(DownloadFinished{});

  auto installed = co_await async::spawn_blocking(impl->pool, [&]() -> UpdateResult<std::filesystem::path> {
    if (auto verified = verify_package(downloaded, package, *key); !verified) {
      std::error_code ignored;
      std::filesystem::remove(downloaded, ignored);
      return std::unexpected(verified.error());
    }
    return stage_package(downloaded, staging_dir, package.file_name);
  });
  if (!installed) {
    co_return fail(installed.error());
  }
  // The program here is built from source and not swapped while it runs: the verified package
  // waits for the user, and the caller learns that nothing was installed.
  co_return fail(make_error(UpdateErrorKind::kInstallUnsupported,
                            fmt::format("Mise à jour {} téléchargée et vérifiée, enregistrée dans « {} ». Sous Linux, "
                                        "Trovalen ZEZA ne se remplace pas lui-même : installe cette version à partir "
                                        "de ce paquet.",
                                        offered->version, installed->string())));
}

asio::awaitable<UpdateResult<std::optional<AvailableUpdate>>> logged_check(std::shared_ptr<Impl> impl,
                                                                           std::chrono::milliseconds timeout) {
  auto result = co_await run_check(std::move(impl), timeout);
  if (!result) {
    log().warn("vérification des mises à jour : {}", result.error().message);
  } else if (*result) {
    log().info("mise à jour disponible : version {}", (*result)->version);
  } else {
    log().info("vérification des mises à jour : à jour");
  }
  co_return result;
}

asio::awaitable<UpdateResult<void>> logged_download(std::shared_ptr<Impl> impl, ProgressFn progress) {
  auto result = co_await run_download(std::move(impl), std::move(progress));
  if (!result) {
    if (result.error().kind == UpdateErrorKind::kInstallUnsupported) {
      log().info("{}", result.error().message);
    } else {
      log().warn("installation de la mise à jour : {}", result.error().message);
    }
  }
  co_return result;
}

}  // namespace

// Not coroutines themselves: the tasks own the updater's state, not this handle.
asio::awaitable<UpdateResult<std::optional<AvailableUpdate>>> Updater::check(std::chrono::milliseconds timeout) const {
  return logged_check(impl_, timeout);
}

asio::awaitable<UpdateResult<void>> Updater::download_and_install(ProgressFn progress) const {
  return logged_download(impl_, std::move(progress));
}

}  // namespace trovalen::updater
