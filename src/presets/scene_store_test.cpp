#include "presets/scene_store.h"

#include "base/files.h"
#include "fakes/log_capture.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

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

// A refused save answered in French but logged nothing: the log did not say which file refused it.
TEST(SceneStore, AFailedSaveLeavesScenesAndRevisionAsTheyWereAndIsLogged) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& folder)> spoil;
    std::error_code write_error;  // how writing in the folder fails, if it does
    std::string cause;
  };
  const Case cases[] = {
      {"a file where its folder should be",
       [](const std::filesystem::path& folder) { testing::write_file(folder, "x"); },
       {},
       "un fichier occupe la place d'un dossier du chemin"},
      {"a folder in its place",
       [](const std::filesystem::path& folder) { testing::write_file(folder / "presets.json" / "notes.txt", "à moi"); },
       {},
       "un dossier occupe la place du fichier"},
      {"rights refused", {}, std::make_error_code(std::errc::permission_denied), "accès refusé"},
      {"a full disk", {}, std::make_error_code(std::errc::no_space_on_device), "plus de place sur le disque"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path folder = dir / "data";
    std::filesystem::create_directories(folder);
    if (c.spoil) {
      std::filesystem::remove(folder);
      c.spoil(folder);
    }
    const std::filesystem::path path = folder / "presets.json";
    auto store = store_at(path, two_scenes());
    testing::LogCapture logs;
    std::optional<files::WriteFailureForTesting> refused;
    if (c.write_error) refused.emplace(folder, c.write_error);
    auto changed = store->change([](PresetsFile& file) -> std::expected<void, std::string> {
      file.presets.clear();
      return {};
    });
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), std::string(kSaveFailedPrefix) + c.cause);
    EXPECT_EQ(store->presets_snapshot(), two_scenes());
    EXPECT_EQ(store->revision().version(), 0u);
    EXPECT_EQ(logs.find(spdlog::level::warn, "scènes non enregistrées").size(), 1u);
    EXPECT_EQ(
        logs.find(spdlog::level::warn, fmt::format("scènes non enregistrées dans {} : {}", path.string(), c.cause))
            .size(),
        1u);
  }
}

}  // namespace scene_store_test
}  // namespace trovalen::presets
