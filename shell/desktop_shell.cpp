#include "shell/desktop_shell.h"

#include "app/exit.h"
#include "async/runtime.h"
#include "base/files.h"
#include "base/logging.h"
#include "base/version.h"
#include "dock_float/dock_float.h"
#include "irl_display/irl_display.h"
#include "platform/global_shortcuts.h"
#include "settings/settings.h"
#include "shell/bridge_requests.h"
#include "shell/desktop_notifier.h"
#include "shell/dock_float_control.h"
#include "shell/dock_float_port.h"
#include "shell/global_shortcut_handler.h"
#include "shell/overlay_view_key.h"
#include "shell/qt_french.h"
#include "shell/qt_text.h"
#include "shell/shell_identity.h"
#include "shell/startup_env.h"
#include "shell/tray_icon.h"
#include "shell/tray_refresh.h"
#include "shell/window_port_qt.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWindow>
#include <cstddef>

namespace trovalen::shell {
namespace {

namespace asio = boost::asio;
using commands::CommandResult;

constexpr auto desktop_shell_log = logging::logger<"trovalen_app">;

// The name of the connection to a bus the options name for the desktop's notifications.
const QString kNotificationsBus = QStringLiteral("trovalen-notifications");

QUrl app_url(std::string_view path) { return QUrl(qs(fmt::format("{}://{}{}", kAppScheme, kAppHost, path))); }

// The shell's mark on its own pages, and the web channel's client library, given to the top
// document of every page before its scripts run. Only the application's origin gets them.
QString page_preamble() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QString library;
  if (file.open(QIODevice::ReadOnly)) {
    library = QString::fromUtf8(file.readAll());
  } else {
    desktop_shell_log().error("bibliothèque du canal web introuvable : les pages n'atteindront pas le programme");
  }
  return QStringLiteral("if (location.origin === '") + qs(kAppOrigin) + QStringLiteral("') {\n") + library +
         QStringLiteral(
             "\nwindow.QWebChannel = QWebChannel;\n"
             "Object.defineProperty(window, '__TROVALEN_SHELL__', {value: true});\n}\n");
}

// A check of the updater, or a download, replying on the UI thread. A build that cannot update
// itself (no signing key or no address) is an answer, {"unavailable": "not_configured"}, that the
// page words; other failures are the updater's sentence.
asio::awaitable<void> updater_check(updater::Updater updater, std::chrono::milliseconds timeout,
                                    PageHost::Reply reply) {
  auto result = co_await updater.check(timeout);
  if (!result && result.error().kind == updater::UpdateErrorKind::kNotConfigured) {
    reply(boost::json::value(boost::json::object{{"unavailable", "not_configured"}}));
  } else if (!result) {
    reply(std::unexpected(result.error().message));
  } else if (!*result) {
    reply(boost::json::value(nullptr));
  } else {
    reply(boost::json::value(boost::json::object{{"version", (*result)->version}, {"notes", (*result)->notes}}));
  }
}

asio::awaitable<void> updater_install(updater::Updater updater, PageHost::Progress progress, PageHost::Reply reply) {
  updater::ProgressFn on_progress = [progress](const updater::DownloadEvent& e) {
    boost::json::object o;
    if (auto* s = std::get_if<updater::DownloadStarted>(&e)) {
      o["kind"] = "started";
      o["content_length"] = s->content_length ? boost::json::value(*s->content_length) : boost::json::value(nullptr);
    } else if (auto* c = std::get_if<updater::DownloadChunk>(&e)) {
      o["kind"] = "progress";
      o["chunk_length"] = c->chunk_length;
    } else {
      o["kind"] = "finished";
    }
    progress(std::move(o));
  };
  auto result = co_await updater.download_and_install(std::move(on_progress));
  if (!result) {
    reply(std::unexpected(result.error().message));
  } else {
    reply(boost::json::value(nullptr));
  }
}

}  // namespace

QIcon application_icon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf5, 0xc5, 0x42));
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    p.setPen(QColor(0x14, 0x15, 0x1a));
    QFont font;
    font.setBold(true);
    font.setPixelSize(static_cast<int>(size * 0.62));
    p.setFont(font);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Z"));
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

Shell::Shell(ShellOptions options) : options_(std::move(options)), runtime_(*options_.runtime), token_(options_.token) {
  minimized_ = has_minimized_switch(options_.args);
  dispatcher_ = std::make_shared<QtUiDispatcher>(this);
  ui_events_ = std::make_unique<ShellUiEvents>(
      dispatcher_, [this](const std::string& name, const std::string& payload) { broadcast(name, payload); });
  icon_ = application_icon();
  QApplication::setWindowIcon(icon_);
  qt_french_ = install_qt_french();

  // The updater and the global shortcuts, in the order the shell takes its services; dialogs
  // and restart need nothing set up. The commands come with the back end (`setup`).
  updater_.emplace(updater::default_updater_config(), runtime_.blocking_pool());
  // Presses come on the service's own thread: they are handed to the UI thread.
  shortcuts_ = platform::make_global_shortcuts(
      [ui = dispatcher_, self = QPointer<Shell>(this)](std::string_view id, platform::ShortcutState state) {
        (void)ui->post([self, id = std::string(id), state] {
          if (self) on_global_shortcut(self->dock_, id, state);
        });
      });

  // A named profile keeps its storage on disk (the pages keep settings in local storage).
  profile_ = new QWebEngineProfile(qs(kProfileName), this);
  if (!options_.web_data_dir.empty()) {
    // The user's alone, as every folder of the user's data: the engine makes what it lacks with the
    // umask's rights.
    for (const char* part : {"storage", "cache"}) {
      std::error_code ignored;  // the engine says what it cannot make
      files::make_folders(options_.web_data_dir / part, ignored);
    }
    profile_->setPersistentStoragePath(QString::fromStdString((options_.web_data_dir / "storage").string()));
    profile_->setCachePath(QString::fromStdString((options_.web_data_dir / "cache").string()));
  }
  if (options_.memory_http_cache_for_testing) profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->installUrlSchemeHandler(QByteArray(kAppScheme.data(), static_cast<qsizetype>(kAppScheme.size())),
                                    &scheme_handler_);
  // The application's pages send no Referer to the overlay server from their scheme: the key
  // made here goes with their requests to it instead, so that their framed previews are known.
  overlay_view_key_ = new_overlay_view_key();
  if (overlay_view_key_.empty())
    desktop_shell_log().warn("aléa du système indisponible : les aperçus intégrés seront refusés");
  profile_->setUrlRequestInterceptor(new OverlayViewKeyInterceptor(overlay_view_key_, overlay_port_, profile_));
  QWebEngineScript preamble;
  preamble.setName(QStringLiteral("trovalen-shell"));
  preamble.setSourceCode(page_preamble());
  preamble.setInjectionPoint(QWebEngineScript::DocumentCreation);
  preamble.setWorldId(QWebEngineScript::MainWorld);
  preamble.setRunsOnSubFrames(false);
  profile_->scripts()->insert(preamble);

  // The window of the configuration; the start mode may hide it once the setup step ran.
  create_main_window();
  // Where no tray can show an icon, a hidden window could never come back: a "--minimized"
  // start shows the main window minimised, here, before the setup step opens the back end's
  // stores. Showing a window makes its graphics context, which waits for the GL library's lock;
  // the web engine's graphics thread, meeting a display that went away, keeps that lock for good
  // while it waits for the stop's saves, and a window made after that point would hold the UI
  // thread for ever (no signal read, nothing saved). Until the stores open, such a thread ends
  // the process at once instead.
  notification_area_ = options_.notification_area.value_or(QSystemTrayIcon::isSystemTrayAvailable());
  if (minimized_ && !notification_area_) {
    if (ShellWindow* main = window(kMainWindow)) {
      desktop_shell_log().info("pas de zone de notification : la fenêtre s'ouvre réduite");
      main->showMinimized();
    }
  }
  // A bus of its own is joined now, as the toolkit joins the session bus while the application
  // starts: the notifications later go over a connection made, whatever the bus does meanwhile.
  if (options_.notifications_bus) make_notifier();
}

Shell::~Shell() {
  dispatcher_->close();
  tray_icon_.reset();
  notifier_.reset();
  // A bus of its own is this shell's alone: the next one connects to its own bus.
  if (options_.notifications_bus) QDBusConnection::disconnectFromBus(kNotificationsBus);
  for (auto& [label, w] : windows_) {
    if (!w) continue;
    w->detach();
    delete w.data();
  }
  windows_.clear();
  for (auto& [folder, profile] : tool_profiles_) delete profile.data();
  tool_profiles_.clear();
  delete profile_;
  profile_ = nullptr;
}

ShellWindow* Shell::window(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

ShellWindow* Shell::create_main_window() {
  auto* w = new ShellWindow(std::string(kMainWindow), profile_, this, this);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(qs(kProductTitle));
  w->setMinimumSize(kMainMinWidth, kMainMinHeight);
  w->resize(kMainWidth, kMainHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    const Placement placement = place_window(Rect{area.x(), area.y(), area.width(), area.height()},
                                             Size{kMainWidth, kMainHeight}, Size{kMainMinWidth, kMainMinHeight});
    w->setMinimumSize(placement.minimum.width, placement.minimum.height);
    w->setGeometry(placement.geometry.x, placement.geometry.y, placement.geometry.width, placement.geometry.height);
  }
  windows_[std::string(kMainWindow)] = w;
  w->load(app_url(kMainPage));
  if (!minimized_) w->show();
  return w;
}

ShellWindow* Shell::open_window(const std::string& label, std::string_view page_path) {
  if (ShellWindow* existing = window(label)) {
    existing->show();
    return existing;
  }
  auto* w = new ShellWindow(label, profile_, this, this);
  w->setAttribute(Qt::WA_DeleteOnClose);
  windows_[label] = w;
  disable_browser_menu(*w, false);
  w->load(app_url(page_path));
  w->show();
  return w;
}

QWebEngineProfile* Shell::tool_profile(const desktop_kit::WindowSpec& spec) {
  if (spec.profile_folder.empty()) return profile_;
  auto found = tool_profiles_.find(spec.profile_folder);
  if (found != tool_profiles_.end() && found->second) return found->second;
  // Its own storage, no shell preamble (the page gets no bridge), the overlay view key on its
  // requests to the overlay server, and media that play without a gesture.
  auto* profile = new QWebEngineProfile(qs(fmt::format("{}-{}", kProfileName, spec.label)), this);
  const std::filesystem::path folder(spec.profile_folder);
  profile->setPersistentStoragePath(QString::fromStdString((folder / "storage").string()));
  profile->setCachePath(QString::fromStdString((folder / "cache").string()));
  if (options_.memory_http_cache_for_testing) profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setUrlRequestInterceptor(new OverlayViewKeyInterceptor(overlay_view_key_, overlay_port_, profile));
  profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  tool_profiles_[spec.profile_folder] = profile;
  return profile;
}

ShellWindow* Shell::build_tool_window(const desktop_kit::WindowSpec& spec) {
  if (exiting_) return nullptr;
  auto* w = new ShellWindow(spec.label, tool_profile(spec), this, this);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                    (spec.always_on_top ? Qt::WindowStaysOnTopHint : Qt::WindowType(0)));
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->setAttribute(Qt::WA_TranslucentBackground);
  w->set_page_background(Qt::transparent);
  w->set_page_given_up(PageGivenUp::hide_window);
  w->setWindowTitle(qs(spec.title));
  w->resize(static_cast<int>(spec.width), static_cast<int>(spec.height));
  w->setMinimumSize(static_cast<int>(spec.min_width), static_cast<int>(spec.min_height));
  windows_[spec.label] = w;
  disable_browser_menu(*w, false);
  if (spec.page.starts_with("http://")) {
    w->load(QUrl(qs(spec.page)));
  } else {
    w->load(app_url(fmt::format("/{}", spec.page)));
  }
  return w;
}

void Shell::disable_browser_menu(ShellWindow& window, bool allow_clipboard_read) {
  // The pages show their own menus; the engine's never opens. Reading the clipboard (the
  // interface's « Coller ») is allowed without a prompt where asked.
  window.setContextMenuPolicy(Qt::NoContextMenu);
  window.set_page_clipboard_read(allow_clipboard_read);
}

std::expected<void, std::string> Shell::setup(const SetupEnv& env) {
  // 1. The back end.
  SetupEnv with_key = env;
  with_key.overlay_view_key = overlay_view_key_;
  with_key.on_overlay_bound = [port = overlay_port_, guard = &guard_,
                               then = env.on_overlay_bound](std::uint16_t bound) {
    port->store(bound);
    // The display window may load the screen pages of that port only.
    guard->set_overlay_port(bound);
    if (then) then(bound);
  };
  auto state = setup_state(with_key, token_);
  if (!state) return std::unexpected(state.error());
  state_ = *state;
  command_context_ = std::make_shared<commands::CommandContext>(commands::CommandContext{
      ui_events_.get(), runtime_.executor(), runtime_.blocking_pool(), {}, picked_folders_, saved_files_});

  // 2. The main window's browser menu.
  if (ShellWindow* main = window(kMainWindow)) disable_browser_menu(*main, true);

  // 3-4. The floating dock: its windows, then its controller; it opens again when it was open
  // at the last exit (not in the "--minimized" mode).
  if (state_->dock_float) {
    window_port_ = std::make_shared<QtWindowPort>(this);
    state_->dock_float->attach_port(window_port_);
    register_dock_float(dock_float_control(state_->dock_float));
    if (!minimized_) state_->dock_float->restore();
  }
  // The IRL display, over the same windows; switched on again when it was on at the last exit.
  if (state_->irl_display) {
    if (!window_port_) window_port_ = std::make_shared<QtWindowPort>(this);
    state_->irl_display->attach_port(window_port_);
    if (!minimized_) state_->irl_display->restore();
  }

  // 5. The tray.
  build_tray();

  // 6. The start mode: with "--minimized" every window stays hidden, the tray icon the way back.
  // The start's warnings then wait for the main window to be shown (the back end keeps them until
  // its page, seen, asks for them): meanwhile the tray says so. Where no tray can show an icon,
  // the main window is already shown minimised (see the constructor), and the desktop's
  // notification says what waits.
  if (minimized_) {
    if (notification_area_) {
      for (auto& [label, w] : windows_) {
        if (w) w->hide();
      }
    }
    if (const std::size_t waiting = state_->warnings ? state_->warnings->snapshot().size() : 0; waiting > 0) {
      desktop_shell_log().info("zone de notification : {} message(s) du démarrage à lire", waiting);
      tray_model_->set_waiting_notices(waiting);
      // Whatever becomes of the notification, the warnings wait with the back end for the window.
      desktop_notice(tray_waiting_message(waiting), {});
    }
  }

  // 7. The main-window pause.
  set_up_ = true;
  start_window_sleep();
  return {};
}

void Shell::build_tray() {
  std::string status = tray_status_text(state_ ? zeza_status_snapshot(*state_->zeza_state) : ZezaStatus{ZezaIdle{}});
  DockMenuState dock = dock_ ? dock_->menu_state() : DockMenuState{};
  tray_model_ = std::make_shared<TrayMenuModel>(status, dock);
  if (dock_) {
    dock_->add_state_listener(
        [ui = dispatcher_, menu = tray_model_](const DockMenuState& s) { refresh_dock_entries(s, *ui, menu); });
  }
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_icon_ = std::make_unique<TrayIcon>(
        tray_model_, icon_, [this](const std::string& id) { tray_entry_chosen(id); },
        [this](TrayActivation a) { tray_activated(a); });
  } else {
    desktop_shell_log().info("pas de zone de notification : l'icône n'est pas affichée");
  }
  runtime_.spawn(tray_refresh_task(state_ ? state_->zeza_state : nullptr, status, dispatcher_, tray_model_));
}

void Shell::register_dock_float(std::shared_ptr<DockFloatControl> dock) {
  if (dock_ || !dock) return;
  dock_ = std::move(dock);
  if (tray_model_) {
    dock_->add_state_listener(
        [ui = dispatcher_, menu = tray_model_](const DockMenuState& s) { refresh_dock_entries(s, *ui, menu); });
    refresh_dock_entries(dock_->menu_state(), *dispatcher_, tray_model_);
  }
}

void Shell::tray_entry_chosen(const std::string& id) {
  TrayActionContext ctx;
  ctx.show_main_window = [this] { show_main_window(); };
  ctx.request_exit = [this] { request_exit(); };
  ctx.dock = dock_;
  ctx.spawn = [this](std::function<void()> work) { asio::post(runtime_.executor(), std::move(work)); };
  run_tray_action(tray_menu_action(id), ctx);
}

void Shell::tray_activated(TrayActivation activation) {
  if (tray_activation_shows_main(activation)) show_main_window();
}

void Shell::show_main_window() {
  if (exiting_) return;
  ShellWindow* w = window(kMainWindow);
  if (!w) {
    // The main window was closed while the program went on (another window open): the way
    // back to the program is a new one.
    w = create_main_window();
    disable_browser_menu(*w, true);
  }
  if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  w->show();
  w->raise();
  w->activateWindow();
}

void Shell::start_window_sleep() {
  // From here on the check runs at each event that changes what can be seen of the main window
  // (shown, hidden, minimised, restored, resized, focused): Qt reports them all, so nothing polls.
  check_main_window();
}

void Shell::check_main_window() {
  ShellWindow* w = window(kMainWindow);
  if (!w) return;
  MainWindowLook look{w->isVisible(), w->isMinimized(), w->width(), w->height()};
  if (auto visible = drawing_.update(main_window_can_be_seen(look))) {
    w->set_page_visible(*visible);
    // Seen: its page shows the start's warnings, and the tray has nothing more to say of them.
    if (*visible && tray_model_) tray_model_->set_waiting_notices(0);
  }
}

void Shell::request_exit() {
  if (exiting_) return;
  exiting_ = true;
  // The exit is asked: the floating dock is marked closing and its window goes; from then on no
  // worker waits for a window call (the event loop ends).
  if (dock_) dock_->close_on_exit();
  if (window_port_) window_port_->close();
  if (tray_icon_) tray_icon_->hide();
  for (auto& [label, w] : windows_) {
    if (w) w->hide();
  }
  QCoreApplication::exit(0);
}

void Shell::run_exit_sequence() {
  if (exit_sequence_done_) return;
  exit_sequence_done_ = true;
  exiting_ = true;
  // Nothing of the program stays on the desktop once it ends.
  if (notifier_) notifier_->withdraw();
  if (window_port_) window_port_->close();
  trovalen::run_exit_sequence(state_, token_, runtime_);
}

void Shell::run_exit_sequence_without_windows() {
  if (exit_sequence_done_) return;
  exiting_ = true;
  // The port refuses every window call first, so that the dock's close only records its place.
  if (window_port_) window_port_->close();
  if (dock_) dock_->close_on_exit();
  run_exit_sequence();
}

bool Shell::window_event(const std::string& label, const WindowEvent& event) {
  bool prevent = false;
  if (set_up_ && !exiting_) {
    WindowEventContext ctx{state_, dock_, this, notification_area_};
    prevent = window_event_handler(label, event, ctx);
    if (closing_ends_program(label, event, prevent, notification_area_)) request_exit();
  }
  if (event.kind == WindowEventKind::destroyed) {
    windows_.erase(label);
    // With no window left the application ends, as when its last window closes.
    if (windows_.empty() && !exiting_) request_exit();
  }
  return prevent;
}

void Shell::hide_window(std::string_view label) {
  if (ShellWindow* w = window(label)) w->hide();
}

void Shell::desktop_notice(std::string_view text, std::function<void(bool said)> said) {
  if (tray_icon_ && QSystemTrayIcon::supportsMessages()) {
    tray_icon_->notify(std::string(kProductTitle), std::string(text));
    if (said) said(true);
    return;
  }
  make_notifier();
  notifier_->notify(std::string(kProductTitle), std::string(text), std::move(said));
}

void Shell::make_notifier() {
  if (notifier_) return;
  QDBusConnection bus = options_.notifications_bus
                            ? QDBusConnection::connectToBus(qs(*options_.notifications_bus), kNotificationsBus)
                            : QDBusConnection::sessionBus();
  notifier_ = std::make_unique<DesktopNotifier>(
      bus, [this] { show_main_window(); }, nullptr,
      options_.notification_answer_limit.value_or(DesktopNotifier::kDefaultAnswerLimit));
}

void Shell::emit_event(std::string_view name, boost::json::value payload) {
  (void)ui_events_->emit(name, std::move(payload));
}

void Shell::broadcast(const std::string& name, const std::string& payload) {
  for (auto& [label, w] : windows_) {
    if (w && w->shell_page() && w->shell_page()->bridge()) w->shell_page()->bridge()->deliver(name, payload);
  }
}

PageHost::Reply Shell::on_ui(Reply reply) {
  return [dispatcher = dispatcher_, reply = std::move(reply)](CommandResult result) mutable {
    if (QtUiDispatcher::on_ui_thread()) {
      reply(std::move(result));
      return;
    }
    (void)dispatcher->post(
        [reply = std::move(reply), result = std::move(result)]() mutable { reply(std::move(result)); });
  };
}

bool Shell::command_allowed_in(const std::string& label, const std::string& name) const {
  return label == kMainWindow || !state_ || !state_->commands.main_window_only(name);
}

void Shell::run_command(const std::string& label, const std::string& name, boost::json::value args, Reply reply) {
  Reply answer = on_ui(std::move(reply));
  if (!command_context_) {
    answer(std::unexpected(std::string("L'application n'a pas fini de démarrer.")));
    return;
  }
  // Each call knows the window it came from.
  auto context = std::make_shared<commands::CommandContext>(*command_context_);
  context->window = label;
  if (!state_->commands.invoke(std::move(context), name, std::move(args), answer)) {
    answer(std::unexpected(commands::unknown_command_text(name)));
  }
}

void Shell::run_shell_operation(const std::string& label, ShellOperation op, boost::json::value args, Reply reply,
                                Progress progress) {
  Reply answer = on_ui(std::move(reply));
  switch (op) {
    case ShellOperation::app_version: answer(boost::json::value(kAppVersion)); return;
    case ShellOperation::dialog_open: open_dialog(label, false, std::move(args), std::move(answer)); return;
    case ShellOperation::dialog_save: open_dialog(label, true, std::move(args), std::move(answer)); return;
    case ShellOperation::process_restart:
      restart_requested_ = true;
      answer(boost::json::value(nullptr));
      request_exit();
      return;
    case ShellOperation::updater_check: {
      std::chrono::milliseconds timeout = updater::kCheckTimeout;
      if (auto* o = args.if_object()) {
        if (auto* t = o->if_contains("timeoutMs"); t && t->is_number()) {
          auto ms = t->to_number<double>();
          if (ms > 0 && ms < 3'600'000) timeout = std::chrono::milliseconds(static_cast<long long>(ms));
        }
      }
      runtime_.spawn(updater_check(*updater_, timeout, std::move(answer)));
      return;
    }
    case ShellOperation::updater_download_and_install: {
      Progress on_ui_progress = [dispatcher = dispatcher_, progress = std::move(progress)](boost::json::value v) {
        (void)dispatcher->post([progress, v = std::move(v)]() mutable { progress(std::move(v)); });
      };
      runtime_.spawn(updater_install(*updater_, std::move(on_ui_progress), std::move(answer)));
      return;
    }
    case ShellOperation::window_start_dragging: {
      ShellWindow* w = window(label);
      QWindow* handle = w ? w->windowHandle() : nullptr;
      if (!handle || !handle->startSystemMove()) {
        answer(std::unexpected(std::string("La fenêtre ne peut pas être déplacée.")));
        return;
      }
      answer(boost::json::value(nullptr));
      return;
    }
    case ShellOperation::event_listen:
    case ShellOperation::event_unlisten: answer(std::unexpected(std::string("Opération traitée par la page."))); return;
  }
}

void Shell::open_dialog(const std::string& label, bool save, boost::json::value args, Reply reply) {
  auto request = save ? parse_save_dialog(args) : parse_open_dialog(args);
  if (!request) {
    reply(std::unexpected(request.error()));
    return;
  }
  auto* dialog = new QFileDialog(window(label), request->title ? qs(*request->title) : QString());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
  } else if (request->directory) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog->setFileMode(request->multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  QStringList filters;
  for (const DialogFilter& f : request->filters) filters << qs(dialog_name_filter(f));
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  if (save && !request->filters.empty()) {
    // A name typed without a suffix takes the chosen filter's (« mes-fans » is saved as
    // mes-fans.json), so that the import of that kind, which lists its own suffix only, shows it;
    // the dialog adds it before it asks whether to replace a file, and returns the name it made.
    dialog->setDefaultSuffix(qs(dialog_default_suffix(request->filters.front())));
    connect(dialog, &QFileDialog::filterSelected, dialog,
            [dialog, filters, kinds = request->filters](const QString& chosen) {
              const qsizetype at = filters.indexOf(chosen);
              if (at >= 0) dialog->setDefaultSuffix(qs(dialog_default_suffix(kinds[static_cast<std::size_t>(at)])));
            });
  }
  // The music folder for a sound, the home folder otherwise: never the program's working folder.
  DialogFolders folders;
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (!music.isEmpty() && QFileInfo(music).isDir()) folders.music = music.toStdString();
  folders.home = QDir::homePath().toStdString();
  const DialogStart start = dialog_start(*request, folders);
  dialog->setDirectory(qs(start.folder.string()));
  if (!start.file.empty()) dialog->selectFile(qs(start.file));
  bool many = !save && request->multiple;
  // A folder the streamer picked here is one the pages of this window may then name; a file chosen
  // in the save dialog, one they may then have written.
  std::shared_ptr<commands::PickedFolders> picks =
      save ? saved_files_ : (request->directory ? picked_folders_ : nullptr);
  connect(dialog, &QFileDialog::finished, dialog, [dialog, reply, many, picks, label](int result) {
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
      reply(boost::json::value(nullptr));
      return;
    }
    if (many) {
      boost::json::array paths;
      for (const QString& p : dialog->selectedFiles()) {
        if (picks) picks->record(label, p.toStdString());
        paths.emplace_back(p.toStdString());
      }
      reply(boost::json::value(std::move(paths)));
      return;
    }
    const std::string chosen = dialog->selectedFiles().front().toStdString();
    if (picks) picks->record(label, chosen);
    reply(boost::json::value(chosen));
  });
  dialog->open();
}

void Shell::console_message(const std::string& label, const QString& message, bool error) {
  if (console_listener_) console_listener_(label, message);
  // The engine reports size observations it holds back to the next frame as an error, also for the
  // observers of its own controls; they are delivered then, so no page's script failed.
  if (error && message == QStringLiteral("ResizeObserver loop limit exceeded")) return;
  if (error && console_error_listener_) console_error_listener_(label, message);
}

}  // namespace trovalen::shell
