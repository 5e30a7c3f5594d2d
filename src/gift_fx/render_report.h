// The gift animation page's render reports: how the real page drew its last animation (WebGL on
// the graphics card, WebGL on a software renderer, or the 2D canvas), read from the query of
// "/o/fx/diag", kept as the latest of the run (at most one a second) and handed on to the
// settings page.
#pragma once

#include "overlay/http_types.h"

#include <boost/json/object.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::gift_fx {

// One render report, in the order of its JSON form.
struct FxDiag {
  std::string renderer;  // "webgl", "webgl-sw" or "2d"
  std::uint32_t fps = 0;
  std::uint32_t dropped = 0;
  std::uint32_t frames = 0;
  std::string gpu;  // cleaned, at most 80 characters
  std::string ua;   // cleaned, at most 160 characters
  std::uint64_t at_ms = 0;
  friend bool operator==(const FxDiag&, const FxDiag&) = default;
};

inline constexpr std::size_t kDiagGpuChars = 80;
inline constexpr std::size_t kDiagUaChars = 160;

// A free text of a report as it may be kept, logged and shown: only ASCII letters, digits and
// " ()./_-;:,+" kept, at most `limit` of them, then trimmed at both ends.
[[nodiscard]] std::string clean_diag_text(std::string_view text, std::size_t limit);

// The report of a query, stamped `now_ms`; nothing when the query is refused (no known renderer,
// or a count that is not a finite, non-negative number).
[[nodiscard]] std::optional<FxDiag> read_fx_diag(const overlay::QueryMap& query, std::uint64_t now_ms);

[[nodiscard]] boost::json::object fx_diag_json(const FxDiag& diag);

// The latest report of the run and who hears of new ones. Thread-safe.
class FxDiagSlot {
 public:
  using Hook = std::function<void(const FxDiag&)>;

  // Called with each report kept, one at a time.
  void set_hook(Hook hook);
  // Keeps `diag` unless the kept one is less than a second older (or newer: a clock gone back);
  // logs and hands on what it keeps. Whether it was kept.
  bool record(FxDiag diag);
  [[nodiscard]] std::optional<FxDiag> latest() const;

 private:
  mutable std::mutex latest_mutex_;
  std::optional<FxDiag> latest_;
  std::mutex hook_mutex_;
  Hook hook_;
};

}  // namespace trovalen::gift_fx
