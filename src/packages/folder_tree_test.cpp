#include "packages/folder_tree.h"

#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

namespace trovalen::packages {
namespace {

namespace fs = std::filesystem;

TEST(FolderTree, SiblingNames) {
  EXPECT_EQ(sibling_with_suffix("/r/jeux/abc", ".nouveau"), fs::path("/r/jeux/abc.nouveau"));
  EXPECT_EQ(sibling_with_suffix("/r/jeux/abc", ".ancien").filename(), "abc.ancien");
}

TEST(FolderTree, RemovingATreeRemovesItsLinksNotWhatTheyPointTo) {
  testing::TempDir dir;
  const fs::path outside = dir / "dehors";
  fs::create_directories(outside / "profond");
  testing::write_file(outside / "garder.txt", "à garder");
  testing::write_file(outside / "profond" / "aussi.txt", "aussi");
  const fs::path tree = dir / "abc.ancien";
  fs::create_directories(tree / "sous");
  testing::write_file(tree / "sous" / "f.txt", "f");
  fs::create_directory_symlink(outside, tree / "lien-dossier");
  fs::create_directory_symlink(outside, tree / "sous" / "lien-profond");
  fs::create_symlink(outside / "garder.txt", tree / "lien-fichier");

  ASSERT_TRUE(remove_tree(tree));
  EXPECT_FALSE(entry_exists(tree));
  EXPECT_TRUE(fs::exists(outside / "garder.txt"));
  EXPECT_TRUE(fs::exists(outside / "profond" / "aussi.txt"));

  // A link given as the tree itself goes, not its target.
  fs::create_directory_symlink(outside, dir / "lien");
  ASSERT_TRUE(remove_tree(dir / "lien"));
  EXPECT_FALSE(entry_exists(dir / "lien"));
  EXPECT_TRUE(fs::exists(outside / "garder.txt"));

  EXPECT_TRUE(remove_tree(dir / "absent")) << "a missing tree counts as removed";
}

}  // namespace
}  // namespace trovalen::packages
