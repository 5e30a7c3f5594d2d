#include "orchestrator/game_router.h"

#include "fakes/log_capture.h"
#include "orchestrator/internal/fake_bridges.h"

#include <gtest/gtest.h>

namespace trovalen::orchestrator {
namespace {

using internal::FakeBridge;

struct RouterFixture : ::testing::Test {
  std::shared_ptr<FakeBridge> catalogue_bridge = std::make_shared<FakeBridge>("gamea");
  std::shared_ptr<GameRouter> router;

  RouterFixture() {
    // "gameb" is a catalogue game for which no bridge was made.
    router = std::make_shared<GameRouter>(GameRouterOptions{{"gamea", "gameb"}, nullptr, nullptr});
    router->insert_static_route(catalogue_bridge);
    router->insert_static_route(std::make_shared<FakeBridge>("collab-static"));
  }
};

TEST_F(RouterFixture, ReservedAndStaticIdsAreRefusedAndKeepTheirRoute) {
  testing::LogCapture logs;
  for (std::string id : {"gamea", "gameb", "collab-static"}) {
    auto intruder = std::make_shared<FakeBridge>(id);
    std::weak_ptr<FakeBridge> watch = intruder;
    EXPECT_FALSE(router->register_game_transport(id, std::move(intruder), true)) << id;
    EXPECT_TRUE(watch.expired()) << "the refused bridge is released: " << id;
    EXPECT_EQ(router->lookup_game_transport(id), nullptr) << id;
    EXPECT_FALSE(router->in_readiness_set(id)) << id;
    EXPECT_EQ(logs.find(spdlog::level::warn, id + ": identifiant de jeu réservé, transport dynamique refusé").size(),
              1u);
  }
  EXPECT_EQ(router->static_route("gamea"), catalogue_bridge);
  EXPECT_EQ(router->static_route("gameb"), nullptr);
}

TEST_F(RouterFixture, ASecondRegistrationReplacesAndReleasesTheFirstBridge) {
  auto first = std::make_shared<FakeBridge>("minecraft");
  std::weak_ptr<FakeBridge> first_watch = first;
  auto second = std::make_shared<FakeBridge>("minecraft");
  EXPECT_TRUE(router->register_game_transport("minecraft", std::move(first), false));
  EXPECT_TRUE(router->register_game_transport("minecraft", second, false));
  EXPECT_TRUE(first_watch.expired());
  EXPECT_EQ(router->lookup_game_transport("minecraft"), second);
}

TEST_F(RouterFixture, TheReadinessFlagOfTheLatestRegistrationHolds) {
  ASSERT_TRUE(router->register_game_transport("collab-x", std::make_shared<FakeBridge>("collab-x"), true));
  EXPECT_TRUE(router->in_readiness_set("collab-x"));
  ASSERT_TRUE(router->register_game_transport("collab-x", std::make_shared<FakeBridge>("collab-x"), false));
  EXPECT_FALSE(router->in_readiness_set("collab-x"));
}

TEST_F(RouterFixture, IdsAreComparedByteForByte) {
  auto lower = std::make_shared<FakeBridge>("custom-abc");
  auto upper = std::make_shared<FakeBridge>("CUSTOM-ABC");
  EXPECT_TRUE(router->register_game_transport("custom-abc", lower, false));
  EXPECT_TRUE(router->register_game_transport("CUSTOM-ABC", upper, false));
  EXPECT_TRUE(router->register_game_transport("GAMEA", std::make_shared<FakeBridge>("GAMEA"), false))
      << "only the exact reserved id is reserved";
  EXPECT_EQ(router->lookup_game_transport("custom-abc"), lower);
  EXPECT_EQ(router->lookup_game_transport("CUSTOM-ABC"), upper);
  EXPECT_EQ(router->lookup_game_transport("Custom-Abc"), nullptr);
  EXPECT_EQ(router->lookup_game_transport("never-registered"), nullptr);
}

TEST(GameRouterRunId, IsOneUuidForTheWholeRunAndDiffersBetweenRuns) {
  GameRouter a;
  GameRouter b;
  EXPECT_EQ(a.run_id().size(), 36u);
  EXPECT_EQ(a.run_id()[14], '4');
  EXPECT_EQ(a.run_id(), a.run_id());
  EXPECT_NE(a.run_id(), b.run_id());
}

}  // namespace
}  // namespace trovalen::orchestrator
