#include "tts/online_voice.h"

#include "audio/sound_duration.h"
#include "net/http_clients.h"
#include "net/url_parts.h"
#include "tts/chunks.h"

#include <fmt/format.h>

namespace trovalen::tts {
namespace {

constexpr std::string_view kOnlineLabel = "Voix Google";

bool is_mp3(std::string_view body) {
  if (body.size() >= 3 && body.substr(0, 3) == "ID3") return true;
  return body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFF && static_cast<unsigned char>(body[1]) >= 0xE0;
}

// The address passes when it is https on `host` exactly, with no port and no user name.
bool address_allowed(std::string_view url, std::string_view host) {
  const auto parts = net::parse_url(url);
  if (!parts || parts->scheme != "https" || parts->has_credentials || parts->host != host) return false;
  // No port at all, not even the default one written out.
  const std::string prefix = fmt::format("https://{}", host);
  if (!url.starts_with(prefix)) return false;
  const std::string_view after = url.substr(prefix.size());
  return after.empty() || after.front() == '/' || after.front() == '?';
}

std::string transport_text(const net::HttpError& error, std::string_view label) {
  switch (error.kind) {
    case net::HttpErrorKind::timeout: return fmt::format("{} : délai dépassé.", label);
    case net::HttpErrorKind::connect: return fmt::format("{} : connexion impossible (Internet ?).", label);
    case net::HttpErrorKind::too_large: return fmt::format("{} : réponse trop volumineuse.", label);
    default: break;
  }
  return fmt::format("{} : erreur réseau.", label);
}

}  // namespace

boost::asio::awaitable<std::expected<std::pair<int, std::string>, std::string>> fetch_limited(
    const net::HttpClient& client, std::string url, std::string host, net::HttpHeaders headers, std::string label,
    std::uint64_t max_bytes, boost::asio::any_io_executor pool) {
  if (!address_allowed(url, host)) co_return std::unexpected(fmt::format("{} : adresse refusée.", label));
  net::HttpRequest request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.max_response_bytes = max_bytes;
  auto response = co_await client.async_perform(std::move(request), std::move(pool));
  if (!response) co_return std::unexpected(transport_text(response.error(), label));
  co_return std::pair{response->status, std::move(response->body)};
}

std::expected<std::shared_ptr<OnlineEngine>, std::string> OnlineEngine::create(OnlineVoiceOptions options,
                                                                               boost::asio::any_io_executor pool) {
  net::HttpClientOptions client_options =
      net::app_client_options(kOnlineVoiceUserAgent, options.connect_timeout, options.chunk_timeout);
  client_options.http1_only = true;
  client_options.host_overrides = options.host_overrides_for_testing;
  client_options.extra_root_pem_for_testing = options.extra_root_pem_for_testing;
  auto client = net::HttpClient::create(std::move(client_options));
  if (!client) return std::unexpected(client.error().message);
  return std::shared_ptr<OnlineEngine>(new OnlineEngine(std::move(options), std::move(*client), std::move(pool)));
}

OnlineEngine::OnlineEngine(OnlineVoiceOptions options, net::HttpClient client, boost::asio::any_io_executor pool)
    : options_(std::move(options)), client_(std::move(client)), pool_(std::move(pool)) {}

std::chrono::steady_clock::time_point OnlineEngine::now() const {
  return options_.now ? options_.now() : std::chrono::steady_clock::now();
}

void OnlineEngine::mark(bool failed) {
  std::lock_guard lock(failure_mutex_);
  if (failed) {
    last_failure_ = now();
  } else {
    last_failure_.reset();
  }
}

bool OnlineEngine::available() const {
  std::lock_guard lock(failure_mutex_);
  if (!last_failure_) return true;
  const auto current = now();
  return current >= *last_failure_ && current - *last_failure_ >= options_.failure_pause;
}

std::optional<VoiceInfo> OnlineEngine::voice_info(std::string_view rest) const {
  const std::string id = "google:" + std::string(rest);
  for (VoiceInfo& voice : online_voices()) {
    if (voice.id == id) return std::move(voice);
  }
  return std::nullopt;
}

boost::asio::awaitable<VoicesResult> OnlineEngine::voices(bool) {
  const bool now_available = available();
  std::vector<VoiceInfo> voices = online_voices();
  for (VoiceInfo& voice : voices) voice.available = now_available;
  co_return voices;
}

boost::asio::awaitable<SynthResult> OnlineEngine::synthesize(std::string text, std::string rest, std::uint16_t,
                                                             std::int16_t) {
  // A request that cannot be made marks nothing: the service was not asked.
  if (!is_online_language(rest))
    co_return std::unexpected(fmt::format("{} : langue inconnue ({}).", kOnlineLabel, rest));
  const std::vector<std::string> chunks = chunk_text(text, options_.chunk_chars);
  if (chunks.empty()) co_return std::unexpected(fmt::format("{} : rien à lire.", kOnlineLabel));

  SynthAudio audio;
  audio.format = "mp3";
  std::uint64_t duration = 0;
  bool durations_known = true;
  const std::string base_url = "https://" + options_.host;
  for (const std::string& chunk : chunks) {
    const std::string url = fmt::format("{}/translate_tts?ie=UTF-8&client=tw-ob&tl={}&q={}", base_url,
                                        net::form_encode(rest), net::form_encode(chunk));
    net::HttpHeaders headers{{"Referer", base_url + "/"}};
    const std::uint64_t budget = options_.max_bytes - std::min<std::uint64_t>(options_.max_bytes, audio.bytes.size());
    auto fetched = co_await fetch_limited(client_, url, options_.host, std::move(headers), std::string(kOnlineLabel),
                                          budget, pool_);
    if (!fetched) {
      mark(true);
      co_return std::unexpected(std::move(fetched.error()));
    }
    if (fetched->first != 200) {
      mark(true);
      co_return std::unexpected(fmt::format("{} : le service a répondu HTTP {}.", kOnlineLabel, fetched->first));
    }
    if (!is_mp3(fetched->second)) {
      mark(true);
      co_return std::unexpected(fmt::format("{} : réponse inattendue (pas un mp3).", kOnlineLabel));
    }
    if (durations_known) {
      if (auto ms = audio::sound_duration_ms(fetched->second, audio::SoundFormat::mp3)) {
        duration += *ms;
      } else {
        durations_known = false;
      }
    }
    audio.bytes += fetched->second;
  }
  if (durations_known) audio.duration_ms = duration;
  mark(false);
  co_return audio;
}

}  // namespace trovalen::tts
