// The progress of the animations' installation as the settings page shows it: how many of the
// listed animations are installed, failed, and how many bytes that makes, reported to the page
// as "gift_fx_progress" (throttled unless forced).
#pragma once

#include "gift_fx/effect_cache.h"

#include <boost/json/object.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace trovalen::gift_fx {

inline constexpr std::uint64_t kAverageEffectBytes = 1'500'000;

struct FxProgress {
  std::uint64_t total = 0;   // listed effects with a downloadable archive
  std::uint64_t done = 0;    // of those, installed
  std::uint64_t failed = 0;  // of those not installed, with a failed installation
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;  // sizes not announced are estimated from the installed ones
  bool estimated = false;
  bool running = false;  // a background batch is installing
  friend bool operator==(const FxProgress&, const FxProgress&) = default;
};

// The progress now, from the list's entries, the installed records and the failed installations.
[[nodiscard]] FxProgress fx_progress_snapshot(const MetaMap& effects, const std::filesystem::path& fx_dir,
                                              const std::map<std::uint64_t, std::int64_t>& failed, bool running);

[[nodiscard]] boost::json::object fx_progress_json(const FxProgress& progress);

// Hands progress reports to the page, at most one unforced report per 300 ms.
class ProgressReporter {
 public:
  using Snapshot = std::function<FxProgress()>;
  using Sink = std::function<void(const FxProgress&)>;
  using Now = std::function<std::chrono::steady_clock::time_point()>;

  ProgressReporter(Snapshot snapshot, Sink sink, Now now = {});
  void report(bool forced);

 private:
  Snapshot snapshot_;
  Sink sink_;
  Now now_;
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace trovalen::gift_fx
