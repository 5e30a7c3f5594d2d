// Bringing the voice files from the maker's content server: the shared voice-pack state (its
// settings, its HTTP client, the download status the speech page follows and the signals the
// commands and the background task share), and the download of one manifest file into its
// ".part" file, resumed where an earlier attempt stopped, refused when it differs from the
// manifest, renamed into place once its digest matches.
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"
#include "net/http_client.h"
#include "tts/voice_packs.h"
#include "voice_packs/manifest.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace trovalen::voice_packs {

// Every wait of the voice downloads, with the shipped values; tests shorten them.
struct VoicePackTimings {
  std::chrono::milliseconds retry_after_failure{600'000};  // before a new run after a failed one
  std::chrono::milliseconds zeza_gate_pause{5'000};        // between looks at the live
  std::chrono::milliseconds connect_timeout{20'000};
  std::chrono::milliseconds silence{45'000};     // the longest wait for the response, then for each piece
  std::chrono::milliseconds retry_step{1'500};   // the pause after the n-th failure of a file is n steps
  std::chrono::milliseconds event_spacing{250};  // status events of one phase at most this often
};

struct VoicePackConfig {
  std::filesystem::path voices_dir;
  std::optional<std::filesystem::path> old_voices_dir;  // the old installation folder, when there is one
  std::string base_url;                                 // "https://<content host>/voices/"
  std::string content_host;
  std::shared_ptr<PackTable> pack_table;
  std::function<bool()> is_zeza;              // whether the streamer is live (connecting, connected, reconnecting)
  std::uint64_t zeza_rate_limit = 1'500'000;  // bytes per second while live and allowed
  // Only plain http to 127.0.0.1 (tests); the shipped program never sets it.
  bool allow_loopback = false;
  VoicePackTimings timings;
};

// The settings of the shipped program for a content server host.
[[nodiscard]] VoicePackConfig new_voice_pack_config(std::filesystem::path voices_dir,
                                                    std::optional<std::filesystem::path> old_voices_dir,
                                                    std::shared_ptr<PackTable> pack_table,
                                                    std::function<bool()> is_zeza, std::string_view content_host);

// The status names of the download, as the speech page reads them.
namespace download_state {
inline constexpr std::string_view checking = "checking";
inline constexpr std::string_view ready = "ready";
inline constexpr std::string_view downloading = "downloading";
inline constexpr std::string_view waiting_zeza = "waiting_zeza";
inline constexpr std::string_view error = "error";
}  // namespace download_state

using StatusListener = std::function<void(const tts::VoiceDownloadStatus&)>;

// One per process: shared by the start-up, the speech commands and the voice-pack task.
class VoicePackState {
 public:
  VoicePackState(VoicePackConfig config, std::shared_ptr<const VoiceManifest> manifest, net::HttpClient http,
                 boost::asio::any_io_executor pool);
  VoicePackState(const VoicePackState&) = delete;
  VoicePackState& operator=(const VoicePackState&) = delete;

  const VoicePackConfig config;
  const std::shared_ptr<const VoiceManifest> manifest;
  const net::HttpClient http;
  const boost::asio::any_io_executor pool;  // the pool for blocking work

  // Bytes of the files already in place in the current run.
  std::atomic<std::uint64_t> finished_bytes{0};
  // Downloads may go on while the streamer is live (set by the interface, cleared when a run ends
  // well).
  std::atomic<bool> allow_during_zeza{false};
  std::atomic<bool> task_started{false};
  // Raised by the interface's start; wakes the task that waits, or the next wait when none does.
  async::ChangeSignal wake_up;
  async::ChangeSignal::Subscriber wake_seen;

  // A copy of the status, taken under its lock.
  [[nodiscard]] tts::VoiceDownloadStatus snapshot() const;
  // The listener of every published status (the `tts_voice_download` event).
  void set_status_emitter(StatusListener listener);

  // Changes the status under its lock and sends it at once.
  void publish_now(const std::function<void(tts::VoiceDownloadStatus&)>& change);
  // The same, but sent only when the state changed, no event was sent yet, or the event spacing
  // has passed since the last one.
  void publish_throttled(const std::function<void(tts::VoiceDownloadStatus&)>& change);

 private:
  void publish(const std::function<void(tts::VoiceDownloadStatus&)>& change, bool throttled);

  mutable std::mutex status_mutex_;
  tts::VoiceDownloadStatus status_;
  std::mutex time_mutex_;  // taken only inside the status lock
  std::optional<std::chrono::steady_clock::time_point> last_event_;
  std::mutex listener_mutex_;  // taken alone, only to copy the listener
  StatusListener listener_;
};

// The state with its HTTP client (no redirect followed, the connection limit, the voices' own
// user agent), or the client's error. Sets the pack table's `packs_busy`.
[[nodiscard]] std::expected<std::shared_ptr<VoicePackState>, std::string> new_voice_pack_state(
    VoicePackConfig config, std::shared_ptr<const VoiceManifest> manifest, boost::asio::any_io_executor pool);

// How one file's download ended.
struct DownloadOutcome {
  enum class Kind { done, zeza_started, cancelled, failed };
  Kind kind = Kind::failed;
  std::string error;  // the French text of a failure
  friend bool operator==(const DownloadOutcome&, const DownloadOutcome&) = default;
};

// Downloads one manifest file: resumes its ".part" with a Range request, takes the body piece by
// piece (stopping when the streamer goes live without permission, paced while live with it),
// checks its digest and renames it into place.
boost::asio::awaitable<DownloadOutcome> download_voice_file(std::shared_ptr<VoicePackState> state, VoicePackFile entry,
                                                            async::CancellationToken token);

// The address of a manifest file: the base's path, "v" and the version, then the file's path,
// each piece encoded as a path segment (a space becomes "%20", "!" stays).
[[nodiscard]] std::expected<std::string, std::string> voice_file_address(std::string_view base_url,
                                                                         std::uint32_t version, std::string_view path);

// Whether an address is on the content server: https, exactly that host, no port written, no user
// name or password.
[[nodiscard]] bool is_content_server_url(std::string_view url, std::string_view host);

}  // namespace trovalen::voice_packs
