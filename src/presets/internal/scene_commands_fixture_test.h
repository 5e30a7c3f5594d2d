// The scene commands over a real store in a temporary folder, with hooks that record what the
// commands tell the live history, the live task and the pages.
#pragma once

#include "async/runtime.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "presets/internal/test_games_test.h"
#include "presets/scene_commands.h"
#include "presets/scene_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <regex>

namespace trovalen::presets::scene_commands_test {

namespace asio = boost::asio;
using commands::CommandResult;
using testing::TempDir;

using test_games::parse;
using Registered = test_games::FakeRegisteredGames;

// Everything the commands told the outside, in the order they told it.
struct Journal {
  mutable std::mutex mutex;
  std::vector<std::string> steps;         // "note", "reload", "event"
  std::vector<ActiveScene> noted;         // what the live history was told
  std::vector<Json> events;               // presets_changed payloads
  std::vector<std::string> disk_at_note;  // presets.json when the history was told
  void add(std::string step) {
    std::lock_guard lock(mutex);
    steps.push_back(std::move(step));
  }
  std::vector<std::string> all_steps() const {
    std::lock_guard lock(mutex);
    return steps;
  }
};

class JournalUi final : public UiEvents {
 public:
  explicit JournalUi(Journal& journal) : journal_(journal) {}
  std::optional<std::string> failure;
  std::expected<void, std::string> emit(std::string_view name, Json payload) override {
    if (failure) return std::unexpected(*failure);
    std::lock_guard lock(journal_.mutex);
    journal_.steps.push_back(std::string("event:") + std::string(name));
    journal_.events.push_back(std::move(payload));
    return {};
  }

 private:
  Journal& journal_;
};

inline const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
inline const std::regex kShortId("[0-9a-f]{8}");

// Alpha (active): a follow rule on the game, a share rule launching an overlay, board settings
// with one card per rule and one for a rule that left. Beta: no rules.
inline PresetsFile sample_scenes() {
  return read_presets_file(R"({
    "version": 1, "active": "scene-a",
    "presets": [
      {"id": "scene-a", "name": "Alpha", "game": "minecraft", "created_at_ms": 5,
       "rules": [
         {"id": "r1", "name": "TNT", "enabled": true, "trigger": {"kind": "follow"},
          "actions": [{"game": "minecraft", "action_id": "retired", "params": {}}],
          "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}},
         {"id": "r2", "name": "Timer", "enabled": true, "trigger": {"kind": "share"},
          "actions": [{"game": "overlay", "action_id": "launch", "params": {"overlay_id": "gone-overlay"}}],
          "options": {"cooldown_ms": 0, "per_user_cooldown_ms": 0, "count_mode": "repeat"}}],
       "overlay": {"key": "abcd1234", "title": "Cartes", "items": {"r2": {"x": 2}, "left": {"x": 0}, "r1": {"x": 1}}}},
      {"id": "scene-b", "name": "Beta", "game": "minecraft", "rules": [], "created_at_ms": 6}
    ]})")
      .value();
}

struct SceneCommands : ::testing::Test {
  async::Runtime runtime;
  TempDir dir;
  std::filesystem::path path = dir / "presets.json";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'123);
  std::shared_ptr<Registered> registered = std::make_shared<Registered>();
  std::shared_ptr<SceneStore> store;
  Journal journal;
  JournalUi ui{journal};
  std::expected<void, std::string> reload_answer;
  std::unique_ptr<commands::CommandTable> table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();

  SceneCommands() {
    registered->games["custom-quiz"] = {"ask"};
    SceneStoreParts parts;
    parts.path = path;
    parts.action_ids["minecraft"] = {"tnt", "zombie"};
    parts.catalog_store = registered;
    store = std::make_shared<SceneStore>(std::move(parts), sample_scenes());
    EXPECT_TRUE(save_presets(path, sample_scenes()));
    ctx->ui = &ui;
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    use(deps());
  }
  ~SceneCommands() override { runtime.stop_and_join(); }

  SceneCommandDeps deps() {
    SceneCommandDeps d;
    d.store = store;
    d.clock = clock;
    d.note_active_scene = [this](const ActiveScene& scene) {
      std::lock_guard lock(journal.mutex);
      journal.steps.push_back("note");
      journal.noted.push_back(scene);
      journal.disk_at_note.push_back(testing::read_file(path));
    };
    d.send_reload_rules = [this]() -> asio::awaitable<std::expected<void, std::string>> {
      journal.add("reload");
      co_return reload_answer;
    };
    return d;
  }
  void use(SceneCommandDeps d) {
    table = std::make_unique<commands::CommandTable>();
    register_scene_commands(*table, std::move(d));
  }

  CommandResult call(std::string_view name, Json args = boost::json::object{}) {
    return runtime.run_blocking(table->call(ctx, name, std::move(args)));
  }
  Json ok(std::string_view name, Json args = boost::json::object{}) {
    auto reply = call(name, std::move(args));
    EXPECT_TRUE(reply) << name << ": " << reply.error();
    return reply ? *reply : Json();
  }
  PresetsFile on_disk() const { return read_presets_file(testing::read_file(path)).value(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Preset& p : store->presets_snapshot().presets) out.push_back(p.name);
    return out;
  }
};

}  // namespace trovalen::presets::scene_commands_test
