#include "presets/scene_store.h"

#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace trovalen::presets {
// Named, not anonymous: the test files of this module compile together in batches.
namespace scene_store_test {

using testing::TempDir;

PresetsFile two_scenes() {
  PresetsFile file;
  file.active = "b";
  file.presets.push_back(Preset{.id = "a", .name = "A", .game = "g", .rules = {Rule{.id = "ra", .trigger = Follow{}}}});
  file.presets.push_back(Preset{.id = "b", .name = "B", .game = "g", .rules = {Rule{.id = "rb", .trigger = Share{}}}});
  file.presets.push_back(Preset{.id = "b", .name = "B2", .game = "g", .rules = {}});
  return file;
}

std::unique_ptr<SceneStore> store_at(const std::filesystem::path& path, PresetsFile file) {
  SceneStoreParts parts;
  parts.path = path;
  return std::make_unique<SceneStore>(std::move(parts), std::move(file));
}

TEST(SceneStore, ActiveRulesComeFromTheFirstSceneWithTheActiveId) {
  TempDir dir;
  auto store = store_at(dir / "presets.json", two_scenes());
  ASSERT_EQ(store->active_rules().size(), 1u);
  EXPECT_EQ(store->active_rules().at(0).id, "rb");

  for (std::optional<std::string> active : {std::optional<std::string>(), std::optional<std::string>("zz")}) {
    PresetsFile file = two_scenes();
    file.active = active;
    EXPECT_TRUE(store_at(dir / "x.json", file)->active_rules().empty());
  }
}

TEST(SceneStore, ASavedChangeReplacesTheScenesWritesTheFileAndMovesTheRevision) {
  TempDir dir;
  auto store = store_at(dir / "presets.json", two_scenes());
  auto renamed = store->change([](PresetsFile& file) -> std::expected<std::string, std::string> {
    file.presets.at(0).name = "Renommée";
    return file.presets.at(0).id;
  });
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(*renamed, "a");
  EXPECT_EQ(store->revision().version(), 1u);
  EXPECT_EQ(store->presets_snapshot().presets.at(0).name, "Renommée");
  auto on_disk = read_presets_file(testing::read_file(dir / "presets.json"));
  ASSERT_TRUE(on_disk) << on_disk.error();
  EXPECT_EQ(*on_disk, store->presets_snapshot());

  // A refusal of the change itself: nothing is saved and nothing moves.
  auto refused = store->change([](PresetsFile& file) -> std::expected<void, std::string> {
    file.presets.clear();
    return std::unexpected(std::string("Scène introuvable"));
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Scène introuvable");
  EXPECT_EQ(store->presets_snapshot().presets.size(), 3u);
  EXPECT_EQ(store->revision().version(), 1u);
}

TEST(SceneStore, AFailedSaveLeavesScenesAndRevisionAsTheyWere) {
  TempDir dir;
  testing::write_file(dir / "not-a-folder", "x");
  auto store = store_at(dir / "not-a-folder" / "presets.json", two_scenes());
  auto changed = store->change([](PresetsFile& file) -> std::expected<void, std::string> {
    file.presets.clear();
    return {};
  });
  ASSERT_FALSE(changed);
  EXPECT_TRUE(changed.error().starts_with("Impossible d'enregistrer les scènes : ")) << changed.error();
  EXPECT_GT(changed.error().size(), kSaveFailedPrefix.size()) << "the cause follows";
  EXPECT_EQ(store->presets_snapshot(), two_scenes());
  EXPECT_EQ(store->revision().version(), 0u);
}

}  // namespace scene_store_test
}  // namespace trovalen::presets
