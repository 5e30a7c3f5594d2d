#include "base/saturating.h"
#include "base/text.h"
#include "overlay_engine/kind_steps.h"
#include "overlay_engine/snap_records.h"
#include "overlay_live/overlays_state.h"

namespace trovalen::overlay_engine {
namespace {

using overlay_live::Alert;
using overlay_live::DisplayQueue;
using overlay_live::LiveData;
using overlay_store::AlertsSettings;
using overlay_store::AlertType;

constexpr std::string_view kAlertWhat[] = {"gift", "follow", "subscribe", "share"};

const overlay_store::AlertTypeSettings& alert_type_settings(const AlertsSettings& settings, AlertType type) {
  switch (type) {
    case AlertType::gift: return settings.gift;
    case AlertType::follow: return settings.follow;
    case AlertType::subscribe: return settings.subscribe;
    case AlertType::share: return settings.share;
  }
  return settings.gift;
}

// The alert on screen, shaped for the page.
struct AlertView {
  std::uint64_t seq = 0;
  AlertType what = AlertType::gift;
  overlay::SnapUser user;
  std::optional<overlay::SnapGift> gift;
  std::uint32_t count = 0;
  std::uint64_t diamonds = 0;
  std::vector<overlay_live::TextPart> text;
  std::uint64_t duration_ms = 0;
  std::uint64_t remaining_ms = 0;
};

struct AlertsView {
  std::optional<AlertView> current;
  std::uint64_t pending = 0;
  std::uint64_t dropped = 0;
};

AlertsView alerts_view(const SnapshotContext& ctx, const DisplayQueue<Alert>& queue) {
  const auto& settings = ctx.settings<AlertsSettings>();
  AlertsView view{std::nullopt, queue.waiting.size(), queue.dropped};
  if (!queue.current) return view;
  const auto& shown = *queue.current;
  const Alert& alert = shown.item;
  AlertView current;
  current.seq = shown.seq;
  current.what = alert.type;
  current.user = snap_user(alert.viewer);
  if (alert.type == AlertType::gift && alert.gift) {
    current.gift = snap_gift(ctx.state, alert.gift->gift_id, alert.gift->name, alert.gift->diamonds);
    current.count = alert.gift->count;
    current.diamonds = alert.gift->value;
  }
  const std::uint64_t nombre = alert.type == AlertType::subscribe ? alert.months : current.count;
  current.text = overlay_live::render_overlay_text(
      alert_type_settings(settings, alert.type).text,
      {current.user.nick, current.gift ? std::string_view(current.gift->name) : std::string_view(), nombre,
       current.diamonds});
  current.duration_ms = shown.until_ms > shown.from_ms ? shown.until_ms - shown.from_ms : 0;
  current.remaining_ms = remaining_whole_seconds(shown.until_ms, ctx.now_ms);
  view.current = std::move(current);
  return view;
}

// Reads the instance's alerts from the context's source; `f` runs on the queue under the lock
// that guards it (none for a simulation, which is the run's own copy).
template <class F>
auto with_alert_queue(const SnapshotContext& ctx, F&& f) {
  static const DisplayQueue<Alert> kNoAlerts;
  if (!ctx.from_live()) return f(ctx.simulation ? ctx.simulation->alerts : kNoAlerts);
  return ctx.state.live.with([&](const LiveData& live) {
    const auto found = live.alert_queues.find(ctx.instance.id);
    return f(found == live.alert_queues.end() ? kNoAlerts : found->second.alerts);
  });
}

}  // namespace

bool alerts_has_content(const SnapshotContext& ctx) {
  return with_alert_queue(
      ctx, [](const DisplayQueue<Alert>& queue) { return queue.current.has_value() || !queue.waiting.empty(); });
}

void write_alerts_snapshot(SnapshotContext& ctx, json::Writer& out) {
  const AlertsView view =
      with_alert_queue(ctx, [&](const DisplayQueue<Alert>& queue) { return alerts_view(ctx, queue); });
  out.key("current");
  if (const auto& alert = view.current) {
    out.begin_object();
    out.field("seq", alert->seq);
    out.field("what", kAlertWhat[static_cast<std::size_t>(alert->what)]);
    write_user(out.key("user"), alert->user);
    write_gift(out.key("gift"), alert->gift);
    out.field("count", alert->count);
    out.field("diamonds", alert->diamonds);
    out.key("text");
    write_text_parts(out, alert->text);
    out.field("duration_ms", alert->duration_ms);
    out.field("remaining_ms", alert->remaining_ms);
    out.end_object();
  } else {
    out.null();
  }
  out.field("pending", view.pending);
  out.field("dropped", view.dropped);
  const std::uint16_t design = ctx.settings<AlertsSettings>().alert_design;
  out.omitted_unless("alert_design", design != 0 ? std::optional(design) : std::nullopt);
}

}  // namespace trovalen::overlay_engine
