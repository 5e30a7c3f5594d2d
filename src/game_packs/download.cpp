#include "game_packs/download.h"

#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/logging.h"
#include "game_packs/addresses.h"
#include "net/token_cancel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <system_error>
#include <thread>

namespace trovalen::game_packs {

namespace fs = std::filesystem;

namespace {

constexpr auto download_log = logging::logger<"trovalen_app::mods::game_pack">;

std::string errno_text(int code) { return files::cause_text(std::error_code(code, std::generic_category())); }

// How one attempt ended.
enum class Ending { complete, early, paused, cancelled, failed };

struct Outcome {
  Ending ending = Ending::failed;
  std::string message;
};

// What one attempt's transfer shares with its body sink, on the blocking thread.
struct Attempt {
  GamePackInstaller& installer;
  const std::string& game;
  const fs::path& part;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  net::CancelFlag& cancel;
  std::FILE* file = nullptr;
  bool head_seen = false;
  std::optional<Outcome> stop;  // why the sink stopped the transfer
  LivePacer pacer;

  ~Attempt() { close(); }

  // Closes the file (flushing it); false when the flush failed.
  bool close() {
    if (file == nullptr) return true;
    const bool ok = std::fclose(file) == 0;
    file = nullptr;
    return ok;
  }

  bool fail(std::string message) {
    stop = Outcome{Ending::failed, std::move(message)};
    return false;
  }

  void remove_part() {
    close();
    std::error_code ignored;
    fs::remove(part, ignored);
  }

  bool on_head(int status, const net::HttpHeaders& headers) {
    head_seen = true;
    const char* mode = nullptr;
    if (status == 200) {
      offset = 0;
      mode = "wb";
    } else if (status == 206 && offset > 0) {
      const std::string expected = fmt::format("bytes {}-{}/{}", offset, size - 1, size);
      if (headers.get("Content-Range").value_or(std::string()) != expected) {
        remove_part();
        return fail("reprise refusée par le serveur");
      }
      mode = "ab";
    } else {
      return fail(fmt::format("serveur indisponible (HTTP {})", status));
    }
    file = files::open_stream(part, mode);
    if (file == nullptr) return fail(fmt::format("écriture impossible ({})", errno_text(errno)));
    if (const auto length = headers.get("Content-Length");
        length && !headers.get("Transfer-Encoding") && !length->empty() &&
        std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; })) {
      std::uint64_t announced = 0;
      for (char c : *length) announced = announced * 10 + static_cast<std::uint64_t>(c - '0');
      if (length->size() > 19 || announced + offset != size) {
        return fail("taille annoncée différente de la version en ligne");
      }
    }
    return true;
  }

  // Sleeps until `until` unless the install is cancelled meanwhile: false then.
  bool sleep_until(std::chrono::steady_clock::time_point until) {
    while (std::chrono::steady_clock::now() < until) {
      if (cancel.is_cancelled()) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          until - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
    }
    return !cancel.is_cancelled();
  }

  bool on_piece(std::string_view piece) {
    if (offset + piece.size() > size) {
      remove_part();
      return fail("fichier plus gros que prévu, refusé");
    }
    if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) {
      const int code = errno != 0 ? errno : EIO;
      return fail(fmt::format("écriture impossible ({})", errno_text(code)));
    }
    offset += piece.size();
    installer.publish_progress(game, [this](GamePackStatus& s) { s.done_bytes = offset; });
    const bool live = installer.live_in_progress();
    if (live && !installer.allow_flag()) {
      stop = Outcome{Ending::paused, {}};
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto wait = pacer.after_piece(now, piece.size(), live, installer.config().pacing_bytes_per_second);
    if (wait.count() > 0 && !sleep_until(now + wait)) {
      stop = Outcome{Ending::cancelled, {}};
      return false;
    }
    return true;
  }
};

std::uint64_t part_size(const fs::path& part, std::uint64_t size) {
  std::error_code ec;
  const auto bytes = fs::file_size(part, ec);
  if (ec) return 0;
  if (bytes > size) {
    fs::remove(part, ec);
    return 0;
  }
  return bytes;
}

// One attempt, blocking: the request and its body to the ".part" file.
Outcome run_attempt(GamePackInstaller& installer, const std::string& game, const fs::path& part, const std::string& url,
                    std::uint64_t size, std::uint64_t offset, net::CancelFlag& cancel) {
  Attempt attempt{installer, game, part, size, offset, cancel};
  net::HttpRequest request;
  request.url = url;
  if (offset > 0) request.headers.set("Range", fmt::format("bytes={}-", offset));
  request.check_address = public_peer_check(installer.config().loopback_peers_for_testing);
  request.idle_timeout = installer.config().timings.chunk_wait;
  request.body_sink.on_head = [&attempt](int status, const net::HttpHeaders& headers) {
    return attempt.on_head(status, headers);
  };
  request.body_sink.on_piece = [&attempt](std::string_view piece) { return attempt.on_piece(piece); };
  auto reply = installer.client().perform(request, &cancel);
  if (!reply) {
    const net::HttpError& error = reply.error();
    attempt.close();
    if (error.kind == net::HttpErrorKind::stopped && attempt.stop) return *attempt.stop;
    if (error.kind == net::HttpErrorKind::cancelled || cancel.is_cancelled()) return {Ending::cancelled, {}};
    if (error.kind == net::HttpErrorKind::timeout) return {Ending::failed, "délai dépassé"};
    if (error.address_refused || error.kind == net::HttpErrorKind::redirect_refused ||
        error.kind == net::HttpErrorKind::scheme_refused) {
      return {Ending::failed, "adresse refusée"};
    }
    if (error.kind == net::HttpErrorKind::connect) return {Ending::failed, std::string(kConnectionFailedText)};
    if (attempt.head_seen || error.partial_body) return {Ending::failed, "connexion coupée"};
    return {Ending::failed, "erreur réseau"};
  }
  if (reply->status == 404) return {Ending::failed, "fichier du jeu introuvable sur le serveur"};
  if (reply->status < 200 || reply->status >= 300) {
    return {Ending::failed, fmt::format("serveur indisponible (HTTP {})", reply->status)};
  }
  // A success without a body: its head was never handed to the sink.
  if (!attempt.head_seen && !attempt.on_head(reply->status, reply->headers)) return *attempt.stop;
  if (!attempt.close()) return {Ending::failed, fmt::format("écriture impossible ({})", errno_text(EIO))};
  return {attempt.offset == size ? Ending::complete : Ending::early, {}};
}

}  // namespace

std::chrono::steady_clock::duration LivePacer::after_piece(std::chrono::steady_clock::time_point now,
                                                           std::uint64_t bytes, bool live,
                                                           std::uint64_t bytes_per_second) {
  if (!live) {
    live_started_.reset();
    live_bytes_ = 0;
    return {};
  }
  if (!live_started_) live_started_ = now;
  live_bytes_ += bytes;
  const double rate = static_cast<double>(std::max<std::uint64_t>(bytes_per_second, 1));
  const auto target = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(live_bytes_) / rate));
  const auto elapsed = now - *live_started_;
  return target > elapsed ? target - elapsed : std::chrono::steady_clock::duration{};
}

std::optional<std::string> archive_address(const GamePackConfig& config, std::string_view game,
                                           const PackManifest& manifest) {
  if (manifest.download_url) {
    if (!is_public_https_url(*manifest.download_url)) return std::nullopt;
    return *manifest.download_url;
  }
  std::vector<std::string> segments{std::string(game), fmt::format("v{}", manifest.version)};
  std::string_view file = manifest.file;
  for (;;) {
    const auto slash = file.find('/');
    segments.emplace_back(file.substr(0, slash));
    if (slash == std::string_view::npos) break;
    file.remove_prefix(slash + 1);
  }
  std::string url = file_url(config.base_url, segments);
  if (!is_game_pack_address(config.base_url, url)) return std::nullopt;
  return url;
}

boost::asio::awaitable<std::expected<void, std::string>> download_game_pack(
    std::shared_ptr<GamePackInstaller> installer, std::string game, fs::path part, PackManifest manifest,
    async::CancellationToken install) {
  const auto cancelled = [] { return std::unexpected(std::string(kCancelledText)); };
  int failures = 0;
  for (;;) {
    if (install.is_cancelled()) co_return cancelled();
    if (installer->live_in_progress() && !installer->allow_flag()) {
      if (auto waited = co_await installer->zeza_wait(game, install); !waited)
        co_return std::unexpected(waited.error());
      continue;
    }
    installer->publish_progress(game, [&](GamePackStatus& s) {
      s.phase = GamePackPhase::downloading;
      s.total_bytes = manifest.size;
    });
    const std::uint64_t offset = part_size(part, manifest.size);
    if (offset == manifest.size) co_return std::expected<void, std::string>{};

    Outcome outcome;
    if (const auto url = archive_address(installer->config(), game, manifest)) {
      const net::TokenCancel cancel(install);
      auto work = [installer, &game, &part, url = *url, size = manifest.size, offset, flag = cancel.flag()] {
        return run_attempt(*installer, game, part, url, size, offset, *flag);
      };
      outcome = co_await async::spawn_blocking(installer->blocking_pool(), std::move(work));
    } else {
      outcome = {Ending::failed, "adresse refusée"};
    }

    switch (outcome.ending) {
      case Ending::complete: co_return std::expected<void, std::string>{};
      case Ending::cancelled: co_return cancelled();
      case Ending::paused: continue;
      case Ending::early:
        if (++failures >= 3) co_return std::unexpected(std::string("téléchargement incomplet"));
        continue;
      case Ending::failed:
        if (++failures > 2) co_return std::unexpected(std::move(outcome.message));
        download_log().info("jeux : {} : {} (nouvel essai)", game, outcome.message);
        if (!co_await async::sleep_for(install, failures * installer->config().timings.retry_step)) {
          co_return cancelled();
        }
        continue;
    }
  }
}

}  // namespace trovalen::game_packs
