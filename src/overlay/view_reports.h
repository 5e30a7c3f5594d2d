// The size at which the broadcasting software draws each on-air creation page, reported by the
// page to "/o/view": kept 15 minutes in memory, logged when the page is drawn shrunk, and
// announced to the interface (event "overlay_view").
#pragma once

#include "overlay/http_types.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay {

struct ViewReport {
  std::string page;
  std::uint32_t vw = 0;
  std::uint32_t vh = 0;
  double dpr = 1;
  std::uint32_t dw = 0;
  std::uint32_t dh = 0;
  std::string host;  // "studio", "obs" or "autre"
  double scale = 1;
  std::uint64_t at = 0;  // Unix seconds
};
[[nodiscard]] boost::json::value view_report_to_json(const ViewReport& report);

// A dimension parameter: 1 to 16384 written with digits after an optional "+".
[[nodiscard]] std::optional<std::uint32_t> view_dimension(const QueryMap& query, std::string_view name);
// "studio" (contains "tiktok"), "obs" or "autre" from a User-Agent text.
[[nodiscard]] std::string_view viewer_kind(std::optional<std::string_view> user_agent);
// The report a query describes, or nothing when a parameter is refused.
[[nodiscard]] std::optional<ViewReport> view_report_from_query(const QueryMap& query,
                                                               std::optional<std::string_view> user_agent,
                                                               std::uint64_t now_s);

// The recent reports, at most one per page and 64 in all. Thread-safe.
class ViewReports {
 public:
  static constexpr std::size_t kCapacity = 64;
  static constexpr std::uint64_t kMaxAgeS = 900;

  // Stores the report; true (and the listener told) when it is new or changed.
  bool record(const ViewReport& report);
  // Reports at most 900 s old at `now_s`, in list order.
  [[nodiscard]] std::vector<ViewReport> recent(std::uint64_t now_s) const;
  // Receives each new or changed report (the interface event), called outside the list's lock.
  void set_listener(std::function<void(const ViewReport&)> listener);

 private:
  mutable std::mutex mutex_;
  std::vector<ViewReport> reports_;
  std::mutex listener_mutex_;
  std::shared_ptr<std::function<void(const ViewReport&)>> listener_;
};

// The "/o/view" route: 204 when the report was taken, 400 when refused; both without a body.
[[nodiscard]] Response report_view(const QueryMap& query, const Headers& headers, ViewReports& reports,
                                   std::uint64_t now_s);

}  // namespace trovalen::overlay
