#include "overlay/view_reports.h"

#include "base/logging.h"
#include "base/text.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace trovalen::overlay {
namespace {

constexpr auto view_reports_log = logging::logger<"trovalen_app::overlay::view">;

bool page_id_form(std::string_view page) { return has_hex_key(page, "creation-") || has_hex_key(page, "partage-"); }

std::optional<double> parse_dpr(const std::string* text) {
  if (!text || text->empty()) return std::nullopt;
  double value = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  if (*begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0 || value > 8) return std::nullopt;
  return value;
}

std::uint64_t age(std::uint64_t now, std::uint64_t at) { return at > now ? 0 : now - at; }

}  // namespace

boost::json::value view_report_to_json(const ViewReport& report) {
  boost::json::object object;
  object["page"] = report.page;
  object["vw"] = report.vw;
  object["vh"] = report.vh;
  object["dpr"] = report.dpr;
  object["dw"] = report.dw;
  object["dh"] = report.dh;
  object["host"] = report.host;
  object["scale"] = report.scale;
  object["at"] = report.at;
  return object;
}

std::optional<std::uint32_t> view_dimension(const QueryMap& query, std::string_view name) {
  const std::string* text = query_value(query, name);
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  auto value = parse_decimal(digits, UINT32_MAX);
  if (!value || *value == 0 || *value > 16384) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::string_view viewer_kind(std::optional<std::string_view> user_agent) {
  if (!user_agent || !usable_header_value(*user_agent)) return "autre";
  std::string lower = ascii_lower(*user_agent);
  if (lower.find("tiktok") != std::string::npos) return "studio";
  if (lower.find("obs") != std::string::npos) return "obs";
  return "autre";
}

std::optional<ViewReport> view_report_from_query(const QueryMap& query, std::optional<std::string_view> user_agent,
                                                 std::uint64_t now_s) {
  const std::string* page = query_value(query, "p");
  if (!page || !page_id_form(*page)) return std::nullopt;
  ViewReport report;
  report.page = *page;
  auto vw = view_dimension(query, "vw");
  auto vh = view_dimension(query, "vh");
  auto dw = view_dimension(query, "dw");
  auto dh = view_dimension(query, "dh");
  if (!vw || !vh || !dw || !dh) return std::nullopt;
  auto dpr = parse_dpr(query_value(query, "dpr"));
  if (!dpr) return std::nullopt;
  report.vw = *vw;
  report.vh = *vh;
  report.dw = *dw;
  report.dh = *dh;
  report.dpr = *dpr;
  report.host = std::string(viewer_kind(user_agent));
  double scale = std::min(*dpr * *vw / *dw, *dpr * *vh / *dh);
  report.scale = std::round(scale * 1000) / 1000;
  report.at = now_s;
  return report;
}

bool ViewReports::record(const ViewReport& report) {
  bool changed = true;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(reports_, [&](const ViewReport& kept) { return age(report.at, kept.at) > kMaxAgeS; });
    auto same = std::find_if(reports_.begin(), reports_.end(),
                             [&](const ViewReport& kept) { return kept.page == report.page; });
    if (same != reports_.end()) {
      changed = !(same->host == report.host && same->vw == report.vw && same->vh == report.vh &&
                  same->dw == report.dw && same->dh == report.dh && same->dpr == report.dpr);
      *same = report;
    } else {
      if (reports_.size() >= kCapacity) {
        auto oldest = std::min_element(reports_.begin(), reports_.end(),
                                       [](const ViewReport& a, const ViewReport& b) { return a.at < b.at; });
        reports_.erase(oldest);
      }
      reports_.push_back(report);
    }
  }
  if (!changed) return false;
  if (report.scale < 0.95) {
    view_reports_log().info("overlay {} : source {}×{} dans {} (réduit à {} %)", report.page, report.vw, report.vh,
                            report.host, static_cast<long long>(std::round(report.scale * 100)));
  }
  std::shared_ptr<std::function<void(const ViewReport&)>> listener;
  {
    std::lock_guard lock(listener_mutex_);
    listener = listener_;
  }
  if (listener && *listener) (*listener)(report);
  return true;
}

std::vector<ViewReport> ViewReports::recent(std::uint64_t now_s) const {
  std::lock_guard lock(mutex_);
  std::vector<ViewReport> out;
  for (const auto& report : reports_) {
    if (age(now_s, report.at) <= kMaxAgeS) out.push_back(report);
  }
  return out;
}

void ViewReports::set_listener(std::function<void(const ViewReport&)> listener) {
  auto shared = std::make_shared<std::function<void(const ViewReport&)>>(std::move(listener));
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(shared);
}

Response report_view(const QueryMap& query, const Headers& headers, ViewReports& reports, std::uint64_t now_s) {
  auto report = view_report_from_query(query, headers.get("User-Agent"), now_s);
  if (!report) return empty_response(400);
  reports.record(*report);
  return empty_response(204);
}

}  // namespace trovalen::overlay
