// What the screens reach of the gift animations: the settings they read and store, the installed
// animations and TikTok's list (none here: offline), and a play that goes to one screen's
// animation page only, with nothing once the animations are gone.
#include "screens/fx_link.h"

#include "async/runtime.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "gifts/catalogue.h"

#include <gtest/gtest.h>

namespace trovalen::screens {
namespace {

TEST(ScreensFxLink, SettingsPlaysOnOneScreenAndNothingOnceGone) {
  trovalen::testing::TempDir dir;
  async::Runtime runtime;
  auto catalogue = std::make_shared<gifts::GiftCatalogue>();
  catalogue->entries.with([](gifts::GiftEntries& entries) {
    entries[1] = gifts::GiftEntry{.name = "Lion", .id = 1, .effect_id = 7, .diamonds = 29999};
  });
  auto startup = std::make_unique<trovalen::testing::TestStartup>(dir.path(), &runtime);
  auto state = gift_fx::setup_gift_fx(
      startup->ctx, {.gifts = catalogue, .screens = {.exists = [](const std::string&) { return true; }, .chosen = {}}});
  auto link = std::make_shared<ScreensFxLink>(state);

  gift_fx::FxGlobal global;
  global.queue_limit = 12;
  global.sound = false;
  global.volume = 35;
  ASSERT_TRUE(state->settings->set_global_settings(global));
  ASSERT_TRUE(link->set_animation_screen(std::string("0a1b2c3d")));
  const auto settings = link->settings();
  EXPECT_EQ(settings.screen, std::optional<std::string>("0a1b2c3d"));
  EXPECT_EQ(settings.queue_limit, 12u);
  EXPECT_FALSE(settings.sound);
  EXPECT_EQ(settings.volume, 35u);
  EXPECT_FALSE(link->cached_animation(7));
  EXPECT_FALSE(link->listed_animation(7, 1'800'000'000'000));
  EXPECT_FALSE(runtime.run_blocking(link->ensure_animation(7))) << "offline: nothing to install";

  auto pages = state->player->plays().subscribe();
  screens::GiftRequest request;
  request.entry = {.name = "Lion", .effect_id = 7, .details = boost::json::object{{"id", 1}, {"diamonds", 29999}}};
  request.nick = "Léa";
  request.value = 29999;
  request.count = 2;
  const auto shown = runtime.run_blocking(link->play_on_screen(request, "0a1b2c3e"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, (screens::GiftPlay{.gift_name = "Lion", .user = "Léa", .count = 2, .layout = std::nullopt}));
  const auto sent = pages.try_receive();
  ASSERT_TRUE(sent && sent->item);
  EXPECT_EQ((*sent->item)->screen, std::optional<std::string>("0a1b2c3e"));
  EXPECT_EQ((*sent->item)->gift_id, 1u);

  state->player->queue()->close();
  state.reset();
  startup.reset();
  EXPECT_FALSE(runtime.run_blocking(link->play_on_screen(request, "0a1b2c3e")));
  EXPECT_EQ(link->settings().screen, std::nullopt);
  EXPECT_FALSE(link->set_animation_screen(std::nullopt));
  runtime.stop_and_join();
}

}  // namespace
}  // namespace trovalen::screens
