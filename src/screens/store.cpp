#include "screens/store.h"

#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "screens/player.h"

#include <boost/asio/co_spawn.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace trovalen::screens {
namespace {

namespace fs = std::filesystem;
constexpr auto screens_log = logging::logger<"trovalen_app::screens">;
constexpr std::string_view kNotSaved = "Écrans non enregistrés : ";

// What the rules need of the screens.
std::vector<engine::Screen> rule_screens(const std::vector<Screen>& screens) {
  std::vector<engine::Screen> out;
  out.reserve(screens.size());
  for (const Screen& screen : screens) {
    engine::Screen copy{screen.id, {}};
    copy.items.reserve(screen.items.size());
    for (const Item& item : screen.items) {
      copy.items.push_back(
          engine::Item{item.id, item.name, item.enabled, item.kind, item.display.repeat, item.trigger});
    }
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace

std::string too_many_screens_text() { return fmt::format("{} écrans au maximum.", kMaxScreens); }
std::string too_many_items_text() { return fmt::format("{} médias au maximum par écran.", kMaxItems); }

Screen default_screen() { return Screen{.id = new_screen_id(), .name = "Écran 1"}; }

std::expected<void, std::string> save_screens(const fs::path& path, const std::vector<Screen>& screens) {
  auto saved = jsonfile::save_json_file(path, screens_file_text(screens));
  if (!saved) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

LoadedScreens load_screens(const fs::path& data_folder) {
  const fs::path path = data_folder / kScreensFileName;
  const jsonfile::LoadOptions options{.reject_duplicate_keys = false,
                                      .label = {.feature = "Écrans", .shown_name = std::string(kScreensFileName)}};
  jsonfile::StoreLoad<std::vector<Screen>> loaded =
      jsonfile::load_store_value<std::vector<Screen>>(path, options, read_screens_file);
  LoadedScreens out;
  out.notice = std::move(loaded.notice);
  std::vector<Screen> kept;
  for (Screen& screen : loaded.value.value_or(std::vector<Screen>{})) {
    if (!valid_screen_id(screen.id)) continue;
    if (kept.size() == kMaxScreens) break;
    kept.push_back(std::move(screen));
  }
  bool write = loaded.from_backup;
  if (kept.empty()) {
    kept.push_back(default_screen());
    write = true;
  }
  if (write) {
    if (auto saved = save_screens(path, kept); !saved) screens_log().warn("{}{}", kNotSaved, saved.error());
  }
  out.screens = std::move(kept);
  return out;
}

std::shared_ptr<ScreensStore> ScreensStore::create(std::vector<Screen> screens, Options options) {
  auto store = std::make_shared<ScreensStore>(std::move(screens), std::move(options));
  store->rebuild_rules();
  return store;
}

ScreensStore::ScreensStore(std::vector<Screen> screens, Options options)
    : options_(std::move(options)),
      screens_(std::move(screens)),
      engine_(engine::RulesEngine(options_.clock ? options_.clock : std::make_shared<SystemClock>())) {}

fs::path ScreensStore::screen_folder(std::string_view screen_id) const { return options_.media_dir / screen_id; }

std::vector<Screen> ScreensStore::list() const { return screens_.snapshot(); }

std::optional<Screen> ScreensStore::find(std::string_view id) const {
  return screens_.with([&](const std::vector<Screen>& list) -> std::optional<Screen> {
    auto it = std::find_if(list.begin(), list.end(), [&](const Screen& s) { return s.id == id; });
    if (it == list.end()) return std::nullopt;
    return *it;
  });
}

std::optional<Screen> ScreensStore::find_irl() const {
  return screens_.with([&](const std::vector<Screen>& list) -> std::optional<Screen> {
    auto it = std::find_if(list.begin(), list.end(), [](const Screen& s) { return s.irl; });
    if (it == list.end()) return std::nullopt;
    return *it;
  });
}

std::expected<std::vector<Screen>, std::string> ScreensStore::modify(const Change& change) {
  std::lock_guard commit_lock(commit_mutex_);
  std::vector<Screen> copy = list();
  if (auto changed = change(copy); !changed) return std::unexpected(std::move(changed.error()));
  return commit(std::move(copy));
}

std::expected<std::vector<Screen>, std::string> ScreensStore::commit(std::vector<Screen> screens) {
  if (auto saved = save_screens(options_.path, screens); !saved) {
    return std::unexpected(std::string(kNotSaved) + saved.error());
  }
  std::vector<Screen> committed = screens;
  screens_.replace(std::move(screens));
  rebuild_rules();
  changed_.notify();
  // Commits follow one another (the commit lock), so the interface hears of them in order.
  listener_.call(committed);
  return committed;
}

void ScreensStore::set_listener(std::function<void(const std::vector<Screen>&)> listener) {
  listener_.set(std::move(listener));
}

void ScreensStore::rebuild_rules() {
  // The list's lock, then, once released, the engine's: the two are never held together.
  std::vector<presets::Rule> rules =
      screens_.with([](const std::vector<Screen>& list) { return engine::screen_trigger_rules(rule_screens(list)); });
  engine_.with([&rules](engine::RulesEngine& engine) { engine.reload_rules(std::move(rules)); });
}

ScreensStore::Evaluation ScreensStore::evaluate(const ZezaEvent& event) {
  return engine_.with([&](engine::RulesEngine& engine) {
    Evaluation out;
    out.matches = engine.evaluate_rules(event, 0);
    if (engine.last_streak_tracked()) out.combo_increment = engine.last_streak_delta();
    return out;
  });
}

bool ScreensStore::note_arrival(const std::string& viewer_id) {
  return arrived_.with([&](std::unordered_set<std::string>& seen) { return seen.insert(viewer_id).second; });
}

void ScreensStore::new_live() {
  engine_.with([](engine::RulesEngine& engine) { engine.reset_zeza_state(std::string()); });
  arrived_.with([](std::unordered_set<std::string>& seen) { seen.clear(); });
}

std::shared_ptr<const ScreenPlay> ScreensStore::publish(ScreenPlay play) {
  play.seq = feed_seq_.fetch_add(1, std::memory_order_relaxed) + 1;
  auto sent = std::make_shared<const ScreenPlay>(std::move(play));
  feed_.send(sent);
  return sent;
}

std::shared_ptr<void> ScreensStore::follow(std::string screen_id) {
  followers_->with([&](auto& counts) { ++counts[screen_id]; });
  struct Follower {
    std::shared_ptr<Followers> followers;
    std::string screen_id;
    ~Follower() {
      followers->with([&](auto& counts) {
        auto found = counts.find(screen_id);
        if (found != counts.end() && --found->second == 0) counts.erase(found);
      });
    }
  };
  return std::make_shared<Follower>(followers_, std::move(screen_id));
}

bool ScreensStore::followed(std::string_view screen_id) const {
  return followers_->with([&](const auto& counts) { return counts.contains(screen_id); });
}

std::optional<std::string> ScreensStore::animation_screen() const { return animation_screen_.snapshot(); }

void ScreensStore::set_animation_screen(std::optional<std::string> screen_id) {
  animation_screen_.replace(std::move(screen_id));
  changed_.notify();
}

std::shared_ptr<GiftAnimations> ScreensStore::gift_animations() const { return gift_animations_.snapshot(); }

void ScreensStore::set_gift_animations(std::shared_ptr<GiftAnimations> service) {
  gift_animations_.replace(std::move(service));
}

void ScreensStore::set_irl_video_names(std::set<std::string> names) {
  irl_video_names_.replace(std::set<std::string, std::less<>>(names.begin(), names.end()));
}

bool ScreensStore::is_irl_video(std::string_view name) const {
  return irl_video_names_.with([&](const auto& names) { return names.contains(name); });
}

std::shared_ptr<ScreenQueue> ScreensStore::queue_for(const std::string& screen_id) {
  if (!valid_screen_id(screen_id)) return nullptr;
  return queues_.with([&](auto& queues) -> std::shared_ptr<ScreenQueue> {
    if (auto found = queues.find(screen_id); found != queues.end()) return found->second;
    if (!options_.players.executor) return nullptr;
    auto queue = std::make_shared<ScreenQueue>(fmt::format("écran {}", screen_id), options_.players.queue);
    boost::asio::co_spawn(*options_.players.executor, screen_player(screen_id, weak_from_this(), queue),
                          [screen_id](std::exception_ptr error) {
                            if (error) screens_log().warn("lecteur de l'écran {} arrêté", screen_id);
                          });
    queues.emplace(screen_id, queue);
    return queue;
  });
}

std::shared_ptr<ScreenQueue> ScreensStore::find_queue(std::string_view screen_id) const {
  return queues_.with([&](const auto& queues) -> std::shared_ptr<ScreenQueue> {
    auto found = queues.find(screen_id);
    return found == queues.end() ? nullptr : found->second;
  });
}

void ScreensStore::remove_queue(std::string_view screen_id) {
  std::shared_ptr<ScreenQueue> removed = queues_.with([&](auto& queues) -> std::shared_ptr<ScreenQueue> {
    auto found = queues.find(screen_id);
    if (found == queues.end()) return nullptr;
    auto queue = std::move(found->second);
    queues.erase(found);
    return queue;
  });
  if (removed) removed->close();
}

std::vector<ScreensStore::QueueStatus> ScreensStore::queue_status() const {
  std::vector<std::string> ids;
  screens_.with([&](const std::vector<Screen>& list) {
    for (const Screen& screen : list) ids.push_back(screen.id);
  });
  std::vector<QueueStatus> rows;
  rows.reserve(ids.size());
  for (std::string& id : ids) {
    std::shared_ptr<ScreenQueue> queue = find_queue(id);
    rows.push_back(QueueStatus{std::move(id), queue ? queue->counts() : play_queue::QueueCounts{}});
  }
  return rows;
}

std::optional<ScreenCurrent> ScreensStore::current_play_of(std::string_view screen_id) const {
  std::shared_ptr<ScreenQueue> queue = find_queue(screen_id);
  if (!queue) return std::nullopt;
  return queue->current_play();
}

std::uint64_t ScreensStore::now_ms() const {
  return options_.clock ? options_.clock->now_ms() : SystemClock().now_ms();
}

const play_queue::PlayClock& ScreensStore::play_clock() const {
  static const auto fallback = play_queue::steady_play_clock();
  return options_.players.queue.clock ? *options_.players.queue.clock : *fallback;
}

}  // namespace trovalen::screens
