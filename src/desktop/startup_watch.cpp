#include "desktop/startup_watch.h"

#include "base/logging.h"
#include "base/text.h"
#include "base/ui_events.h"

#include <boost/json/object.hpp>
#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

namespace trovalen::desktop {
namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

constexpr auto startup_watch_log = logging::logger<"trovalen_app::desktop">;

constexpr std::size_t kWatchStackBytes = 2 * 1024 * 1024;
constexpr std::size_t kThreadNameMax = 15;  // Linux keeps 15 bytes of a thread name

class RealSystem final : public StartupWatchSystem {
 public:
  std::vector<platform::ProcessInfo> processes() override {
    auto list = platform::list_processes();
    if (!list) return {};
    return std::move(*list);
  }
  platform::HungWindowCheck hung_windows(std::span<const std::uint32_t> pids) override {
    return platform::check_hung_windows(pids);
  }
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::steady_clock::duration duration) override { std::this_thread::sleep_for(duration); }
};

struct ThreadPayload {
  std::string name;
  std::function<void()> body;
};

void* run_thread(void* raw) {
  std::unique_ptr<ThreadPayload> payload(static_cast<ThreadPayload*>(raw));
  std::string name = payload->name.substr(0, kThreadNameMax);
  pthread_setname_np(pthread_self(), name.c_str());
  payload->body();
  return nullptr;
}

void send_state(UiEvents& ui, const StartupWatchGame& game, StartupHangState state) {
  startup_watch_log().info("{}: démarrage {}", game.game, startup_hang_state_log_name(state));
  emit_or_log(
      ui, "game_startup_hang",
      boost::json::object{{"game", game.game}, {"label", game.label}, {"state", startup_hang_state_text(state)}});
}

}  // namespace

std::string_view startup_hang_state_text(StartupHangState state) {
  switch (state) {
    case StartupHangState::Hung: return "hung";
    case StartupHangState::Recovered: return "recovered";
    case StartupHangState::Closed: break;
  }
  return "closed";
}

std::string_view startup_hang_state_log_name(StartupHangState state) {
  switch (state) {
    case StartupHangState::Hung: return "Hung";
    case StartupHangState::Recovered: return "Recovered";
    case StartupHangState::Closed: break;
  }
  return "Closed";
}

const StartupWatchGame* find_startup_watch_game(std::span<const StartupWatchGame> catalog, std::string_view game) {
  for (const StartupWatchGame& entry : catalog) {
    if (entry.game != game || entry.game_process_names.empty() || !entry.tag) continue;
    if (to_lower_unicode(*entry.tag).find("melonloader") != std::string::npos) return &entry;
  }
  return nullptr;
}

std::vector<std::uint32_t> matching_processes(std::span<const platform::ProcessInfo> processes,
                                              std::span<const std::string> names) {
  std::vector<std::string> wanted;
  wanted.reserve(names.size());
  for (const std::string& name : names) wanted.push_back(to_lower_unicode(trim_white_space(name)));
  std::vector<std::uint32_t> ids;
  for (const platform::ProcessInfo& process : processes) {
    std::string name = to_lower_unicode(process.name);
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) ids.push_back(process.pid);
  }
  return ids;
}

std::shared_ptr<StartupWatchSystem> system_startup_watch() { return std::make_shared<RealSystem>(); }

void run_startup_watch(const StartupWatchGame& game, StartupWatchSystem& system,
                       const std::function<void(StartupHangState)>& send, const StartupWatchLimits& limits) {
  const auto start = system.now();
  bool seen = false;
  bool hung_reported = false;
  for (;;) {
    const seconds elapsed = duration_cast<seconds>(system.now() - start);
    const auto processes = system.processes();
    const std::vector<std::uint32_t> ids = matching_processes(processes, game.game_process_names);

    if (ids.empty()) {
      if (seen) {
        // Closed while frozen is worth a word; a game that quit normally is not.
        if (hung_reported) send(StartupHangState::Closed);
        return;
      }
      if (elapsed >= limits.without_hang) return;
      system.sleep(limits.interval);
      continue;
    }

    if (system.hung_windows(ids) == platform::HungWindowCheck::Hung) {
      if (!hung_reported) {
        hung_reported = true;
        send(StartupHangState::Hung);
      }
      if (elapsed >= limits.while_hung) return;
    } else {
      if (hung_reported) {
        hung_reported = false;
        send(StartupHangState::Recovered);
      }
      if (elapsed >= limits.without_hang) return;
    }
    seen = true;
    system.sleep(limits.interval);
  }
}

bool StartupWatches::add(const std::string& game) {
  {
    std::lock_guard lock(reporting_);
    if (closed_) return false;
  }
  std::lock_guard lock(mutex_);
  return games_.insert(game).second;
}

void StartupWatches::report(const std::function<void()>& report) {
  std::lock_guard lock(reporting_);
  if (!closed_) report();
}

void StartupWatches::close() {
  std::lock_guard lock(reporting_);
  closed_ = true;
}

void StartupWatches::remove(const std::string& game) {
  std::lock_guard lock(mutex_);
  games_.erase(game);
}

bool StartupWatches::contains(const std::string& game) const {
  std::lock_guard lock(mutex_);
  return games_.contains(game);
}

std::expected<void, std::string> start_watch_thread(const std::string& name, std::function<void()> body) {
  pthread_attr_t attributes;
  if (int rc = pthread_attr_init(&attributes); rc != 0) return std::unexpected(std::system_category().message(rc));
  pthread_attr_setstacksize(&attributes, kWatchStackBytes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto payload = std::make_unique<ThreadPayload>(ThreadPayload{name, std::move(body)});
  pthread_t thread;
  int rc = pthread_create(&thread, &attributes, run_thread, payload.get());
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::unexpected(std::system_category().message(rc));
  payload.release();  // the thread owns it now
  return {};
}

bool watch_game_startup(std::span<const StartupWatchGame> catalog, std::string_view game, UiEvents& ui,
                        const std::shared_ptr<StartupWatches>& watches, const StartupWatchRunner& runner) {
  const StartupWatchGame* entry = find_startup_watch_game(catalog, game);
  if (!entry) return false;
  if (!watches->add(entry->game)) return false;

  auto system = runner.system ? runner.system : system_startup_watch();
  auto body = [&ui, watches, game = *entry, system, limits = runner.limits] {
    try {
      run_startup_watch(
          game, *system, [&](StartupHangState state) { watches->report([&] { send_state(ui, game, state); }); },
          limits);
    } catch (const std::exception& e) {
      startup_watch_log().warn("{}: surveillance du démarrage interrompue : {}", game.game, e.what());
    }
    watches->remove(game.game);
  };
  if (auto started = runner.start_thread("startup-hang-" + entry->game, std::move(body)); !started) {
    startup_watch_log().warn("startup watch not started: {}", started.error());
    watches->remove(entry->game);
  }
  return true;
}

}  // namespace trovalen::desktop
