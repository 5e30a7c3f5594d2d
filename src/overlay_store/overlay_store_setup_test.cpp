#include "overlay_store/overlay_store_setup.h"

#include "base/jsonfile.h"
#include "fakes/temp_dir.h"
#include "fakes/test_startup.h"
#include "overlay_store/goals.h"
#include "overlay_store/store.h"
#include "overlay_store/styles_store.h"
#include "overlay_store/word_boards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::overlay_store {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string taken_back(std::string_view name) {
  return "Le fichier " + std::string(name) +
         " était illisible : sa version précédente a été reprise (le fichier abîmé est mis de côté).";
}

TEST(SetupOverlays, LoadsTheStoresInOrderAndWritesTheLiveStoresAtExit) {
  TempDir dir;
  for (std::string_view name : {kGoalsFileName, kStylesFileName, kWordBoardsFileName}) {
    write_file(dir.path() / name, "{ abîmé");
  }
  write_file(jsonfile::json_backup_path(dir.path() / kGoalsFileName),
             R"({"goals": {"g": {"current": 2, "target": 5, "laps": 0}}})");
  write_file(jsonfile::json_backup_path(dir.path() / kWordBoardsFileName), R"({"boards": {"b": {"seq": 4}}})");
  write_file(jsonfile::json_backup_path(dir.path() / kStylesFileName), "[]");

  testing::TestStartup start(dir.path());
  auto instances = setup_overlays(start.ctx);
  EXPECT_EQ(start.ctx.warnings->snapshot(),
            (std::vector<std::string>{taken_back(kGoalsFileName), taken_back(kStylesFileName),
                                      taken_back(kWordBoardsFileName)}));
  // Taken back from their ".bak" and written back at once.
  EXPECT_NE(read_file(dir.path() / kGoalsFileName).find("\"current\": 2"), std::string::npos);
  EXPECT_NE(read_file(dir.path() / kWordBoardsFileName).find("\"seq\": 4"), std::string::npos);

  std::size_t saves = 0;
  for (const auto* entry : start.exit.pass(ExitPass::first_save)) {
    if (!entry->save) continue;
    ++saves;
    EXPECT_TRUE(entry->save()) << entry->warning_prefix;
  }
  EXPECT_EQ(saves, 5u) << "the overlay list, the goals, the jars, the games and the word boards";
}

}  // namespace
}  // namespace trovalen::overlay_store
