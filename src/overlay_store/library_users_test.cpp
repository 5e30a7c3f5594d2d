#include "overlay_store/library_users.h"

#include "audio/audio_setup.h"
#include "base/clock.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "overlay_store/overlay_store_setup.h"
#include "presets/scene_store.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;
using audio::MediaUser;
using audio::OverlaySoundUse;

constexpr std::string_view kUsedSound = "s-0123456789abcdef.mp3";
constexpr std::string_view kUsedMedia = "m-0123456789abcdef.png";

RuleSound sound_of(std::string_view file) { return RuleSound{std::string(file), 0, std::nullopt, 80}; }

// An instance of `kind` whose every sound place plays `file`.
OverlayInstance playing_everywhere(OverlayKind kind, std::string id, std::string_view file) {
  OverlayInstance instance = new_overlay_instance(kind, "", 1);
  instance.id = std::move(id);
  auto& s = instance.settings;
  const std::optional<RuleSound> sound = sound_of(file);
  if (auto* alerts = s.get_if<AlertsSettings>()) {
    alerts->gift.sound = alerts->follow.sound = alerts->subscribe.sound = alerts->share.sound = sound;
  } else if (auto* tap = s.get_if<TapCardSettings>()) {
    tap->sound = sound;
  } else if (auto* card = s.get_if<IdCardSettings>()) {
    card->sound = sound;
  } else if (auto* wheel = s.get_if<WheelSettings>()) {
    wheel->tick_sound = wheel->win_sound = sound;
  } else if (auto* slots = s.get_if<SlotsSettings>()) {
    slots->spin_sound = slots->jackpot_sound = slots->pair_sound = slots->lose_sound = sound;
  } else if (auto* battle = s.get_if<BattleSettings>()) {
    battle->win_sound = sound;
  } else if (auto* race = s.get_if<RaceSettings>()) {
    race->win_sound = sound;
  } else if (auto* throne = s.get_if<ThroneSettings>()) {
    throne->dethrone_sound = sound;
  } else if (auto* auction = s.get_if<AuctionSettings>()) {
    auction->win_sound = sound;
  } else if (auto* timer = s.get_if<TimerSettings>()) {
    timer->end_sound = sound;
  }
  return instance;
}

// One instance of every kind, each playing `file` wherever it can.
InstanceList every_kind_playing(std::string_view file) {
  InstanceList list;
  for (std::size_t i = 0; i < kKindCount; ++i) {
    const auto kind = static_cast<OverlayKind>(i);
    list.push_back(playing_everywhere(kind, std::string(enum_name(kind)), file));
  }
  return list;
}

OverlayInstance showing(std::string id, std::optional<std::string> media) {
  OverlayInstance instance = new_overlay_instance(OverlayKind::media, "Média " + id, 1);
  instance.id = std::move(id);
  instance.settings.get_if<MediaSettings>()->media = std::move(media);
  return instance;
}

TEST(OverlaySoundUsers, EveryPlaceOfEveryKindInListAndTableOrderWithItsLabel) {
  const InstanceList list = every_kind_playing(kUsedSound);
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& use : overlay_sound_users(list, kUsedSound)) {
    EXPECT_EQ(use.overlay, list.at(static_cast<std::size_t>(*parse_overlay_kind(use.overlay_id))).name);
    found.emplace_back(use.overlay_id, use.alert);
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"alerts", "Cadeau"},
      {"alerts", "Follow"},
      {"alerts", "Abonnement"},
      {"alerts", "Partage"},
      {"tap_card", "Carte tapotages : affichage"},
      {"id_card", "Carte d'identité : affichage"},
      {"wheel", "Roue : rotation"},
      {"wheel", "Roue : victoire"},
      {"loup_louve", "Loup & Louve : rotation"},
      {"loup_louve", "Loup & Louve : victoire"},
      {"slots", "Machine à sous : rotation"},
      {"slots", "Machine à sous : jackpot"},
      {"slots", "Machine à sous : paire"},
      {"slots", "Machine à sous : perdu"},
      {"battle", "Battle : victoire"},
      {"race", "Course : victoire"},
      {"throne", "Roi du trône : nouveau roi"},
      {"auction", "Enchères : victoire"},
      {"timer", "Timer : fin"},
  };
  EXPECT_EQ(found, expected);
}

TEST(OverlaySoundUsers, OnlyTheSameBytesMatch) {
  const std::string upper = "S-0123456789ABCDEF.MP3";
  struct Case {
    std::string_view searched;
    std::size_t users;
  };
  const Case cases[] = {{kUsedSound, 19}, {upper, 0}, {"s-0123456789abcdef", 0}, {"", 0}, {"autre.mp3", 0}};
  const InstanceList list = every_kind_playing(kUsedSound);
  for (const auto& c : cases) EXPECT_EQ(overlay_sound_users(list, c.searched).size(), c.users) << c.searched;
}

TEST(OverlaySoundUsers, OnlyThePlacesThatPlayTheSoundAreListed) {
  OverlayInstance alerts = new_overlay_instance(OverlayKind::alerts, "Mes alertes", 1);
  alerts.id = "al";
  alerts.settings.get_if<AlertsSettings>()->gift.sound = sound_of(kUsedSound);
  alerts.settings.get_if<AlertsSettings>()->follow.sound = sound_of("s-ffffffffffffffff.mp3");
  alerts.settings.get_if<AlertsSettings>()->share.sound = sound_of(kUsedSound);
  const auto users = overlay_sound_users({alerts}, kUsedSound);
  EXPECT_EQ(users, (std::vector<OverlaySoundUse>{{"al", "Mes alertes", "Cadeau"}, {"al", "Mes alertes", "Partage"}}));
}

TEST(OverlayMediaUsers, MediaOverlaysShowingTheFileInListOrder) {
  const InstanceList list = {showing("b", std::string(kUsedMedia)), showing("none", std::nullopt),
                             showing("other", "m-ffffffffffffffff.png"), showing("a", std::string(kUsedMedia))};
  EXPECT_EQ(overlay_media_users(list, kUsedMedia), (std::vector<MediaUser>{{"b", "Média b"}, {"a", "Média a"}}));
  EXPECT_TRUE(overlay_media_users(list, "M-0123456789ABCDEF.PNG").empty());
  EXPECT_TRUE(overlay_media_users(list, "").empty());
}

class LibraryUsersStore : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path path = dir.path() / std::string(kInstancesFileName);
  std::vector<InstanceList> published;

  std::shared_ptr<OverlayInstanceStore> store_of(InstanceList list) {
    auto store = std::make_shared<OverlayInstanceStore>(path, std::move(list), false);
    store->set_change_listener([this](const InstanceList& changed) { published.push_back(changed); });
    return store;
  }
  InstanceList reloaded() { return *load_overlay_instances(dir.path(), 1).store->snapshot(); }
};

TEST_F(LibraryUsersStore, ClearingASoundEmptiesEveryPlaceSavesAndTellsThePages) {
  InstanceList list = every_kind_playing(kUsedSound);
  list.push_back(playing_everywhere(OverlayKind::timer, "keeps", "s-ffffffffffffffff.mp3"));
  auto store = store_of(list);
  auto users = instance_sound_users(store);

  auto cleared = users->clear_sound(kUsedSound);
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_TRUE(*cleared);
  EXPECT_TRUE(users->find(kUsedSound).empty());
  EXPECT_TRUE(overlay_sound_users(reloaded(), kUsedSound).empty());
  EXPECT_EQ(overlay_sound_users(reloaded(), "s-ffffffffffffffff.mp3").size(), 1u);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published.front(), *store->snapshot());
}

TEST_F(LibraryUsersStore, ClearingAMediaEmptiesItsOverlaysOnly) {
  auto store = store_of({showing("a", std::string(kUsedMedia)), showing("b", "m-ffffffffffffffff.png")});
  auto users = instance_media_users(store);
  ASSERT_TRUE(users->clear_media(kUsedMedia));
  const InstanceList after = reloaded();
  EXPECT_EQ(after.at(0).settings.get_if<MediaSettings>()->media, std::nullopt);
  EXPECT_EQ(after.at(1).settings.get_if<MediaSettings>()->media, "m-ffffffffffffffff.png");
  EXPECT_EQ(published.size(), 1u);
}

TEST_F(LibraryUsersStore, AFailedSaveKeepsTheOverlaysAndTellsNobody) {
  fs::create_directories(path / "occupied");  // a folder where the file goes: every save fails
  auto store =
      store_of({playing_everywhere(OverlayKind::timer, "t", kUsedSound), showing("m", std::string(kUsedMedia))});
  auto sound = instance_sound_users(store)->clear_sound(kUsedSound);
  ASSERT_FALSE(sound);
  EXPECT_TRUE(sound.error().starts_with("Impossible d'enregistrer les overlays : ")) << sound.error();
  auto media = instance_media_users(store)->clear_media(kUsedMedia);
  ASSERT_FALSE(media);
  EXPECT_TRUE(media.error().starts_with("Impossible d'enregistrer les overlays : ")) << media.error();
  EXPECT_EQ(instance_sound_users(store)->find(kUsedSound).size(), 1u);
  EXPECT_EQ(instance_media_users(store)->find(kUsedMedia).size(), 1u);
  EXPECT_TRUE(published.empty());
}

class FixedLibraryClock : public Clock {
 public:
  std::uint64_t now_ms() const override { return 1'700'000'000'000; }
};

TEST(OverlaySetupLinks, TheLibrariesAndTheScenesLearnOfTheOverlays) {
  testing::TempDir dir;
  commands::CommandTable table;
  ExitEntries exit;
  StartupContext ctx{dir.path(),
                     {},
                     {},
                     {},
                     nullptr,
                     std::make_shared<FixedLibraryClock>(),
                     nullptr,
                     nullptr,
                     nullptr,
                     {},
                     false,
                     table,
                     exit,
                     std::make_shared<LiveConsumers>(),
                     std::make_shared<StartupWarnings>()};
  presets::SceneStoreParts parts;
  parts.path = dir.path() / "presets.json";
  auto scenes = std::make_shared<presets::SceneStore>(std::move(parts), presets::PresetsFile{});
  auto audio = std::make_shared<audio::AudioModule>();
  EXPECT_FALSE(scenes->overlay_exists("gifteur"));

  auto store = setup_overlays(ctx, {audio, scenes})->instances;
  EXPECT_TRUE(scenes->overlay_exists("gifteur"));
  EXPECT_FALSE(scenes->overlay_exists("Gifteur"));
  ASSERT_NE(audio->overlay_sound_users->snapshot(), nullptr);
  ASSERT_NE(audio->overlay_media_users->snapshot(), nullptr);

  // The check and the users follow the list as it changes.
  auto added = store->persist(showing("", std::string(kUsedMedia)), 1);
  ASSERT_TRUE(added) << added.error();
  EXPECT_TRUE(scenes->overlay_exists(added->id));
  EXPECT_EQ(audio->overlay_media_users->snapshot()->find(kUsedMedia),
            (std::vector<MediaUser>{{added->id, added->name}}));
}

}  // namespace
}  // namespace trovalen::overlay_store
