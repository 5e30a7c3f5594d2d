#include "irl_display/irl_display.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "base/text.h"
#include "base/ui_events.h"
#include "desktop_kit/link_base.h"
#include "screens/records.h"
#include "screens/store.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/json/object.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace trovalen::irl_display {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace dk = desktop_kit;

constexpr auto irl_log = logging::logger<"trovalen_app">;

constexpr std::string_view kNoServer = "Le serveur d'overlays ne répond pas : réessaie dans un instant.";

// Why the display cannot open while the server is off, and what the streamer can do: stopped
// for good, a new try in an instant changes nothing.
std::string no_server_text(const dk::OverlayServing& served) {
  if (served.state != dk::OverlayServing::State::stopped) return std::string(kNoServer);
  std::string reason = served.reason.value_or("Le serveur d'overlays est arrêté");
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return reason + ". " + served.advice.value_or("Relance Trovalen ZEZA pour le retrouver.");
}

// Both addresses in their normalised form, equal.
bool same_address(std::string_view a, std::string_view b) {
  auto ua = boost::urls::parse_absolute_uri(a);
  auto ub = boost::urls::parse_absolute_uri(b);
  if (!ua || !ub) return false;
  boost::urls::url na(*ua);
  boost::urls::url nb(*ub);
  na.normalize();
  nb.normalize();
  return na.buffer() == nb.buffer();
}

// The address carries a link code ("/k/<code>/") other than `in_force`.
bool refused_code(std::string_view address, std::string_view in_force) {
  const std::size_t at = address.find("/k/");
  if (at == std::string_view::npos) return false;
  std::string_view code = address.substr(at + 3);
  code = code.substr(0, code.find_first_of("/?#"));
  return code != in_force;
}

}  // namespace

bj::value status_to_json(const IrlStatus& status) {
  bj::object o;
  o["on"] = status.on;
  o["open"] = status.open;
  o["monitor"] = status.monitor;
  o["screen_id"] = status.screen_id ? bj::value(*status.screen_id) : bj::value(nullptr);
  o["screen_pages"] = status.screen_pages;
  o["page_stopped"] = status.page_stopped;
  o["restore_error"] = status.restore_error ? bj::value(*status.restore_error) : bj::value(nullptr);
  o["overlay_stopped"] = status.overlay_stopped;
  o["overlay_error"] = status.overlay_error ? bj::value(*status.overlay_error) : bj::value(nullptr);
  o["waiting_overlay"] = status.waiting_overlay;
  o["code_refused"] = status.code_refused;
  return o;
}

IrlDisplay::IrlDisplay(IrlDisplayOptions options)
    : options_(std::move(options)),
      prefs_(options_.prefs),
      stopped_page_(kIrlWindow,
                    {.window = "affichage IRL",
                     .not_opened = "Fenêtre d'affichage non ouverte",
                     .how_to_reopen = "éteindre puis rallumer l'affichage sur la page IRL en ouvre une nouvelle"}) {}

void IrlDisplay::attach_port(std::shared_ptr<dk::WindowPort> port) { port_.replace(std::move(port)); }

std::shared_ptr<dk::WindowPort> IrlDisplay::port() const { return port_.snapshot(); }

IrlPrefs IrlDisplay::prefs_snapshot() const {
  std::lock_guard lock(prefs_mutex_);
  return prefs_;
}

std::vector<MonitorInfo> IrlDisplay::monitors() const { return list_monitors(port().get()); }

void IrlDisplay::update_prefs(const std::function<void(IrlPrefs&)>& change) {
  std::lock_guard lock(prefs_mutex_);
  IrlPrefs next = prefs_;
  change(next);
  if (next == prefs_) return;
  if (auto saved = save_irl_prefs(options_.path, next); !saved) {
    irl_log().warn("réglages de l'affichage IRL non enregistrés : {}", saved.error().message());
  }
  prefs_ = std::move(next);
}

dk::OverlayServing IrlDisplay::overlay() const {
  if (!options_.overlay) return dk::OverlayServing{.state = dk::OverlayServing::State::stopped};
  return options_.overlay();
}

std::expected<std::string, std::string> IrlDisplay::page_address(std::string_view screen_id) const {
  const dk::OverlayServing served = overlay();
  // The link code goes only to the port the server holds.
  if (!served.serves()) return std::unexpected(no_server_text(served));
  std::string address =
      dk::overlay_link_base(served.base_url, options_.link_code) + "/o/w/ecran-" + std::string(screen_id);
  auto parsed = boost::urls::parse_absolute_uri(address);
  if (!parsed) return std::unexpected("Lien de l'écran invalide : " + parsed.error().message());
  return address;
}

std::expected<std::string, std::string> IrlDisplay::irl_screen_id() {
  if (!options_.screens) return std::unexpected(std::string("Écran introuvable."));
  if (auto found = options_.screens->find_irl()) return found->id;
  // Made through the store's own change, so that a change another command makes meanwhile stays.
  const std::string id = screens::new_screen_id();
  auto changed =
      options_.screens->modify([&id](std::vector<screens::Screen>& list) -> std::expected<void, std::string> {
        if (std::any_of(list.begin(), list.end(), [](const screens::Screen& s) { return s.irl; })) return {};
        if (list.size() >= screens::kMaxScreens) return std::unexpected(screens::too_many_screens_text());
        list.push_back(screens::Screen{.id = id,
                                       .name = std::string(kIrlScreenName),
                                       .simultaneous = true,
                                       .gap_ms = 300,
                                       .items = {},
                                       .legend = std::nullopt,
                                       .irl = true});
        return {};
      });
  if (!changed) return std::unexpected(changed.error());
  auto irl = std::find_if(changed->begin(), changed->end(), [](const screens::Screen& s) { return s.irl; });
  if (irl == changed->end()) return std::unexpected(std::string("Écran introuvable."));
  return irl->id;
}

void IrlDisplay::place(dk::WindowPort& port, const MonitorInfo& monitor) {
  (void)port.set_position(kIrlWindow, monitor.x, monitor.y);
  (void)port.set_size(kIrlWindow, {monitor.width, monitor.height});
}

std::expected<IrlStatus, std::string> IrlDisplay::open(bool on) {
  std::lock_guard serial(open_mutex_);
  // The streamer switches it: what the restore at the start said is old news.
  restore_error_.replace(std::nullopt);
  return switch_to(on);
}

std::expected<IrlStatus, std::string> IrlDisplay::reopen() {
  std::lock_guard serial(open_mutex_);
  auto opened = switch_to(true);
  if (!opened) {
    restore_error_.replace("L'affichage IRL ne s'est pas rallumé au lancement de l'app : " + opened.error());
    emit_state();
  }
  return opened;
}

std::expected<IrlStatus, std::string> IrlDisplay::switch_to(bool on) {
  if (!on) {
    waiting_overlay_.store(false);
    close_window();
    stopped_page_.clear();
    update_prefs([](IrlPrefs& p) { p.on = false; });
    return emit_state();
  }
  auto p = port();
  // Without the shell's windows no monitor is listed, and the switch fails below.
  std::expected<dk::PageOpening, std::string> opening = dk::PageOpening{};
  if (p) opening = stopped_page_.begin_opening(*p);
  if (!opening) return std::unexpected(opening.error());
  auto id = irl_screen_id();
  if (!id) return std::unexpected(id.error());
  // Set before the server is asked: when it starts serving meanwhile, its news finds the display
  // waiting and opens it.
  waiting_overlay_.store(true);
  if (overlay().state == dk::OverlayServing::State::waiting) {
    update_prefs([](IrlPrefs& prefs) { prefs.on = true; });
    restore_error_.replace(std::nullopt);
    return emit_state();
  }
  waiting_overlay_.store(false);
  auto address = page_address(*id);
  if (!address) return std::unexpected(address.error());
  auto monitor = choose_irl_monitor(prefs_snapshot(), list_monitors(p.get()));
  if (!monitor) return std::unexpected(monitor.error());
  if (p->exists(kIrlWindow)) {
    auto shown = p->current_url(kIrlWindow);
    if (shown && same_address(*shown, *address)) {
      given_address_.replace(*address);
    } else if (p->navigate(kIrlWindow, *address)) {
      given_address_.replace(*address);
    }
    place(*p, *monitor);
  } else {
    if (!options_.app_local_data_dir) {
      return std::unexpected(std::string("Dossier local de l'application introuvable."));
    }
    dk::WindowSpec spec{.label = std::string(kIrlWindow),
                        .page = *address,
                        .title = std::string(kIrlTitle),
                        .width = monitor->width,
                        .height = monitor->height,
                        .min_width = 0,
                        .min_height = 0,
                        .always_on_top = true,
                        .resizable = false,
                        .profile_folder = (*options_.app_local_data_dir / kIrlProfileFolder).string()};
    if (auto built = p->build(spec); !built) {
      return std::unexpected(with_full_stop("Fenêtre d'affichage non ouverte : " + built.error()));
    }
    given_address_.replace(*address);
    place(*p, *monitor);
    if (auto through = p->set_ignore_mouse(kIrlWindow, true); !through) {
      irl_log().warn("affichage IRL, clics traversants : {}", through.error());
    }
    if (auto shown = p->show(kIrlWindow); !shown) irl_log().warn("affichage IRL, affichage : {}", shown.error());
  }
  // Its page gave up meanwhile: the window is going, and the status the give-up sent says so.
  if (auto still = stopped_page_.check_opening(*opening); !still) return std::unexpected(still.error());
  update_prefs([](IrlPrefs& prefs) { prefs.on = true; });
  restore_error_.replace(std::nullopt);
  return emit_state();
}

void IrlDisplay::close_window() {
  auto p = port();
  if (!p || !p->exists(kIrlWindow)) return;
  if (auto destroyed = p->destroy(kIrlWindow); !destroyed) {
    irl_log().warn("affichage IRL, fermeture : {}", destroyed.error());
  }
}

IrlStatus IrlDisplay::build_status() {
  const IrlPrefs prefs = prefs_snapshot();
  IrlStatus status{.on = prefs.on, .monitor = prefs.monitor};
  std::optional<screens::Screen> irl = options_.screens ? options_.screens->find_irl() : std::nullopt;
  if (!irl) {
    close_window();
  } else {
    status.screen_id = irl->id;
    for (const auto& row : options_.screens->queue_status()) {
      if (row.screen == irl->id) {
        status.screen_pages = row.counts.pages;
        break;
      }
    }
  }
  const dk::StoppedPageView shown = stopped_page_.view(port().get());
  status.open = shown.open;
  status.page_stopped = shown.page_stopped;
  status.restore_error = restore_error_.snapshot();
  const dk::OverlayServing served = overlay();
  status.overlay_stopped = !served.serves();
  // Stopped for good with what to do about it: the page says both.
  if (status.overlay_stopped) status.overlay_error = served.advice ? no_server_text(served) : served.reason;
  status.waiting_overlay = waiting_overlay_.load() && !status.open;
  if (status.open) {
    status.code_refused =
        refused_code(given_address_.snapshot(), options_.link_code ? options_.link_code() : std::string());
  }
  return status;
}

IrlStatus IrlDisplay::emit_state() {
  IrlStatus status = build_status();
  if (options_.ui) emit_or_log(*options_.ui, "irl_display_state", status_to_json(status));
  return status;
}

std::expected<IrlStatus, std::string> IrlDisplay::set_monitor(std::uint64_t index) {
  const std::vector<MonitorInfo> list = monitors();
  if (index >= list.size()) return std::unexpected(std::string("Cet écran n'est plus branché."));
  const MonitorInfo& chosen = list[index];
  update_prefs([&](IrlPrefs& p) {
    p.monitor = index;
    p.monitor_name = chosen.name;
  });
  if (auto p = port(); p && p->exists(kIrlWindow)) place(*p, chosen);
  return emit_state();
}

std::expected<IrlStatus, std::string> IrlDisplay::wipe() {
  std::optional<screens::Screen> irl = options_.screens ? options_.screens->find_irl() : std::nullopt;
  if (!irl) return std::unexpected(std::string("L'écran « Affichage IRL » n'existe pas encore."));
  if (!options_.screens->find(irl->id)) return std::unexpected(std::string("Écran introuvable."));
  if (auto queue = options_.screens->find_queue(irl->id)) {
    (void)queue->clear();
    queue->clear_current();
  }
  if (auto p = port(); p && p->exists(kIrlWindow)) {
    if (auto reloaded = p->run_script(kIrlWindow, "location.reload()"); !reloaded) {
      irl_log().warn("affichage IRL, rechargement : {}", reloaded.error());
    }
  }
  return emit_state();
}

void IrlDisplay::on_page_gave_up() {
  stopped_page_.gave_up(port().get());
  emit_state();
}

void IrlDisplay::on_overlay_serving() {
  if (!waiting_overlay_.load()) return;
  auto work = [self = shared_from_this()] { self->open_when_served(); };
  if (options_.blocking) {
    asio::post(options_.blocking, std::move(work));
  } else {
    work();
  }
}

void IrlDisplay::open_when_served() {
  std::lock_guard serial(open_mutex_);
  // Switched off meanwhile, or opened by a switch that found the server serving.
  if (!waiting_overlay_.load()) return;
  auto opened = switch_to(true);
  if (opened) return;
  waiting_overlay_.store(false);
  irl_log().warn("affichage IRL non ouvert au démarrage du serveur d'overlays : {}", opened.error());
  restore_error_.replace("L'affichage IRL ne s'est pas ouvert au démarrage du serveur d'overlays : " + opened.error());
  emit_state();
}

void IrlDisplay::on_link_code_renewed() {
  {
    // After a switch under way, which takes the code in force when it builds the address.
    std::lock_guard serial(open_mutex_);
    auto p = port();
    std::optional<screens::Screen> irl = options_.screens ? options_.screens->find_irl() : std::nullopt;
    if (p && irl && p->exists(kIrlWindow)) {
      // Without a server that serves there is no address to give, and nothing reaches the window.
      if (auto address = page_address(irl->id)) {
        auto shown = p->current_url(kIrlWindow);
        if (shown && same_address(*shown, *address)) {
          given_address_.replace(*address);
        } else if (auto moved = p->navigate(kIrlWindow, *address); moved) {
          given_address_.replace(*address);
        } else {
          irl_log().warn("affichage IRL, nouveau code des liens : {}", moved.error());
        }
      }
    }
  }
  emit_state();
}

void IrlDisplay::restore() {
  if (!prefs_snapshot().on || !options_.executor) return;
  asio::co_spawn(options_.executor, restore_task(), asio::detached);
}

asio::awaitable<std::expected<IrlStatus, std::string>> IrlDisplay::restore_task() {
  auto self = shared_from_this();
  auto work = [self] { return self->reopen(); };
  // (No co_await inside a conditional expression: g++ 12 miscompiles it.)
  std::expected<IrlStatus, std::string> opened = std::unexpected(std::string());
  if (options_.blocking) {
    opened = co_await async::spawn_blocking(options_.blocking, std::move(work));
  } else {
    opened = work();
  }
  if (!opened) irl_log().warn("affichage IRL non rouvert : {}", opened.error());
  co_return opened;
}

}  // namespace trovalen::irl_display
