// The downloadable voice packs as the speech page sees them (their list, installed sizes, the
// download status and its start), and the two offline voice engines that read the packs' state.
// The offline voices' own module gives the real service and engines; the stand-ins here serve a
// start-up without them: both packs not installed, the download impossible, every synthesis
// refused, so that a chosen offline voice is read by a local voice in its place.
#pragma once

#include "tts/engine.h"

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::tts {

inline constexpr std::string_view kSupertonicPack = "supertonic-3";
inline constexpr std::string_view kPiperPack = "piper-fr-mls";

// One line of `tts_packs`.
struct VoicePackLine {
  std::string id;
  std::string name;
  std::string summary;
  std::string licence;
  bool installed = false;
  std::uint64_t installed_bytes = 0;
};
[[nodiscard]] boost::json::value to_json(const std::vector<VoicePackLine>& packs);

// The download state of a build that carries no voice packs: nothing is ever fetched, unlike
// "error", which is a failure the next attempt may mend.
inline constexpr std::string_view kVoicesNotInBuild = "not_in_build";

struct VoiceDownloadStatus {
  // "checking", "ready", "downloading", "waiting_zeza", "error" or kVoicesNotInBuild
  std::string state = "checking";
  std::uint32_t version = 0;
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t missing_files = 0;
  std::optional<std::string> error;
  bool during_zeza = false;
};
BOOST_DESCRIBE_STRUCT(VoiceDownloadStatus, (),
                      (state, version, done_bytes, total_bytes, missing_files, error, during_zeza))

class VoicePackService {
 public:
  virtual ~VoicePackService() = default;
  // The catalogue's packs paired with their state, in catalogue order.
  [[nodiscard]] virtual std::vector<VoicePackLine> packs() const = 0;
  [[nodiscard]] virtual VoiceDownloadStatus download_status() const = 0;
  // Allows downloading while live when `during_zeza` (never cleared), tells the listener the
  // status once and wakes the download; the status after that.
  virtual VoiceDownloadStatus start_download(bool during_zeza) = 0;
  [[nodiscard]] virtual bool pack_ready(std::string_view pack) const = 0;
  // Who receives every status the service publishes (the `tts_voice_download` event).
  virtual void set_status_listener(std::function<void(const VoiceDownloadStatus&)> listener) = 0;
};

// The reason the download status gives when the build carries voice packs that this start-up does
// not fetch.
inline constexpr std::string_view kOfflineVoicesUnavailable =
    "les voix hors ligne ne sont pas disponibles dans cette version";

// The service of a start-up without the voice packs: both packs not installed, the download state
// kVoicesNotInBuild without error. `listener` receives the status at every start request (the
// `tts_voice_download` event).
[[nodiscard]] std::shared_ptr<VoicePackService> unavailable_voice_packs(
    std::function<void(const VoiceDownloadStatus&)> listener);

// The engine of an offline voice family (Supertonic or Piper) over the packs' state: its fixed
// voices, available when their pack is ready; a synthesis needs the pack (and, for Supertonic,
// the accepted terms).
[[nodiscard]] std::shared_ptr<SpeechEngine> pack_voice_engine(EngineKind kind,
                                                              std::shared_ptr<const VoicePackService> packs,
                                                              std::shared_ptr<const std::atomic<bool>> terms);

}  // namespace trovalen::tts
