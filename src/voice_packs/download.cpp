#include "voice_packs/download.h"

#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/logging.h"
#include "base/slash_path.h"
#include "voice_packs/verification.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

namespace trovalen::voice_packs {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto download_log = logging::logger<"trovalen_app::tts::voice_pack">;
constexpr std::string_view kVoicesUserAgent = "TrovalenZEZA-voices";

DownloadOutcome failed(std::string text) { return DownloadOutcome{DownloadOutcome::Kind::failed, std::move(text)}; }

std::string errno_text(int error) { return files::cause_text(std::error_code(error, std::system_category())); }

// Where one response's body goes: appended to the file's ".part", with the checks that keep it
// to the manifest, the progress shown to the interface, the stop when the streamer goes live
// without permission and the pacing while live with it. Runs on the thread of the transfer.
class PartSink {
 public:
  enum class Stop { none, live, too_big, range_refused, size_announced, status, write };

  PartSink(std::shared_ptr<VoicePackState> state, const VoicePackFile& entry, fs::path part, std::uint64_t offset)
      : state_(std::move(state)), entry_(entry), part_(std::move(part)), offset_(offset) {}
  PartSink(const PartSink&) = delete;
  PartSink& operator=(const PartSink&) = delete;
  ~PartSink() { close(); }

  bool start(int status, const net::HttpHeaders& headers, std::optional<std::uint64_t> announced) {
    status_ = status;
    if (status == 200) {
      offset_ = 0;
      if (!open("wb")) return false;
    } else if (status == 206 && offset_ > 0) {
      const std::string expected = fmt::format("bytes {}-{}/{}", offset_, entry_.size - 1, entry_.size);
      if (headers.get("Content-Range") != expected) {
        stop_ = Stop::range_refused;
        return false;
      }
      if (!open("ab")) return false;
    } else {
      stop_ = Stop::status;
      return false;
    }
    file_bytes_ = offset_;
    started_ = true;
    if (announced && offset_ + *announced != entry_.size) {
      stop_ = Stop::size_announced;
      return false;
    }
    request_start_ = Clock::now();
    return true;
  }

  bool piece(std::string_view bytes) {
    if (file_bytes_ + bytes.size() > entry_.size) {
      close();
      std::error_code ignored;
      fs::remove(part_, ignored);
      stop_ = Stop::too_big;
      return false;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      write_error_ = errno_text(errno);
      stop_ = Stop::write;
      return false;
    }
    file_bytes_ += bytes.size();
    state_->publish_throttled([&](tts::VoiceDownloadStatus& status) {
      status.done_bytes = state_->finished_bytes.load() + file_bytes_;
      status.during_zeza = state_->allow_during_zeza.load();
    });
    if (!state_->config.is_zeza || !state_->config.is_zeza()) return true;
    if (!state_->allow_during_zeza.load()) {
      flush();
      close();
      stop_ = Stop::live;
      return false;
    }
    // Live, with permission: no faster than the rate limit, measured from the request's start.
    received_ += bytes.size();
    const std::uint64_t rate = std::max<std::uint64_t>(state_->config.zeza_rate_limit, 1);
    const auto due = request_start_ + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(static_cast<double>(received_) / rate));
    if (Clock::now() < due) std::this_thread::sleep_until(due);
    return true;
  }

  // Flushes what was written; false (with the reason kept) when that fails.
  bool flush() {
    if (file_ == nullptr) return true;
    if (std::fflush(file_) != 0) {
      write_error_ = errno_text(errno);
      return false;
    }
    return true;
  }
  // Closes the part; false when what was written could not all reach it.
  bool close() {
    if (file_ == nullptr) return true;
    const bool ok = std::fclose(file_) == 0;
    if (!ok) write_error_ = errno_text(errno);
    file_ = nullptr;
    return ok;
  }

  [[nodiscard]] Stop stop() const { return stop_; }
  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] int status() const { return status_; }
  [[nodiscard]] std::uint64_t file_bytes() const { return file_bytes_; }
  [[nodiscard]] const std::string& write_error() const { return write_error_; }

 private:
  bool open(const char* mode) {
    file_ = files::open_stream(part_, mode);
    if (file_ == nullptr) {
      write_error_ = errno_text(errno);
      stop_ = Stop::write;
      return false;
    }
    return true;
  }

  std::shared_ptr<VoicePackState> state_;
  VoicePackFile entry_;
  fs::path part_;
  std::uint64_t offset_ = 0;
  std::FILE* file_ = nullptr;
  std::uint64_t file_bytes_ = 0;
  std::uint64_t received_ = 0;  // bytes taken in while live
  Clock::time_point request_start_ = Clock::now();
  Stop stop_ = Stop::none;
  bool started_ = false;
  int status_ = 0;
  std::string write_error_;
};

// The body length that a response's fields announce, when they announce one exactly.
std::optional<std::uint64_t> announced_length(const net::HttpHeaders& headers) {
  if (headers.get("Transfer-Encoding")) return std::nullopt;
  const auto value = headers.get("Content-Length");
  if (!value || value->empty() || value->size() > 19 || value->find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  std::uint64_t length = 0;
  for (const char c : *value) length = length * 10 + static_cast<std::uint64_t>(c - '0');
  return length;
}

// What a request that got no usable answer says.
std::string send_failure(const net::HttpError& error) {
  if (error.kind == net::HttpErrorKind::connect) return "connexion impossible (Internet ?)";
  if (error.kind == net::HttpErrorKind::timeout) return "délai dépassé";
  return "erreur réseau";
}

bool address_allowed(const VoicePackConfig& config, const std::string& address) {
  if (config.allow_loopback) {
    const auto parsed = boost::urls::parse_uri(address);
    return parsed && parsed->scheme() == "http" && parsed->host() == "127.0.0.1";
  }
  return is_content_server_url(address, config.content_host);
}

// The outcome of a transfer that the part's sink stopped, if it stopped it.
std::optional<DownloadOutcome> stopped_outcome(PartSink& sink, const VoicePackFile& entry, const fs::path& part) {
  switch (sink.stop()) {
    case PartSink::Stop::live: return DownloadOutcome{DownloadOutcome::Kind::zeza_started, {}};
    case PartSink::Stop::too_big: return failed(fmt::format("{} : plus gros que prévu, refusé", entry.path));
    case PartSink::Stop::range_refused: {
      sink.close();
      std::error_code ignored;
      fs::remove(part, ignored);
      return failed(fmt::format("{} : reprise refusée par le serveur", entry.path));
    }
    case PartSink::Stop::size_announced:
      sink.close();
      return failed(fmt::format("{} : taille annoncée différente du manifeste", entry.path));
    case PartSink::Stop::status: return failed(fmt::format("serveur indisponible (HTTP {})", sink.status()));
    case PartSink::Stop::write: return failed(fmt::format("écriture impossible ({})", sink.write_error()));
    case PartSink::Stop::none: break;
  }
  return std::nullopt;
}

}  // namespace

VoicePackConfig new_voice_pack_config(fs::path voices_dir, std::optional<fs::path> old_voices_dir,
                                      std::shared_ptr<PackTable> pack_table, std::function<bool()> is_zeza,
                                      std::string_view content_host) {
  VoicePackConfig config;
  config.voices_dir = std::move(voices_dir);
  config.old_voices_dir = std::move(old_voices_dir);
  config.base_url = fmt::format("https://{}/voices/", content_host);
  config.content_host = std::string(content_host);
  config.pack_table = std::move(pack_table);
  config.is_zeza = std::move(is_zeza);
  return config;
}

VoicePackState::VoicePackState(VoicePackConfig config_in, std::shared_ptr<const VoiceManifest> manifest_in,
                               net::HttpClient http_in, boost::asio::any_io_executor pool_in)
    : config(std::move(config_in)),
      manifest(std::move(manifest_in)),
      http(std::move(http_in)),
      pool(std::move(pool_in)),
      wake_seen(wake_up.subscribe()) {
  status_.state = std::string(download_state::checking);
  status_.version = manifest->version;
  status_.total_bytes = manifest->total_bytes();
  status_.missing_files = manifest->files.size();
}

tts::VoiceDownloadStatus VoicePackState::snapshot() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

void VoicePackState::set_status_emitter(StatusListener listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

void VoicePackState::publish_now(const std::function<void(tts::VoiceDownloadStatus&)>& change) {
  publish(change, false);
}

void VoicePackState::publish_throttled(const std::function<void(tts::VoiceDownloadStatus&)>& change) {
  publish(change, true);
}

void VoicePackState::publish(const std::function<void(tts::VoiceDownloadStatus&)>& change, bool throttled) {
  std::optional<tts::VoiceDownloadStatus> copy;
  {
    std::lock_guard status_lock(status_mutex_);
    const std::string before = status_.state;
    change(status_);
    std::lock_guard time_lock(time_mutex_);
    const auto now = Clock::now();
    if (!throttled || before != status_.state || !last_event_ || now - *last_event_ >= config.timings.event_spacing) {
      last_event_ = now;
      copy = status_;
    }
  }
  if (!copy) return;
  StatusListener listener;
  {
    std::lock_guard lock(listener_mutex_);
    listener = listener_;
  }
  if (listener) listener(*copy);
}

std::expected<std::shared_ptr<VoicePackState>, std::string> new_voice_pack_state(
    VoicePackConfig config, std::shared_ptr<const VoiceManifest> manifest, boost::asio::any_io_executor pool) {
  net::HttpClientOptions options;
  options.user_agent = std::string(kVoicesUserAgent);
  options.connect_timeout = config.timings.connect_timeout;
  options.redirects = net::RedirectPolicy::none();
  options.loopback_test_mode = config.allow_loopback;
  if (config.pack_table) config.pack_table->packs_busy.store(true);
  auto client = net::HttpClient::create(std::move(options));
  if (!client) return std::unexpected(client.error().message);
  return std::make_shared<VoicePackState>(std::move(config), std::move(manifest), std::move(*client), std::move(pool));
}

std::expected<std::string, std::string> voice_file_address(std::string_view base_url, std::uint32_t version,
                                                           std::string_view path) {
  auto parsed = boost::urls::parse_uri(base_url);
  if (!parsed) return std::unexpected(fmt::format("URL invalide ({})", base_url));
  boost::urls::url address(*parsed);
  auto segments = address.segments();
  if (!segments.empty() && segments.back().empty()) segments.pop_back();
  segments.push_back(fmt::format("v{}", version));
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    segments.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::string(address.buffer());
}

bool is_content_server_url(std::string_view url, std::string_view host) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return false;
  return parsed->scheme() == "https" && parsed->has_authority() && parsed->encoded_host() == host &&
         !parsed->has_port() && parsed->encoded_user().empty() && !parsed->has_password();
}

boost::asio::awaitable<DownloadOutcome> download_voice_file(std::shared_ptr<VoicePackState> state, VoicePackFile entry,
                                                            async::CancellationToken token) {
  const fs::path final_path = join_slash_path(state->config.voices_dir, entry.path);
  const fs::path part = part_path(final_path);

  // The folder, then what an earlier attempt left.
  struct Start {
    std::optional<std::string> folder_error;
    std::uint64_t offset = 0;
  };
  auto prepare = [&final_path, &part, size = entry.size] {
    Start start;
    std::error_code error;
    if (final_path.has_parent_path()) files::make_folders(final_path.parent_path(), error);
    if (error) {
      start.folder_error = files::cause_text(error);
      return start;
    }
    const auto part_size = files::regular_file_size(part);
    if (part_size && *part_size > size) {
      std::error_code ignored;
      fs::remove(part, ignored);
    } else if (part_size) {
      start.offset = *part_size;
    }
    return start;
  };
  const Start start = co_await async::spawn_blocking(state->pool, std::move(prepare));
  if (start.folder_error)
    co_return failed(fmt::format("dossier des voix impossible à créer ({})", *start.folder_error));

  if (start.offset != entry.size) {
    const auto address = voice_file_address(state->config.base_url, state->manifest->version, entry.path);
    if (!address || !address_allowed(state->config, *address)) co_return failed("adresse refusée");
    auto sink = std::make_shared<PartSink>(state, entry, part, start.offset);
    net::HttpRequest request;
    request.url = *address;
    if (start.offset > 0) request.headers.set("Range", fmt::format("bytes={}-", start.offset));
    request.body_sink.on_head = [sink](int status, const net::HttpHeaders& headers) {
      return sink->start(status, headers, announced_length(headers));
    };
    request.body_sink.on_piece = [sink](std::string_view piece) { return sink->piece(piece); };
    request.idle_timeout = state->config.timings.silence;
    auto performed = state->http.async_perform(std::move(request), state->pool);
    const std::optional<net::HttpResult> result = co_await async::run_until_cancelled(token, std::move(performed));
    // Whatever happened, what arrived is flushed into the part for the next attempt.
    (void)sink->flush();
    if (!result) {
      sink->close();
      co_return DownloadOutcome{DownloadOutcome::Kind::cancelled, {}};
    }
    if (!*result) {
      const net::HttpError& error = result->error();
      if (auto outcome = stopped_outcome(*sink, entry, part)) co_return std::move(*outcome);
      sink->close();
      if (error.kind == net::HttpErrorKind::cancelled) co_return DownloadOutcome{DownloadOutcome::Kind::cancelled, {}};
      if (!sink->started()) co_return failed(send_failure(error));
      if (error.kind == net::HttpErrorKind::timeout) co_return failed("délai dépassé");
      download_log().debug("voix : {}", error.message);
      co_return failed("connexion coupée");
    }
    const net::HttpResponse& response = **result;
    // A success with an empty body gave the sink no piece to start on: it starts here.
    if (!sink->started() && response.status >= 200 && response.status < 300 &&
        !sink->start(response.status, response.headers, announced_length(response.headers))) {
      if (auto outcome = stopped_outcome(*sink, entry, part)) co_return std::move(*outcome);
    }
    if (!sink->started()) {
      if (response.status == 404) co_return failed(fmt::format("{} : introuvable sur le serveur", entry.path));
      co_return failed(fmt::format("serveur indisponible (HTTP {})", response.status));
    }
    if (!sink->close()) co_return failed(fmt::format("écriture impossible ({})", sink->write_error()));
    if (sink->file_bytes() != entry.size) co_return failed("téléchargement incomplet");
  }

  // In place only when it is what the manifest lists.
  auto check = [&part, &entry] { return file_matches_digest(part, entry.sha256); };
  if (!co_await async::spawn_blocking(state->pool, std::move(check))) {
    std::error_code ignored;
    fs::remove(part, ignored);
    co_return failed(fmt::format("{} : fichier reçu différent du manifeste, refusé", entry.path));
  }
  auto place = [&part, &final_path] {
    std::error_code error;
    fs::rename(part, final_path, error);
    return error;
  };
  if (const std::error_code error = co_await async::spawn_blocking(state->pool, std::move(place))) {
    co_return failed(fmt::format("{} : impossible de le mettre en place ({})", entry.path, files::cause_text(error)));
  }
  co_return DownloadOutcome{DownloadOutcome::Kind::done, {}};
}

}  // namespace trovalen::voice_packs
