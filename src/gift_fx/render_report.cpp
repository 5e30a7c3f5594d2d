#include "gift_fx/render_report.h"

#include "base/logging.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace trovalen::gift_fx {
namespace {

constexpr auto diag_log = logging::logger<"trovalen_app::gift_fx">;

constexpr std::string_view kKeptMarks = " ()./_-;:,+";

bool kept_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kKeptMarks.find(c) != std::string_view::npos;
}

// A count of the query: absent is 0; a value that is not a finite, non-negative decimal number
// refuses the report; the rest is capped, then rounded with halves away from zero.
std::optional<std::uint32_t> count_param(const overlay::QueryMap& query, std::string_view key, double cap) {
  const std::string* text = overlay::query_value(query, key);
  if (!text) return 0;
  double value = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  const auto [at, error] = std::from_chars(begin, end, value, std::chars_format::general);
  if (text->empty() || error != std::errc{} || at != end || !std::isfinite(value) || value < 0) return std::nullopt;
  return static_cast<std::uint32_t>(std::round(std::min(value, cap)));
}

std::string diag_text_param(const overlay::QueryMap& query, std::string_view key, std::size_t limit) {
  const std::string* text = overlay::query_value(query, key);
  return text ? clean_diag_text(*text, limit) : std::string();
}

}  // namespace

std::string clean_diag_text(std::string_view text, std::size_t limit) {
  std::string kept;
  for (const char c : text) {
    if (kept.size() >= limit) break;
    if (kept_char(c)) kept.push_back(c);
  }
  const auto first = kept.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const auto last = kept.find_last_not_of(' ');
  return kept.substr(first, last - first + 1);
}

std::optional<FxDiag> read_fx_diag(const overlay::QueryMap& query, std::uint64_t now_ms) {
  const std::string* renderer = overlay::query_value(query, "r");
  if (!renderer || (*renderer != "webgl" && *renderer != "webgl-sw" && *renderer != "2d")) return std::nullopt;
  const auto fps = count_param(query, "fps", 1000);
  const auto dropped = count_param(query, "dropped", 1'000'000);
  const auto frames = count_param(query, "frames", 1'000'000);
  if (!fps || !dropped || !frames) return std::nullopt;
  return FxDiag{.renderer = *renderer,
                .fps = *fps,
                .dropped = *dropped,
                .frames = *frames,
                .gpu = diag_text_param(query, "gpu", kDiagGpuChars),
                .ua = diag_text_param(query, "ua", kDiagUaChars),
                .at_ms = now_ms};
}

boost::json::object fx_diag_json(const FxDiag& diag) {
  return boost::json::object{{"renderer", diag.renderer}, {"fps", diag.fps}, {"dropped", diag.dropped},
                             {"frames", diag.frames},     {"gpu", diag.gpu}, {"ua", diag.ua},
                             {"at_ms", diag.at_ms}};
}

void FxDiagSlot::set_hook(Hook hook) {
  const std::lock_guard lock(hook_mutex_);
  hook_ = std::move(hook);
}

bool FxDiagSlot::record(FxDiag diag) {
  {
    const std::lock_guard lock(latest_mutex_);
    if (latest_ && static_cast<std::int64_t>(diag.at_ms) - static_cast<std::int64_t>(latest_->at_ms) <= 999) {
      return false;
    }
    diag_log().info("animations cadeaux : rendu {} à {} i/s ({} images, {} perdues), GPU « {} », navigateur « {} »",
                    diag.renderer, diag.fps, diag.frames, diag.dropped, diag.gpu, diag.ua);
    latest_ = diag;
  }
  const std::lock_guard lock(hook_mutex_);
  if (hook_) hook_(diag);
  return true;
}

std::optional<FxDiag> FxDiagSlot::latest() const {
  const std::lock_guard lock(latest_mutex_);
  return latest_;
}

}  // namespace trovalen::gift_fx
