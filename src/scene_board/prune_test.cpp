#include "scene_board/prune.h"

#include "fakes/temp_dir.h"

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace trovalen::scene_board::prune_tests {
namespace {

namespace fs = std::filesystem;
namespace bj = boost::json;
using trovalen::testing::TempDir;

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

presets::Preset scene_with_board(std::string id, std::string key, std::vector<std::string> pictures) {
  presets::Preset scene{.id = std::move(id), .name = "S", .game = "g"};
  presets::SceneOverlay board;
  board.fields["key"] = key;
  bj::object items;
  for (std::size_t i = 0; i < pictures.size(); ++i)
    items["r" + std::to_string(i)] = bj::object{{"text", ""}, {"hidden", false}, {"image", pictures[i]}};
  board.fields["items"] = std::move(items);
  scene.overlay = std::move(board);
  return scene;
}

std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    out.insert(fs::relative(entry.path(), root).generic_string());
  return out;
}

constexpr const char* kKept = "f-0000000000000001.png";
constexpr const char* kOrphan = "f-0000000000000002.png";
constexpr const char* kOther = "f-0000000000000003.png";

// Folders are named by board key: a folder whose key no board carries goes whole; in a board's
// folder only the files some board with that key names stay; other entries are never touched.
TEST(ScenePicturePruning, ByBoardKeySharedKeysAndForeignEntries) {
  TempDir dir;
  const fs::path images = dir / "scene-images";
  touch(images / "1a2b3c4d" / kKept);          // a deleted board's folder
  touch(images / "aaaaaaaa" / kKept);          // a live board
  touch(images / "aaaaaaaa" / kOrphan);        // replaced picture
  touch(images / "aaaaaaaa" / "sub" / kKept);  // a sub-folder is not entered
  touch(images / "bbbbbbbb" / kKept);          // two boards share this key
  touch(images / "bbbbbbbb" / kOther);
  touch(images / "bbbbbbbb" / kOrphan);
  touch(images / "1A2B3C4D" / kKept);  // not a board key's form
  touch(images / "readme.txt");
  touch(images / "123" / kKept);
  touch(images / "s-nokey1" / kKept);  // a scene id (not a key) folder
  presets::PresetsFile file;
  presets::Preset no_board{.id = "cccccccc", .name = "sans tableau", .game = "g"};
  touch(images / "cccccccc" / kKept);  // named after a scene without board: gone
  file.presets = {scene_with_board("s-1", "aaaaaaaa", {kKept}), scene_with_board("s-2", "bbbbbbbb", {kKept}),
                  scene_with_board("s-3", "bbbbbbbb", {kOther}), no_board, scene_with_board("s-4", "..\\x", {kKept})};
  prune_scene_images(images, file);
  EXPECT_EQ(tree(images),
            (std::set<std::string>{"1A2B3C4D", "1A2B3C4D/" + std::string(kKept), "123", "123/" + std::string(kKept),
                                   "aaaaaaaa", "aaaaaaaa/" + std::string(kKept), "aaaaaaaa/sub",
                                   "aaaaaaaa/sub/" + std::string(kKept), "bbbbbbbb", "bbbbbbbb/" + std::string(kKept),
                                   "bbbbbbbb/" + std::string(kOther), "readme.txt", "s-nokey1",
                                   "s-nokey1/" + std::string(kKept)}));
}

TEST(ScenePicturePruning, AMissingFolderChangesNothingAndNamedPicturesAreNotMade) {
  TempDir dir;
  presets::PresetsFile file;
  file.presets = {scene_with_board("s", "aaaaaaaa", {kKept})};
  prune_scene_images(dir / "scene-images", file);
  EXPECT_FALSE(fs::exists(dir / "scene-images"));
  touch(dir / "scene-images" / "readme.txt");
  prune_scene_images(dir / "scene-images", file);
  EXPECT_EQ(tree(dir / "scene-images"), std::set<std::string>{"readme.txt"});
}

}  // namespace
}  // namespace trovalen::scene_board::prune_tests
