// The online voice: one voice per language of the online translation service's speech endpoint.
// A text is cut into chunks of at most 200 characters, each fetched as an MP3 file with one HTTPS
// GET to the engine's own host, one after the other, within a byte budget for the whole text;
// the files are joined into one sound. Every request has a time limit (to connect, and for the
// whole request), so a stalled service cannot hold a synthesis for ever.
#pragma once

#include "net/http_client.h"
#include "tts/engine.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::tts {

inline constexpr std::string_view kOnlineVoiceHost = "translate.google.com";
inline constexpr std::string_view kOnlineVoiceUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 "
    "Safari/537.36 Edg/130.0.0.0";

struct OnlineVoiceOptions {
  std::string host{kOnlineVoiceHost};
  std::chrono::milliseconds connect_timeout{10'000};  // to reach the service
  std::chrono::milliseconds chunk_timeout{15'000};    // for one chunk's whole request
  std::uint64_t max_bytes = 2 * 1024 * 1024;          // every chunk's answer of one text together
  std::size_t chunk_chars = 200;
  std::chrono::seconds failure_pause{120};                     // how long a failure marks the engine unavailable
  std::function<std::chrono::steady_clock::time_point()> now;  // none: the steady clock
  // Test hooks, never set by the shipped program: where the host's connections go, and the trust
  // anchor of a test certificate.
  std::vector<net::HostOverride> host_overrides_for_testing;
  std::string extra_root_pem_for_testing;
};

class OnlineEngine final : public SpeechEngine {
 public:
  // The engine with its own HTTPS client; the client builder's error when it cannot be built.
  [[nodiscard]] static std::expected<std::shared_ptr<OnlineEngine>, std::string> create(
      OnlineVoiceOptions options, boost::asio::any_io_executor pool);

  [[nodiscard]] EngineKind kind() const override { return EngineKind::google; }
  // rate and pitch are not used. A failure of the service or of the network marks the engine
  // unavailable for `failure_pause`; a success clears the mark; an unknown language or a text
  // with nothing to read leave it as it is.
  boost::asio::awaitable<SynthResult> synthesize(std::string text, std::string rest, std::uint16_t rate,
                                                 std::int16_t pitch) override;
  boost::asio::awaitable<VoicesResult> voices(bool refresh) override;
  [[nodiscard]] std::optional<VoiceInfo> voice_info(std::string_view rest) const override;
  [[nodiscard]] bool available() const override;

 private:
  OnlineEngine(OnlineVoiceOptions options, net::HttpClient client, boost::asio::any_io_executor pool);
  [[nodiscard]] std::chrono::steady_clock::time_point now() const;
  void mark(bool failed);

  OnlineVoiceOptions options_;
  net::HttpClient client_;
  boost::asio::any_io_executor pool_;
  mutable std::mutex failure_mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_failure_;
};

// One bounded GET: the address must be https on `host` exactly, with no port and no user name
// ("{label} : adresse refusée."); the status and the body, whatever the status, or a French text
// built with the label: "délai dépassé", "connexion impossible (Internet ?)", "erreur réseau",
// "réponse trop volumineuse" (an announced or read body over `max_bytes`).
boost::asio::awaitable<std::expected<std::pair<int, std::string>, std::string>> fetch_limited(
    const net::HttpClient& client, std::string url, std::string host, net::HttpHeaders headers, std::string label,
    std::uint64_t max_bytes, boost::asio::any_io_executor pool);

}  // namespace trovalen::tts
