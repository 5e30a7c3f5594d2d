#include "dock_float/dock_float.h"

#include "base/logging.h"
#include "base/text.h"
#include "base/ui_events.h"
#include "desktop_kit/link_base.h"
#include "dock_float/watch.h"
#include "platform/capture_exclusion.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace trovalen::dock_float {
namespace {

namespace bj = boost::json;
namespace asio = boost::asio;

constexpr auto dock_log = logging::logger<"trovalen_app">;

constexpr std::string_view kNoShell = "l'interface n'est pas ouverte";
constexpr std::string_view kExiting = "l'application se ferme";

std::string capture_failure_text(const platform::CaptureExclusionError& error) {
  switch (error.failure) {
    case platform::CaptureExclusionFailure::unsupported:
      return "Linux ne permet pas de cacher une fenêtre aux captures : elle peut apparaître sur le live.";
    case platform::CaptureExclusionFailure::system_too_old:
      return fmt::format(
          "Système trop ancien (version {}) pour cacher la fenêtre aux captures : elle peut apparaître sur le live.",
          error.build);
    case platform::CaptureExclusionFailure::refused: break;
  }
  return fmt::format("Le système a refusé de cacher la fenêtre aux captures ({}) : elle peut apparaître sur le live.",
                     error.detail);
}

}  // namespace

std::string_view capture_state_text(CaptureState state) noexcept {
  switch (state) {
    case CaptureState::closed: return "closed";
    case CaptureState::hidden: return "hidden";
    case CaptureState::visible: return "visible";
    case CaptureState::failed: return "failed";
  }
  return "closed";
}

bj::value status_to_json(const DockFloatStatus& s) {
  auto opt = [](const std::optional<std::string>& v) { return v ? bj::value(*v) : bj::value(nullptr); };
  bj::object o;
  o["open"] = s.open;
  o["locked"] = s.locked;
  o["opacity"] = s.opacity;
  o["zoom"] = s.zoom;
  o["always_on_top"] = s.always_on_top;
  o["hide_from_capture"] = s.hide_from_capture;
  o["shortcut"] = s.shortcut;
  o["default_shortcut"] = kDefaultShortcut;
  o["shortcut_active"] = s.shortcut_active;
  o["shortcut_error"] = opt(s.shortcut_error);
  o["capture"] = capture_state_text(s.capture);
  o["capture_error"] = opt(s.capture_error);
  o["dock_url"] = s.dock_url;
  o["overlay_held"] = opt(s.overlay_held);
  o["overlay_stopped"] = opt(s.overlay_stopped);
  o["overlay_stop_cause"] = opt(s.overlay_stop_cause);
  o["capture_supported"] = s.capture_supported;
  o["page_stopped"] = s.page_stopped;
  return o;
}

DockFloat::DockFloat(DockFloatOptions options)
    : options_(std::move(options)),
      prefs_(normalize_float_prefs(options_.prefs)),
      stopped_page_(kDockWindow, {.window = "dock par-dessus le jeu",
                                  .not_opened = "Fenêtre du dock non ouverte",
                                  .how_to_reopen = "« Ouvrir » sur la page Dock en ouvre une nouvelle"}) {}

void DockFloat::attach_port(std::shared_ptr<desktop_kit::WindowPort> port) { port_.replace(std::move(port)); }

std::shared_ptr<desktop_kit::WindowPort> DockFloat::port() const { return port_.snapshot(); }

void DockFloat::add_state_listener(std::function<void(const DockFloatStatus&)> listener) {
  listeners_.with([&](auto& all) { all.push_back(std::move(listener)); });
}

FloatPrefs DockFloat::copy_prefs() const { return prefs_.snapshot(); }

void DockFloat::update_prefs(const std::function<void(FloatPrefs&)>& change) {
  prefs_.with([&](FloatPrefs& current) {
    FloatPrefs next = current;
    change(next);
    next = normalize_float_prefs(std::move(next));
    if (next == current) return;
    // Written under the lock: two changes never write at the same time.
    if (auto written = write_float_prefs(options_.path, next); !written) {
      dock_log().warn("réglages du dock par-dessus le jeu non enregistrés : {}", written.error().message());
    }
    current = std::move(next);
  });
}

DockFloatStatus DockFloat::snapshot() {
  const FloatPrefs prefs = copy_prefs();
  const desktop_kit::StoppedPageView shown = stopped_page_.view(port().get());
  const bool open = shown.open;
  const bool page_stopped = shown.page_stopped;
  // The address is worked out before the runtime lock: the link code may be read or created and
  // saved, and the window's moves take that lock.
  std::string dock_url;
  if (auto base = options_.overlay_base_url ? options_.overlay_base_url() : std::nullopt) {
    dock_url = desktop_kit::overlay_link_base(*base, options_.link_code) + "/o/dock?flottant=1";
  }
  DockFloatStatus status;
  status.open = open;
  status.locked = prefs.locked;
  status.opacity = prefs.opacity;
  status.zoom = prefs.zoom;
  status.always_on_top = prefs.always_on_top;
  status.hide_from_capture = prefs.hide_from_capture;
  status.shortcut = prefs.shortcut;
  status.dock_url = std::move(dock_url);
  if (status.dock_url.empty() && options_.overlay_held) status.overlay_held = options_.overlay_held();
  if (status.dock_url.empty() && options_.overlay_stopped) status.overlay_stopped = options_.overlay_stopped();
  if (status.overlay_stopped && options_.overlay_stop_cause) status.overlay_stop_cause = options_.overlay_stop_cause();
  status.capture_supported = platform::capture_exclusion_supported();
  status.page_stopped = page_stopped;
  runtime_.with([&](const DockFloatRuntime& rt) {
    if (!open) return;
    status.shortcut_active = rt.registered_shortcut && *rt.registered_shortcut == prefs.shortcut;
    status.shortcut_error = rt.shortcut_error;
    status.capture = rt.capture;
    status.capture_error = rt.capture_error;
  });
  return status;
}

void DockFloat::emit_state() {
  DockFloatStatus status = snapshot();
  if (options_.ui) emit_or_log(*options_.ui, "dock_float_state", status_to_json(status));
  auto listeners = listeners_.snapshot();
  for (const auto& listener : listeners) listener(status);
}

std::expected<void, std::string> DockFloat::open() {
  // An opening once the exit began would make the destruction that follows clear `open`: the
  // dock would not be back at the next start.
  if (closing_.load()) return std::unexpected(fmt::format("Fenêtre du dock non ouverte : {}.", kExiting));
  auto p = port();
  if (!p) return std::unexpected(fmt::format("Fenêtre du dock non ouverte : {}.", kNoShell));
  auto opening = stopped_page_.begin_opening(*p);
  if (!opening) return std::unexpected(opening.error());
  if (p->exists(kDockWindow)) {
    (void)p->unminimize(kDockWindow);
    (void)p->show(kDockWindow);
    // Its page gave up meanwhile: the window shown is the one going, and the status says so.
    auto still = stopped_page_.check_opening(*opening);
    emit_state();
    return still;
  }
  const FloatPrefs prefs = copy_prefs();
  desktop_kit::WindowSpec spec{.label = std::string(kDockWindow),
                               .page = std::string(kDockPage),
                               .title = "Dock par-dessus le jeu - Trovalen ZEZA",
                               .width = kDockWidth,
                               .height = kDockHeight,
                               .min_width = 200,
                               .min_height = 150,
                               .always_on_top = prefs.always_on_top,
                               .resizable = true};
  if (auto built = p->build(spec); !built) {
    return std::unexpected(with_full_stop(fmt::format("Fenêtre du dock non ouverte : {}", built.error())));
  }
  std::uint32_t width = kDockWidth;
  if (prefs.width && prefs.height) {
    (void)p->set_size(kDockWindow, {*prefs.width, *prefs.height});
    width = *prefs.width;
  } else if (auto measured = p->content_size(kDockWindow)) {
    width = measured->width;
  }
  std::optional<std::pair<std::int32_t, std::int32_t>> saved;
  if (prefs.x && prefs.y) saved = std::pair{*prefs.x, *prefs.y};
  const Placement placed = place_dock(work_area(), saved, width);
  if (placed.recovered) dock_log().info("dock par-dessus le jeu hors écran : ramené à sa position par défaut");
  if (auto moved = p->set_position(kDockWindow, placed.x, placed.y); !moved) {
    dock_log().warn("dock par-dessus le jeu, position : {}", moved.error());
  }
  if (auto muted = p->mute(kDockWindow); !muted) {
    dock_log().warn("dock par-dessus le jeu : son non coupé ({})", muted.error());
  }
  if (auto ignored = p->set_ignore_mouse(kDockWindow, prefs.locked); !ignored) {
    dock_log().warn("dock par-dessus le jeu, verrou : {}", ignored.error());
  }
  apply_capture(*p, prefs.hide_from_capture);
  if (auto shown = p->show(kDockWindow); !shown)
    dock_log().warn("dock par-dessus le jeu, affichage : {}", shown.error());
  register_shortcut();
  start_watch();
  update_prefs([](FloatPrefs& f) { f.open = true; });
  if (auto still = stopped_page_.check_opening(*opening); !still) {
    // Its page gave up while it opened: what this opening set up goes with the window, as at any
    // destruction (once the destruction is done; when it is still on its way, it does that).
    if (!p->exists(kDockWindow)) {
      on_destroyed();
    } else {
      emit_state();
    }
    return still;
  }
  emit_state();
  return {};
}

void DockFloat::start_watch() {
  async::CancellationToken stop;
  auto previous = runtime_.with([&](DockFloatRuntime& rt) { return std::exchange(rt.task_stop, stop); });
  if (previous) previous->cancel();
  if (!options_.executor) return;
  asio::co_spawn(
      options_.executor,
      dock_float_watch(shared_from_this(), options_.overlay_port, options_.timings, stop, geometry_changes()),
      asio::detached);
}

void DockFloat::restore() {
  if (!copy_prefs().open || !options_.executor) return;
  asio::post(options_.executor, [self = shared_from_this()] {
    if (auto opened = self->open(); !opened) dock_log().warn("{}", opened.error());
  });
}

void DockFloat::close() {
  if (auto p = port(); p && p->exists(kDockWindow)) {
    if (auto destroyed = p->destroy(kDockWindow); !destroyed) {
      dock_log().warn("dock par-dessus le jeu, fermeture : {}", destroyed.error());
    }
  }
  update_prefs([](FloatPrefs& f) { f.open = false; });
  emit_state();
}

void DockFloat::set_locked(bool locked) {
  dock_log().info("dock par-dessus le jeu : {}", locked ? "verrouillé" : "déverrouillé");
  update_prefs([locked](FloatPrefs& f) { f.locked = locked; });
  if (auto p = port(); p && p->exists(kDockWindow)) {
    const FloatPrefs prefs = copy_prefs();
    if (auto applied = p->set_ignore_mouse(kDockWindow, prefs.locked); !applied) {
      dock_log().warn("dock par-dessus le jeu, verrou : {}", applied.error());
    }
    apply_capture(*p, prefs.hide_from_capture);
  }
  emit_state();
}

void DockFloat::set_hide_from_capture(bool hide) {
  if (auto p = port(); p && p->exists(kDockWindow)) apply_capture(*p, hide);
}

void DockFloat::apply_capture(desktop_kit::WindowPort& p, bool hide) {
  CaptureState state = hide ? CaptureState::hidden : CaptureState::visible;
  std::optional<std::string> message;
  auto handle = p.native_handle(kDockWindow);
  if (!handle) {
    message = fmt::format("Fenêtre introuvable pour la cacher aux captures ({}) : elle peut apparaître sur le live.",
                          handle.error());
  } else if (auto done = platform::exclude_from_capture(*handle, hide); !done && hide) {
    message = capture_failure_text(done.error());
  }
  if (message) {
    state = CaptureState::failed;
    dock_log().warn("dock par-dessus le jeu : {}", *message);
  }
  runtime_.with([&](DockFloatRuntime& rt) {
    rt.capture = state;
    rt.capture_error = std::move(message);
  });
}

std::expected<void, std::string> DockFloat::set_settings(const FloatSettingsIn& in) {
  std::optional<std::string> shortcut;
  if (in.shortcut) {
    auto parsed = parse_dock_shortcut(*in.shortcut);
    if (!parsed) return std::unexpected(parsed.error());
    shortcut = std::move(*parsed);
  }
  const FloatPrefs before = copy_prefs();
  update_prefs([&](FloatPrefs& f) {
    if (in.opacity) f.opacity = std::min<std::uint8_t>(*in.opacity, 100);
    if (in.zoom) f.zoom = *in.zoom;
    if (in.always_on_top) f.always_on_top = *in.always_on_top;
    if (in.hide_from_capture) f.hide_from_capture = *in.hide_from_capture;
    if (shortcut) f.shortcut = *shortcut;
  });
  if (auto p = port(); p && p->exists(kDockWindow)) {
    const FloatPrefs after = copy_prefs();
    if (after.always_on_top != before.always_on_top) {
      if (auto set = p->set_always_on_top(kDockWindow, after.always_on_top); !set) {
        dock_log().warn("dock par-dessus le jeu, premier plan : {}", set.error());
      }
    }
    if (after.hide_from_capture != before.hide_from_capture) apply_capture(*p, after.hide_from_capture);
    const bool none_registered = runtime_.with([](const DockFloatRuntime& rt) { return !rt.registered_shortcut; });
    if (after.shortcut != before.shortcut || none_registered) register_shortcut();
  }
  emit_state();
  return {};
}

void DockFloat::reset_position() {
  runtime_.with([](DockFloatRuntime& rt) {
    rt.pending_position.reset();
    rt.pending_size.reset();
  });
  update_prefs([](FloatPrefs& f) {
    f.x.reset();
    f.y.reset();
    f.width.reset();
    f.height.reset();
  });
  if (auto p = port(); p && p->exists(kDockWindow)) {
    const double scale = p->scale_factor(kDockWindow).value_or(1.0);
    auto scaled = [scale](std::uint32_t logical) {
      const double v = std::round(logical * scale);
      return static_cast<std::uint32_t>(std::clamp(v, 0.0, double{std::numeric_limits<std::uint32_t>::max()}));
    };
    const desktop_kit::PixelSize size{scaled(kDockWidth), scaled(kDockHeight)};
    if (auto set = p->set_size(kDockWindow, size); !set)
      dock_log().warn("dock par-dessus le jeu, taille : {}", set.error());
    const auto [x, y] = default_dock_position(work_area().default_area, size.width);
    if (auto moved = p->set_position(kDockWindow, x, y); !moved) {
      dock_log().warn("dock par-dessus le jeu, position : {}", moved.error());
    }
    flush_geometry();
  }
  emit_state();
}

void DockFloat::record_position(std::int32_t x, std::int32_t y) {
  if (x < -29999 || y < -29999) return;
  runtime_.with([&](DockFloatRuntime& rt) { rt.pending_position = std::pair{x, y}; });
  geometry_changed_.notify();
}

void DockFloat::record_size(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return;
  runtime_.with([&](DockFloatRuntime& rt) { rt.pending_size = desktop_kit::PixelSize{width, height}; });
  geometry_changed_.notify();
}

bool DockFloat::overlay_stopped() const { return options_.overlay_base_url && !options_.overlay_base_url(); }

void DockFloat::flush_geometry() {
  auto [position, size] = runtime_.with([](DockFloatRuntime& rt) {
    return std::pair{std::exchange(rt.pending_position, std::nullopt), std::exchange(rt.pending_size, std::nullopt)};
  });
  if (!position && !size) return;
  update_prefs([&](FloatPrefs& f) {
    if (position) {
      f.x = position->first;
      f.y = position->second;
    }
    if (size) {
      f.width = size->width;
      f.height = size->height;
    }
  });
}

void DockFloat::on_destroyed() {
  flush_geometry();
  auto [stop, shortcut] = runtime_.with([](DockFloatRuntime& rt) {
    rt.capture = CaptureState::closed;
    rt.capture_error.reset();
    rt.shortcut_error.reset();
    return std::pair{std::exchange(rt.task_stop, std::nullopt), std::exchange(rt.registered_shortcut, std::nullopt)};
  });
  if (stop) stop->cancel();
  if (shortcut) {
    if (auto p = port()) {
      if (auto gone = p->unregister_shortcut(shortcut_service_text(*shortcut)); !gone) {
        dock_log().warn("raccourci {} non libéré : {}", *shortcut, gone.error());
      }
    }
  }
  if (!closing_.load()) update_prefs([](FloatPrefs& f) { f.open = false; });
  emit_state();
}

void DockFloat::on_page_gave_up() {
  stopped_page_.gave_up(port().get());
  emit_state();
}

void DockFloat::close_on_exit() {
  closing_.exchange(true);
  flush_geometry();
  if (auto p = port(); p && p->exists(kDockWindow)) (void)p->destroy(kDockWindow);
}

void DockFloat::on_shortcut(std::string_view service_text) {
  auto registered = runtime_.with([](const DockFloatRuntime& rt) { return rt.registered_shortcut; });
  if (!registered || shortcut_service_text(*registered) != service_text) return;
  dock_log().info("raccourci {} pressé", *registered);
  set_locked(!copy_prefs().locked);
}

void DockFloat::register_shortcut() {
  auto p = port();
  if (!p) return;
  const std::string wanted = copy_prefs().shortcut;
  auto previous =
      runtime_.with([](DockFloatRuntime& rt) { return std::exchange(rt.registered_shortcut, std::nullopt); });
  if (previous) {
    if (auto gone = p->unregister_shortcut(shortcut_service_text(*previous)); !gone) {
      dock_log().warn("raccourci {} non libéré : {}", *previous, gone.error());
    }
  }
  if (auto registered = p->register_shortcut(shortcut_service_text(wanted)); !registered) {
    dock_log().warn("raccourci {} non enregistré : {}", wanted, registered.error());
    runtime_.with([&](DockFloatRuntime& rt) {
      rt.shortcut_error =
          registered.error() == desktop_kit::kShortcutsUnsupported
              ? std::string(
                    "Les raccourcis globaux ne fonctionnent pas sur ce bureau Linux (session X11 requise) : "
                    "verrouille ou déverrouille le dock depuis la fenêtre principale.")
              : fmt::format(
                    "Le raccourci {} n'a pas pu être activé (déjà pris par une autre application ?) : "
                    "choisis-en un autre.",
                    wanted);
    });
    return;
  }
  runtime_.with([&](DockFloatRuntime& rt) {
    rt.registered_shortcut = wanted;
    rt.shortcut_error.reset();
  });
}

void DockFloat::reload_page() {
  if (auto p = port()) (void)p->emit_to(kDockWindow, "dock_float_reload", nullptr);
}

DockWorkArea DockFloat::work_area() {
  auto p = port();
  if (!p) return {};
  return dock_work_area(*p, kDockWindow);
}

DockFloatRuntime DockFloat::runtime_for_testing() const { return runtime_.snapshot(); }

}  // namespace trovalen::dock_float
