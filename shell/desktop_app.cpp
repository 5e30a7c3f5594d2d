#include "shell/desktop_app.h"

#include "app/state_builder.h"
#include "async/runtime.h"
#include "base/files.h"
#include "base/logging.h"
#include "base/version.h"
#include "net/network_stop.h"
#include "platform/data_folder.h"
#include "platform/display_loss.h"
#include "platform/folders.h"
#include "shell/app_scheme.h"
#include "shell/desktop_shell.h"
#include "shell/exit_guard.h"
#include "shell/numeric_locale.h"
#include "shell/qt_text.h"
#include "shell/single_instance.h"
#include "shell/startup_env.h"
#include "shell/stop_signals.h"

#include <fmt/format.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace trovalen::shell {
namespace {

constexpr auto desktop_app_log = logging::logger<"trovalen_app">;

// Qt's own messages join the application's log.
void qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  auto& qt = logging::logger<"trovalen_app::qt">();
  std::string text = message.toStdString();
  // The engine's report of its graphics set-up is for diagnosis only.
  if (context.category && std::string_view(context.category).starts_with("qt.webenginecontext")) type = QtDebugMsg;
  switch (type) {
    case QtDebugMsg: qt.debug("{}", text); break;
    case QtInfoMsg: qt.info("{}", text); break;
    case QtWarningMsg: qt.warn("{}", text); break;
    case QtCriticalMsg:
    case QtFatalMsg: qt.error("{}", text); break;
  }
}

// Stops the back end's threads, but never waits on them for ever: blocking work stuck past the
// exit (a hung disk, a program that never answers) must not keep the process alive with its
// windows gone. Returns false when the limit passed.
bool stop_runtime_within(async::Runtime& runtime, std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  auto stopped = done->get_future();
  std::thread stopper([&runtime, done] {
    runtime.stop_and_join();
    done->set_value();
  });
  if (stopped.wait_for(limit) == std::future_status::ready) {
    stopper.join();
    return true;
  }
  stopper.detach();
  return false;
}

// The end of the back end after the exit sequence; ends the process at once when its threads
// do not stop in time.
void stop_back_end(async::Runtime& runtime, int status) {
  // What the exit sequence started on the network since it gave up what was under way.
  if (auto line = net::abandoned_network_line(net::abandon_network_work()); !line.empty())
    desktop_app_log().warn("{}", line);
  if (stop_runtime_within(runtime, std::chrono::seconds(10))) return;
  desktop_app_log().error("arrêt forcé : des travaux en cours ne se terminent pas");  // lines are flushed as written
  std::_Exit(status);
}

// How long the windows, the web engine and the application object may take to go once
// everything is saved. Under the address checker the leak check runs in that time too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::seconds kTeardownLimit{60};
#else
constexpr std::chrono::seconds kTeardownLimit{10};
#endif

// The server of a display the shell or the web engine drew on went away, and the X library is
// about to end the process from the thread that met it. On the UI thread that exit reaches the
// exit guard's sentinel; any other thread is kept until everything is saved. Such a thread never
// leaves here, so it first gives the display back: the UI thread, waiting in the X library for
// that display (creating a window), would otherwise wait for ever and never run the stop.
void foreign_display_lost() {
  if (ExitGuard::on_guarded_thread()) return;
  platform::release_lost_display();
  ExitGuard::end_from_another_thread("connexion à l'affichage perdue");
}

// A start that cannot run says why, in one form, on its error output and in its log; and, when no
// terminal shows its error output (a start from the desktop's menu, a file manager, the session's
// autostart), in a message box. The box is the program's own window: it needs no other program
// (a desktop may have no notification service, or one that stalls), it stays until it is read, and
// the application object that draws it already runs. Without a display (windows offscreen) there
// is no screen to show it on: the error output and the log say it. A stop asked while the box
// waits (the session ending, a kill) ends it as its « OK » does: the stop signals are read only
// through the shell's own reader, and nothing else would hear them.
void refuse_start_with(const std::string& text) {
  desktop_app_log().error("{}", text);
  std::fprintf(stderr, "%s\n", text.c_str());
  const QString platform = QGuiApplication::platformName();
  if (isatty(STDERR_FILENO) || platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")) return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Trovalen ZEZA"), qs(text), QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  StopSignals stop;
  QObject::connect(&stop, &StopSignals::stop_requested, &box, [&box](const char* name) {
    desktop_app_log().info("signal {} reçu", name);
    box.reject();
  });
  box.exec();
}

void refuse_start(const std::string& cause) {
  refuse_start_with(fmt::format("Trovalen ZEZA ne peut pas démarrer : {}", cause));
}

// A program of this user runs on the data folder and its window could not be brought back from
// here: the channel its lock file names does not answer, or answers for another account, or the
// file names none (a program that had only just taken the lock, or one whose folder takes no writes).
std::string data_folder_in_use(const std::filesystem::path& folder, const platform::DataFolderHolder& holder,
                               const ChannelAnswer& answer) {
  std::string why;
  if (holder.channel.empty()) {
    why = "il n'a pas noté où le joindre";
  } else if (answer.kind == ChannelAnswer::Kind::other_account) {
    why = fmt::format("un programme {} répond sur {} ; rien ne lui a été demandé",
                      answer.uid ? "du compte " + account_name(*answer.uid) : std::string("d'un autre compte"),
                      holder.channel);
  } else {
    why = fmt::format("il ne répond pas sur {}", holder.channel);
  }
  return fmt::format(
      "Trovalen ZEZA tourne déjà sur ce dossier de données ({}{}), lancé depuis une autre session ou un autre "
      "environnement, et sa fenêtre ne peut pas être ramenée d'ici ({}). Deux programmes écriraient sur les mêmes "
      "données : ce lancement s'arrête sans rien ouvrir. Retrouve Trovalen ZEZA là où il a été lancé (sa fenêtre, ou "
      "son icône près de l'horloge) ou ferme-le par « Quitter », puis relance-le.",
      folder.string(), holder.process > 0 ? fmt::format(", processus n° {}", holder.process) : std::string(), why);
}

}  // namespace

int run_desktop_app(int argc, char** argv, async::Runtime& runtime, async::CancellationToken token,
                    const platform::DataFolderAccess& data_folder) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  EnvLookup env = system_env();

  // Without a display the windows live offscreen; the program runs as usual.
  DisplayPlan display = plan_display(env);
  if (display.use_offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (display.headless)
    desktop_app_log().warn("aucun affichage (DISPLAY et WAYLAND_DISPLAY absents) : fenêtres hors écran");
  // The embedded browser's sandbox cannot start under root.
  if (sandbox_must_be_disabled(geteuid(), env)) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

  register_app_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  qInstallMessageHandler(qt_message);
  // Declared before the application object, so that it is still armed while that goes.
  std::optional<ExitGuard> exit_guard;
  QApplication app(argc, argv);
  // The application object took the desktop's locale, numbers included: they go back to the C
  // library's form before the back end or the web engine starts.
  use_c_numbers();
  QApplication::setApplicationName(QStringLiteral("trovalen-app"));
  QApplication::setApplicationDisplayName(QStringLiteral("Trovalen ZEZA"));
  QApplication::setApplicationVersion(QString::fromLatin1(kAppVersion));
  QGuiApplication::setDesktopFileName(
      QString::fromLatin1(platform::kAppIdentifier.data(), static_cast<qsizetype>(platform::kAppIdentifier.size())));
  // The application ends when its windows are all gone, or when asked; a hidden window still counts.
  QApplication::setQuitOnLastWindowClosed(false);

  // 1. One instance per user: a second start brings the running one's main window back. A start
  // that can make no channel ends as a second start does, having built nothing, and says why: it
  // might run beside another one on the same data.
  const InstanceChannel channel = instance_channel(getuid(), env);
  if (!channel.runtime_unfit.empty()) {
    desktop_app_log().warn(
        "dossier d'exécution (XDG_RUNTIME_DIR) inutilisable : {} ; Trovalen ZEZA vérifie s'il "
        "tourne déjà dans {}",
        channel.runtime_unfit, channel.folder);
  }
  SingleInstance instance(channel);
  switch (instance.claim()) {
    case SingleInstance::Role::primary: break;
    case SingleInstance::Role::secondary:
      desktop_app_log().info("Trovalen ZEZA tourne déjà : sa fenêtre principale est ramenée");
      return 0;
    case SingleInstance::Role::unavailable: refuse_start(instance.failure()); return 1;
  }
  // And one program per data folder, whatever the environment it was started from: a program of this
  // user that runs on it from elsewhere (another runtime folder, or none: sudo -u, a cron job, an
  // ssh session) holds its lock, which nothing else reveals; this start hands over to it through
  // the channel its lock file names, or ends, having opened no store either way.
  std::optional<platform::DataFolderLock> data_lock;
  if (const auto data_folder = platform::app_data_dir()) {
    data_lock.emplace(platform::DataFolderLock::take(*data_folder, {.process = getpid(), .channel = channel.socket}));
    switch (data_lock->state()) {
      case platform::DataFolderLock::State::taken: break;
      case platform::DataFolderLock::State::held: {
        instance.release();
        const platform::DataFolderHolder& holder = data_lock->holder();
        // Never this start's own channel: it is closed now, and nobody else listens there.
        const ChannelAnswer answer =
            holder.channel.empty() || holder.channel == channel.socket ? ChannelAnswer{} : hand_over_at(holder.channel);
        if (answer.kind == ChannelAnswer::Kind::handed_over) {
          desktop_app_log().info(
              "Trovalen ZEZA tourne déjà sur ce dossier de données (processus n° {}, canal {}) : sa fenêtre "
              "principale est ramenée",
              holder.process, holder.channel);
          return 0;
        }
        refuse_start_with(data_folder_in_use(*data_folder, holder, answer));
        return 1;
      }
      case platform::DataFolderLock::State::unavailable:
        desktop_app_log().warn(
            "le dossier de données {} ne prend pas de verrou ({}) : un lancement sur ce dossier depuis un autre "
            "environnement (une autre session, sudo, ssh) ne verrait pas que Trovalen ZEZA y tourne",
            data_folder->string(), files::cause_text(data_lock->error()));
        break;
    }
  }
  // Once everything is saved: a restart, or a start meanwhile, takes the channel and the data folder
  // at once.
  const auto release_claims = [&instance, &data_lock] {
    instance.release();
    if (data_lock) data_lock->release();
  };
  // The only instance: the log file may now move aside when it grew too large.
  logging::rotate_log_file();

  // An exit() on this thread from here on (Qt's X11 plugin ends the process so when the display's
  // connection breaks, from inside the event loop) still saves everything, then ends with
  // status 0 (see exit_guard.h). It runs here on the UI thread with the loop no longer turning:
  // the windows are not asked for anything (their display is gone), and nothing in the exit
  // sequence waits for the UI thread (its posts are queued, never waited for, and the window
  // calls are refused once the port is closed). The exit sequence runs once, whichever end
  // reaches it first; when the loop had already ended, only what is left is done. The X
  // library's exit on another thread (the web engine's graphics) waits there for the saves, or
  // ends the process at once while the start has opened nothing to save.
  // Armed before the shell exists: the web engine draws from its first window on, and the
  // display may go while the start is still under way (the stop then comes once it is done).
  std::unique_ptr<Shell> shell;
  bool back_end_stopped = false;
  exit_guard.emplace(
      [&] {
        if (shell) shell->run_exit_sequence_without_windows();
        if (!back_end_stopped) stop_back_end(runtime, 0);
        release_claims();
      },
      [&app, &shell] {
        QMetaObject::invokeMethod(
            &app,
            [&shell] {
              if (shell) shell->request_exit();
            },
            Qt::QueuedConnection);
      });
  platform::on_foreign_display_lost(foreign_display_lost);

  // 2-6. The shell: navigation guard, dialogs, updater, restart, global shortcuts, windows.
  ShellOptions options;
  options.args = args;
  options.runtime = &runtime;
  options.token = token;
  if (auto local = platform::app_local_data_dir()) options.web_data_dir = *local / "webview";
  shell = std::make_unique<Shell>(std::move(options));
  QObject::connect(&instance, &SingleInstance::activation_requested, shell.get(),
                   [s = shell.get()] { s->show_main_window(); });

  // The setup step builds the back end; its failure stops the start. Until here the start has
  // opened nothing that a stop saves.
  ExitGuard::stores_may_open();
  SetupEnv setup = SetupEnv::from_system(runtime, shell->ui_events());
  setup.data_folder_access = data_folder;
  if (auto ready = shell->setup(std::move(setup)); !ready) {
    refuse_start(ready.error());
    shell->run_exit_sequence();
    stop_back_end(runtime, 1);
    back_end_stopped = true;
    // As after a normal exit: nothing is left to save, the teardown only has a limit.
    ExitGuard::saved(1, kTeardownLimit);
    exit_guard.emplace([] {}, [] {});
    return 1;
  }

  StopSignals stop;
  QObject::connect(&stop, &StopSignals::stop_requested, shell.get(), [s = shell.get()](const char* name) {
    desktop_app_log().info("signal {} reçu", name);
    s->request_exit();
  });

  int status = app.exec();

  // The exit: the shared token is cancelled and every store is saved; then the back end stops.
  shell->run_exit_sequence();
  stop_back_end(runtime, status);
  back_end_stopped = true;
  release_claims();
  // Everything is saved: what follows only tears down, and speaks to a display that may be gone.
  // An exit() on this thread from here on only ends the process, with status 0; and the process
  // ends, logged, if the teardown never does.
  ExitGuard::saved(status, kTeardownLimit);
  exit_guard.emplace([] {}, [] {});
  bool restart = shell->restart_requested();
  shell.reset();
  if (restart) {
    QStringList again;
    for (const std::string& a : args) again << QString::fromStdString(a);
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), again)) {
      desktop_app_log().error("redémarrage impossible");
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  // Leaks are looked for while the display's connection is open: closing it unloads the system's
  // GL driver, whose own allocations would then show as leaks of an unknown library.
  __lsan_do_leak_check();
#endif
  return status;
}

}  // namespace trovalen::shell
