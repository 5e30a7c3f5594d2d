#include "overlay_engine/game_records.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_live/effects_runner.h"
#include "overlay_live/overlays_state.h"
#include "overlay_store/settings_feeds.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::GameStatus;
using overlay_store::TimerSettings;
using overlay_store::TimerState;

std::uint64_t timer_left_ms(const TimerState& timer, const TimerSettings& settings, std::uint64_t now_ms) {
  switch (timer.status) {
    case GameStatus::idle: return std::uint64_t{settings.start_s} * 1000;
    case GameStatus::running: return timer.clock.ends_at_ms ? ms_until(*timer.clock.ends_at_ms, now_ms) : 0;
    case GameStatus::paused: return timer.clock.left_ms;
    case GameStatus::finished: return 0;
  }
  return 0;
}

std::uint64_t bar_total_ms(const TimerState& timer, const TimerSettings& settings, std::uint64_t left_ms) {
  std::uint64_t total = settings.cap_s != 0 ? std::uint64_t{settings.cap_s} * 1000
                                            : std::max(timer.peak_ms, std::uint64_t{settings.start_s} * 1000);
  total = std::max(total, left_ms);
  return std::max<std::uint64_t>(total, 1);
}

constexpr std::array<std::string_view, 6> kAddKindNames = {"gift", "follow", "share", "subscribe", "likes", "manual"};

void write_timer_adds(json::Writer& out, const SnapshotContext& ctx, const std::vector<overlay_store::TimerAdd>& adds) {
  out.begin_array();
  for (const auto& add : adds) {
    out.begin_object();
    out.field("seq", add.seq);
    out.field("ms", add.ms);
    out.field("what", kAddKindNames[static_cast<std::size_t>(add.what)]);
    write_snap_user_or_null(out.key("user"), add.viewer);
    if (add.gift) {
      write_snap_gift(out.key("gift"), ctx.state, *add.gift);
    } else {
      out.key("gift").null();
    }
    out.field("count", add.count);
    out.end_object();
  }
  out.end_array();
}

// "12,5" from 12.50: two decimals, trailing zeros and point dropped, a comma for the point. The
// digits are written with a point whatever the process's locale (a French desktop's writes a comma,
// which the trimming would not see: "1," for 1).
std::string french_decimal(double value) {
  std::string text = fmt::format("{:.2f}", value);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

}  // namespace

std::string timer_rate_text(const TimerSettings& settings) {
  if (!settings.show_rate) return {};
  if (!settings.rate_text.empty()) return settings.rate_text;
  const bool per_coin = settings.gift_mode == overlay_store::TimerGiftMode::per_coin;
  const double value = per_coin ? settings.per_coin_s : settings.per_gift_s;
  if (!std::isfinite(value) || value <= 0) return {};
  return std::string("1 ") + (per_coin ? "PIÈCE" : "CADEAU") + " = " + french_decimal(value) + " SECONDE" +
         (value >= 2 ? "S" : "");
}

std::string timer_portrait_src(const overlay_store::TimerPortrait& portrait) {
  if (!portrait.show) return {};
  const std::string_view image = portrait.image;
  const bool picture = image.starts_with("/o/media/m-") &&
                       (image.ends_with(".png") || image.ends_with(".jpg") || image.ends_with(".gif"));
  if (picture) return portrait.image;
  if (auto agent = overlay_store::normalize_hex_id(portrait.agent)) return "/o/agent/" + *agent + ".png";
  return {};
}

bool timer_has_content(const SnapshotContext& ctx) {
  return read_game_state<TimerState>(ctx).status != GameStatus::idle;
}

void write_timer_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const auto& settings = ctx.settings<TimerSettings>();
  const TimerState timer = read_game_state<TimerState>(ctx);
  const std::uint64_t left_ms = timer_left_ms(timer, settings, ctx.now_ms);
  out.field("look", settings.look);
  out.field("title", settings.title);
  out.field("status", game_status_name(timer.status));
  out.field("left_ms", left_ms);
  out.field("running", timer.status == GameStatus::running);
  out.field("format", overlay_store::enum_name(settings.format));
  out.field("show_bar", settings.show_bar);
  out.field("bar_total_ms", bar_total_ms(timer, settings, left_ms));
  out.field("at_cap",
            timer.status != GameStatus::idle && settings.cap_s != 0 && left_ms >= std::uint64_t{settings.cap_s} * 1000);
  out.field("show_adds", settings.show_adds);
  out.field("show_who", settings.show_who);
  write_timer_adds(out.key("adds"), ctx, timer.adds);
  out.field("added_ms", timer.added_ms);
  out.field("end_text", settings.end_text);
  out.field("start_ms", std::uint64_t{settings.start_s} * 1000);
  const bool ended = timer.ended || timer.status == GameStatus::finished;
  if (!ctx.from_live() && ended && !settings.links.empty()) {
    out.field("test_note", overlay_live::test_end_actions_text());
  } else {
    out.key("test_note").null();
  }
  out.field("rate", timer_rate_text(settings));
  out.field("deco", settings.deco);
  out.field("deco_opacity", settings.deco_opacity);
  const overlay_store::TimerPortrait& portrait = settings.portrait;
  out.key("portrait").begin_object();
  out.field("src", timer_portrait_src(portrait));
  out.field("size", portrait.size);
  out.field("zoom", portrait.zoom);
  out.field("x", portrait.x);
  out.field("y", portrait.y);
  out.field("opacity", portrait.opacity);
  out.field("fit", overlay_store::enum_name(portrait.fit));
  out.end_object();
}

}  // namespace trovalen::overlay_engine
