#include "tik360/install_search.h"

#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace trovalen::tik360 {
namespace {

namespace fs = std::filesystem;

struct InstallSearch : ::testing::Test {
  testing::TempDir dir;
  fs::path file(const fs::path& relative) {
    const fs::path path = dir.path() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    return path;
  }
  static platform::ProcessInfo process(std::string name, fs::path exe) {
    platform::ProcessInfo info;
    info.pid = 4242;
    info.name = std::move(name);
    info.exe_path = std::move(exe);
    return info;
  }
};

TEST_F(InstallSearch, ExecutableNamesAreTik360sOnly) {
  for (const char* name : {"tik360", "TIK360.exe", "tik360-dashboard", "Tik360-Dashboard.EXE"}) {
    EXPECT_TRUE(is_tik360_exe_name(name)) << name;
  }
  for (const char* name : {"tik-360", "tik360.sh", "tik360 ", "mytik360", "tik360-dashboard.exe.bak"}) {
    EXPECT_FALSE(is_tik360_exe_name(name)) << name;
  }
}

// The installs come first: the executable of a running TIK360 can come from any folder the
// streamer can write to, so it is only the last resort.
TEST_F(InstallSearch, InstallPathIsPreferredOverARunningProcesssExecutable) {
  const fs::path installed = file("data/tik360-dashboard/tik360");
  const fs::path elsewhere = file("downloads/tik360");
  InstallPlaces places{installed, {dir.path() / "opt"}};
  file("opt/TIK360/tik360");
  const std::vector<platform::ProcessInfo> running = {process("tik360", elsewhere)};
  EXPECT_EQ(find_tik360_install(places, running), installed);

  places.per_user = dir.path() / "data/absent/tik360";
  EXPECT_EQ(find_tik360_install(places, running), dir.path() / "opt/TIK360/tik360");

  places.program_folders.clear();
  EXPECT_EQ(find_tik360_install(places, running), elsewhere);
}

TEST_F(InstallSearch, ProgramFoldersAreSearchedInTheirOrderAndPathOrder) {
  file("a/TIK360/tik360-dashboard");
  file("a/TIK360/tik360");
  fs::create_directories(dir.path() / "a/tik360-dashboard/tik360");  // a folder, not the program
  file("a/tik360-dashboard/readme.txt");
  file("b/tik360-dashboard/tik360");
  const InstallPlaces places{std::nullopt, {dir.path() / "a", dir.path() / "b"}};
  EXPECT_EQ(find_tik360_install(places, {}), dir.path() / "a/TIK360/tik360");
}

TEST_F(InstallSearch, NothingFoundIsNotInstalledNamingThePerUserPath) {
  const std::vector<platform::ProcessInfo> running = {process("tik360", dir.path() / "gone/tik360"),
                                                      process("other", file("x/tik360"))};
  const fs::path per_user = dir.path() / "data/tik360-dashboard/tik360";
  EXPECT_EQ(find_tik360_install(InstallPlaces{per_user, {}}, running),
            std::unexpected(Tik360Status{Tik360Status::Kind::not_installed, per_user.string(), {}}));
  EXPECT_EQ(find_tik360_install(InstallPlaces{}, {}),
            std::unexpected(Tik360Status{Tik360Status::Kind::not_installed, "dossier de données inconnu", {}}));
}

}  // namespace
}  // namespace trovalen::tik360
