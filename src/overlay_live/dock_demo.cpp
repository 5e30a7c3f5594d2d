#include "overlay_live/dock_demo.h"

#include <map>
#include <utility>

namespace trovalen::overlay_live {

namespace {

struct DemoViewer {
  const char* id;
  const char* nick;
  std::optional<std::uint32_t> team;
  std::optional<std::uint32_t> gifter;
  const char* colour;
  bool super_fan;
};

// Made-up viewers: some notable (super fan, fan club, high gifter level), some not.
constexpr DemoViewer kLila{"demo-lila", "Lila_Mood", 18, 27, "#F5A623", true};
constexpr DemoViewer kNathan{"demo-nathan", "Nathan.gg", 9, 12, "#7B61FF", false};
constexpr DemoViewer kCamille{"demo-camille", "camille_drw", std::nullopt, 31, "#00C2A8", false};
constexpr DemoViewer kYanis{"demo-yanis", "Yanis", std::nullopt, std::nullopt, nullptr, false};
constexpr DemoViewer kSofia{"demo-sofia", "Sofia ✨", 4, std::nullopt, nullptr, false};
constexpr DemoViewer kTom{"demo-tom", "TomTom", std::nullopt, std::nullopt, nullptr, false};
constexpr DemoViewer kInes{"demo-ines", "Inès_92", std::nullopt, 8, "#FF5C8A", false};
constexpr DemoViewer kMehdi{"demo-mehdi", "Mehdi", std::nullopt, std::nullopt, nullptr, false};

constexpr std::uint64_t kRoseId = 5655;
constexpr std::uint64_t kFingerHeartId = 5487;
const DockDemoGift kLion{"Lion", 6369, 29'999};

ZezaUser demo_user(const DemoViewer& viewer) {
  ZezaUser user;
  user.id = viewer.id;
  user.nick = viewer.nick;
  user.team_level = viewer.team;
  user.gifter_level = viewer.gifter;
  if (viewer.colour != nullptr) user.gifter_color = viewer.colour;
  user.super_fan = viewer.super_fan;
  return user;
}

class Script {
 public:
  void add(std::uint64_t offset_ms, std::optional<ZezaUser> user, ZezaEventKind kind) {
    ZezaEvent event;
    event.user = std::move(user);
    event.kind = std::move(kind);
    steps_.push_back({offset_ms, std::move(event)});
  }
  void by(std::uint64_t offset_ms, const DemoViewer& viewer, ZezaEventKind kind) {
    add(offset_ms, demo_user(viewer), std::move(kind));
  }
  // A streak sent one by one: counts 1 to `units`, the last one finishing it.
  void streak(std::uint64_t offset_ms, std::uint64_t gap_ms, const DemoViewer& viewer, const DockDemoGift& gift,
              std::uint32_t units) {
    for (std::uint32_t count = 1; count <= units; ++count) {
      ZezaEventKind::Gift part;
      part.gift_id = gift.id;
      part.gift_name = gift.name;
      part.count = count;
      part.diamonds = gift.diamonds;
      part.streakable = true;
      part.streak_finished = count == units;
      by(count == 1 ? offset_ms : gap_ms, viewer, part);
    }
  }
  std::vector<DockDemoStep> take() { return std::move(steps_); }

 private:
  std::vector<DockDemoStep> steps_;
};

DockState replay_state(const DockState& old, std::uint64_t started_ms, std::uint64_t table_key) {
  DockState state = next_dock_state(old, table_key);
  state.status = "connected";
  state.started_ms = started_ms;
  return state;
}

}  // namespace

std::vector<DockDemoStep> dock_demo_events(const std::optional<DockDemoGift>& big_gift) {
  using K = ZezaEventKind;
  const DockDemoGift& big = big_gift ? *big_gift : kLion;
  ZezaEventKind::Gift big_one;
  big_one.gift_id = big.id;
  big_one.gift_name = big.name;
  big_one.diamonds = big.diamonds;
  Script s;
  s.add(0, std::nullopt, K::RoomStats{128});
  s.by(800, kYanis, K::Join{});
  s.by(1'200, kLila, K::Join{});
  s.by(900, kSofia, K::Join{});
  s.by(1'500, kLila, K::Chat{"Coucou tout le monde !"});
  s.by(1'100, kYanis, K::Like{15, 15});
  s.by(1'300, kNathan, K::Chat{"Trop bien ce live"});
  s.by(1'000, kYanis, K::Follow{});
  s.by(1'600, kCamille, K::Join{});
  s.by(1'200, kSofia, K::Chat{"Merci pour l'accueil 🙏"});
  s.by(900, kSofia, K::Like{25, 40});
  s.streak(1'400, 350, kNathan, {"Rose", kRoseId, 1}, 30);
  s.by(1'000, kCamille, K::Chat{"Le son est top 🔥"});
  s.by(1'200, kTom, K::Share{});
  s.by(1'500, kInes, K::Subscribe{3});
  s.by(1'000, kLila, K::Like{40, 80});
  s.by(1'300, kYanis, K::Chat{"On se connaît depuis le début 😄"});
  s.by(2'000, kCamille, big_one);
  s.by(1'200, kLila, K::Chat{"Incroyable !!! 🤩"});
  s.add(1'100, std::nullopt, K::RoomStats{214});
  s.by(1'500, kMehdi, K::Join{});
  s.by(900, kMehdi, K::Chat{"Bonne soirée à tous"});
  s.streak(1'200, 300, kInes, {"Cœur avec les doigts", kFingerHeartId, 5}, 12);
  s.by(1'000, kNathan, K::Like{60, 140});
  s.by(1'300, kInes, K::Chat{"Allez on vise le top 1 !"});
  s.by(1'100, kTom, K::Join{});
  s.by(1'200, kTom, K::Chat{"Première fois ici, c'est super"});
  return s.take();
}

std::uint64_t dock_demo_span_ms(std::span<const DockDemoStep> script) {
  std::uint64_t span = 0;
  for (const auto& step : script) span += step.offset_ms;
  return span;
}

void fill_dock_preview(DockState& preview, std::span<const DockDemoStep> script, const DockGiftNames& names,
                       std::uint64_t now_ms, std::uint64_t table_key) {
  const std::uint64_t span = dock_demo_span_ms(script);
  const std::uint64_t first_ms = now_ms > span ? now_ms - span : 0;
  preview = replay_state(preview, first_ms > kDockDemoLeadMs ? first_ms - kDockDemoLeadMs : 0, table_key);
  std::uint64_t at_ms = first_ms;
  for (const auto& step : script) {
    at_ms += step.offset_ms;
    ZezaEvent event = step.event;
    event.ts = static_cast<std::int64_t>(at_ms / 1000);
    std::optional<std::string> name;
    if (const auto* gift = event.kind.get_if<ZezaEventKind::Gift>(); gift != nullptr && names) {
      name = names(gift->gift_id);
    }
    dock_apply_event(preview, event, name, at_ms, false);
  }
}

void start_dock(DockShared& shared, std::uint64_t now_ms, const DockGiftNames& names) {
  const auto script = dock_demo_events(dock_demo_gift(shared));
  // The catalogue has a lock of its own: its names are read before the preview's lock is taken.
  std::map<std::uint64_t, std::optional<std::string>> known;
  if (names) {
    for (const auto& step : script) {
      if (const auto* gift = step.event.kind.get_if<ZezaEventKind::Gift>(); gift != nullptr) {
        known.try_emplace(gift->gift_id, std::nullopt);
      }
    }
    for (auto& [gift_id, name] : known) name = names(gift_id);
  }
  const DockGiftNames read_names = [&known](std::uint64_t gift_id) -> std::optional<std::string> {
    const auto found = known.find(gift_id);
    return found == known.end() ? std::nullopt : found->second;
  };
  shared.preview.with(
      [&](DockState& preview) { fill_dock_preview(preview, script, read_names, now_ms, shared.preview_key); });
}

std::optional<DockDemoGift> dock_demo_gift(DockShared& shared) {
  const DockDemoGiftHook hook = shared.demo_gift_hook.snapshot();
  return hook ? hook() : std::nullopt;
}

bool install_dock_demo_gift_hook(DockShared& shared, DockDemoGiftHook hook) {
  shared.demo_gift_hook.replace(std::move(hook));
  return !shared.demo_running.load();
}

bool begin_dock_demo(DockShared& shared, std::uint64_t now_ms, std::uint64_t table_key) {
  if (shared.demo_running.exchange(true)) return false;
  shared.preview.with([&](DockState& preview) { preview = replay_state(preview, now_ms, table_key); });
  shared.changed.notify();
  return true;
}

bool dock_demo_apply(DockShared& shared, const ZezaEvent& event, std::optional<std::string_view> catalogue_name,
                     std::uint64_t now_ms) {
  const bool preview_changed = shared.preview.with(
      [&](DockState& preview) { return dock_apply_event(preview, event, catalogue_name, now_ms, false); });
  const bool live_changed =
      shared.live.with([&](DockState& live) { return dock_apply_event(live, event, catalogue_name, now_ms, true); });
  if (preview_changed || live_changed) shared.changed.notify();
  return preview_changed || live_changed;
}

void end_dock_demo(DockShared& shared) { shared.demo_running.store(false); }

}  // namespace trovalen::overlay_live
