#include "commands/picked_folders.h"

#include <gtest/gtest.h>

#include <string>

namespace trovalen::commands::picked_folders_tests {
namespace {

TEST(PickedFolders, OnlyWhatTheWindowsDialogReturnedAsWritten) {
  PickedFolders picks;
  picks.record("main", "/home/lea/Jeux/Ferme");
  picks.record("main", "/");
  picks.record("dock", "/home/lea/Dock/");
  struct Case {
    const char* window;
    const char* folder;
    bool taken;
  };
  const Case cases[] = {
      {"main", "/home/lea/Jeux/Ferme", true},
      {"main", "/home/lea/Jeux/Ferme//", true},  // a trailing separator aside
      {"main", "/", true},                       // the root keeps its own
      {"dock", "/home/lea/Dock", true},
      {"dock", "/home/lea/Jeux/Ferme", false},       // another window's pick
      {"", "/home/lea/Jeux/Ferme", false},           // no window
      {"main", "/home/lea/Jeux", false},             // the folder above
      {"main", "/home/lea/Jeux/Ferme/mods", false},  // a folder inside
      {"main", "/home/lea/Jeux/./Ferme", false},     // written another way: not folded
      {"main", "/home/lea/Jeux/x/../Ferme", false},
      {"main", "home/lea/Jeux/Ferme", false},
      {"main", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(picks.contains(c.window, c.folder), c.taken) << c.window << " " << c.folder;
}

TEST(PickedFolders, TheOldestPicksOfAWindowAreForgotten) {
  PickedFolders picks;
  const auto folder = [](std::size_t i) { return "/jeux/" + std::to_string(i); };
  for (std::size_t i = 0; i <= PickedFolders::kMaxPerWindow; ++i) picks.record("main", folder(i));
  EXPECT_FALSE(picks.contains("main", folder(0)));
  EXPECT_TRUE(picks.contains("main", folder(1)));
  // Picked again, a folder counts as recent.
  picks.record("main", folder(1));
  picks.record("main", "/jeux/encore");
  EXPECT_TRUE(picks.contains("main", folder(1)));
  EXPECT_FALSE(picks.contains("main", folder(2)));
  EXPECT_TRUE(picks.contains("main", folder(PickedFolders::kMaxPerWindow)));
}

}  // namespace
}  // namespace trovalen::commands::picked_folders_tests
