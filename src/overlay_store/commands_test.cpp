#include "overlay_store/commands.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/json.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "overlay_store/store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::overlay_store {
namespace {

class FixedClock : public Clock {
 public:
  std::uint64_t now_ms() const override { return 1'700'000'000'000; }
};

class InstanceCommands : public ::testing::Test {
 protected:
  testing::TempDir dir;
  async::Runtime runtime;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  std::shared_ptr<OverlayInstanceStore> store = load_overlay_instances(dir.path(), 1).store;
  std::vector<Json> changes;

  InstanceCommands() {
    store->set_change_listener([this](const InstanceList& list) { changes.push_back(write_overlay_instances(list)); });
    register_instance_commands(table, {store, std::make_shared<FixedClock>()});
    ctx->executor = runtime.executor();
  }
  ~InstanceCommands() override { runtime.stop_and_join(); }

  commands::CommandResult call(std::string_view name, std::string_view args) {
    return runtime.run_blocking(table.call(ctx, name, json::parse_strict(args).value()));
  }
  Json ok(std::string_view name, std::string_view args) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply) << name << ": " << reply.error();
    return reply ? *reply : Json();
  }
  std::string error(std::string_view name, std::string_view args) {
    auto reply = call(name, args);
    EXPECT_FALSE(reply) << name;
    return reply ? std::string() : reply.error();
  }
  std::string id_at(std::size_t i) { return std::string(ok("overlays_list", "{}").at(i).at("id").as_string()); }
};

TEST_F(InstanceCommands, ListHandsTheLegacyBoardSettingsOverOnce) {
  const Json list = ok("overlays_list", R"({"legacy": [{"board": "combo", "design": 3, "lignes": 8, "periode": "jour"},
      {"board": "gifteur", "design": 7, "lignes": 0}, {"board": "Tapoteurs", "design": 2}, {"board": "tapoteurs",
      "design": 3.5, "periode": "toujours"}, 5]})");
  EXPECT_EQ(list.at(1).at("design"), 3);
  EXPECT_EQ(list.at(1).at("settings").at("lignes"), 8);
  EXPECT_EQ(list.at(1).at("settings").at("periode"), "jour");
  EXPECT_EQ(list.at(0).at("design"), 1);
  EXPECT_EQ(list.at(0).at("settings").at("lignes"), 5);
  EXPECT_EQ(list.at(2).at("design"), 1);
  EXPECT_FALSE(store->default_boards());
  EXPECT_TRUE(changes.empty()) << "listing announces nothing";
  // Once saved, later hand-overs are ignored.
  EXPECT_EQ(ok("overlays_list", R"({"legacy": [{"board": "combo", "design": 5}]})").at(1).at("design"), 3);
}

TEST_F(InstanceCommands, CreateNamesLeaderboardsByMetricAndRefusesAtTheLimit) {
  Json board = ok("overlays_create", R"({"kind": "leaderboard", "name": "   ", "metric": "likes"})");
  EXPECT_EQ(board.at("name"), "Top tapoteurs");
  EXPECT_EQ(board.at("settings").at("metric"), "likes");
  EXPECT_EQ(board.at("created_ms"), 1'700'000'000'000u);
  Json chat = ok("overlays_create", R"({"kind": {"chat": null}, "metric": "likes"})");
  EXPECT_EQ(chat.at("name"), "Chat à l'écran");
  EXPECT_EQ(chat.at("kind"), "chat");
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes.back(), ok("overlays_list", "{}"));
  EXPECT_FALSE(call("overlays_create", R"({"kind": "Chat"})"));

  while (store->snapshot()->size() < kMaxInstances) ok("overlays_create", R"({"kind": "viewers"})");
  EXPECT_EQ(error("overlays_create", R"({"kind": "viewers"})"), "100 overlays au maximum.");
  EXPECT_EQ(error("overlays_duplicate", R"({"id": "absent"})"), "100 overlays au maximum.");
}

TEST_F(InstanceCommands, ErrorsAreWordForWord) {
  const std::string gifteur = id_at(0);
  struct Case {
    const char* command;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"overlays_update", R"({"instance": {"id": "absent", "kind": "viewers"}})", "Overlay introuvable."},
      {"overlays_update", R"({"instance": {"id": "gifteur", "kind": "viewers"}})",
       "Le type d'un overlay ne peut pas changer."},
      {"overlays_update", R"({"instance": {"id": "gifteur", "kind": "leaderboard", "settings": {"lignes": 300}}})",
       "Réglages invalides : lignes : entier de 0 à 255 attendu"},
      {"overlays_duplicate", R"({"id": "absent"})", "Overlay introuvable."},
      {"overlays_delete", R"({"id": "absent"})", "Overlay introuvable."},
      {"overlays_reorder", R"({"ids": ["gifteur", "combo"]})", "Ordre des overlays invalide."},
      {"overlays_reorder", R"({"ids": ["gifteur", "combo", "combo"]})", "Ordre des overlays invalide."},
      {"overlays_reorder", R"({"ids": ["gifteur", "combo", "autre"]})", "Ordre des overlays invalide."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string got = error(c.command, c.args);
    if (std::string_view(c.error).starts_with("Réglages invalides : ")) {
      EXPECT_TRUE(got.starts_with("Réglages invalides : lignes")) << got;
    } else {
      EXPECT_EQ(got, c.error);
    }
  }
  EXPECT_TRUE(error("overlays_update", R"({"instance": {"id": "gifteur"}})").starts_with("Overlay invalide : "));
  EXPECT_TRUE(changes.empty());
}

TEST_F(InstanceCommands, UpdateDuplicateDeleteAndReorderKeepTheListInStep) {
  Json updated = ok("overlays_update",
                    R"({"instance": {"id": "combo", "kind": "leaderboard", "name": "  Mon top  ", "design": 90,
                        "created_ms": 5, "settings": {"metric": "likes", "alterner": "likes"}, "style": {"a": 1}}})");
  EXPECT_EQ(updated.at("name"), "Mon top");
  EXPECT_EQ(updated.at("design"), 1);
  EXPECT_EQ(updated.at("created_ms"), 1u) << "the stored creation time stays";
  EXPECT_TRUE(updated.at("settings").at("alterner").is_null());

  std::string long_name(60, 'n');
  ok("overlays_update",
     fmt::format(R"({{"instance": {{"id": "gifteur", "kind": "leaderboard", "name": "{}"}}}})", long_name));
  Json copy = ok("overlays_duplicate", R"({"id": "gifteur"})");
  EXPECT_EQ(copy.at("name").as_string(), std::string(51, 'n') + " (copie)");
  EXPECT_EQ(id_at(1), std::string(copy.at("id").as_string()));

  EXPECT_TRUE(ok("overlays_delete", R"({"id": "gifteur"})").is_null());
  Json reordered = ok("overlays_reorder", fmt::format(R"({{"ids": ["tapoteurs", "combo", "{}"]}})",
                                                      std::string(copy.at("id").as_string())));
  EXPECT_EQ(reordered.at(0).at("id"), "tapoteurs");
  EXPECT_EQ(changes.size(), 5u);
  // Everything above is in the file: a new load sees the same list.
  EXPECT_EQ(write_overlay_instances(*load_overlay_instances(dir.path(), 2).store->snapshot()),
            ok("overlays_list", "{}"));
}

}  // namespace
}  // namespace trovalen::overlay_store
