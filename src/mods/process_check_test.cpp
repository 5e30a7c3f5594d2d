#include "mods/process_check.h"

#include "fakes/temp_dir.h"
#include "mods/verified_builds.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;
using platform::ProcessInfo;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

ProcessSnapshot snapshot(std::vector<ProcessInfo> processes) {
  return std::make_shared<const std::vector<ProcessInfo>>(std::move(processes));
}

ProcessInfo process(std::string name, std::optional<fs::path> exe = std::nullopt, std::vector<std::string> args = {},
                    std::optional<fs::path> cwd = std::nullopt) {
  return ProcessInfo{1, std::move(name), std::move(exe), std::move(args), std::move(cwd)};
}

TEST(ProcessCheck, PathsCompareInTheirNormalForm) {
  EXPECT_EQ(platform::normalize_process_path(R"(\\?\C:/Games/Srv\\)"), R"(c:\games\srv)");
  EXPECT_TRUE(path_is_within(R"(C:\Games\Srv\world)", "c:/games/srv/"));
  EXPECT_FALSE(path_is_within(R"(C:\Games\Srv2)", R"(C:\Games\Srv)"));
  EXPECT_FALSE(path_is_within(R"(C:\Games)", ""));
  EXPECT_TRUE(path_is_within("/srv/Minecraft/world", "/srv/minecraft"));
}

TEST(ProcessCheck, ProcessNamesWholeAndWithoutCase) {
  const auto list = snapshot({process("game.exe"), process("Other")});
  const std::vector<std::string> wanted{"  C:\\Tools\\Game.EXE  "};
  EXPECT_EQ(any_process_named(list, wanted), RunCheck::running);
  EXPECT_EQ(any_process_named(list, std::vector<std::string>{"game"}), RunCheck::not_running);
  EXPECT_EQ(any_process_named(list, std::vector<std::string>{"  ", ""}), RunCheck::unknown);
  EXPECT_EQ(any_process_named(nullptr, wanted), RunCheck::unknown);
}

// A game server runs as "java": its working folder or an argument tells which one.
TEST(ProcessCheck, JavaServersByWorkingFolderOrArguments) {
  struct Case {
    ProcessInfo java;
    const char* folder;
    RunCheck expected;
  };
  const Case cases[] = {
      {process("javaw.exe", std::nullopt, {"x"}, fs::path(R"(D:\Server)")), R"(d:\server\)", RunCheck::running},
      {process("java", std::nullopt, {"-jar", "D:/Server2/server.jar"}), R"(D:\Server)", RunCheck::not_running},
      {process("java", std::nullopt, {"-Dpath=c:\\srv\\world"}), R"(c:\srv)", RunCheck::running},
      {process("java", std::nullopt, {"c:\\srv"}), R"(C:\SRV)", RunCheck::running},
      {process("java", std::nullopt, {"\"c:\\srv\" nogui"}), R"(c:\srv)", RunCheck::running},
      {process("java", std::nullopt, {"c:\\srv2\\world"}), R"(c:\srv)", RunCheck::not_running},
      {process("java", std::nullopt, {"/usr/bin/java", "-jar", "/home/me/srv/paper.jar"}), "/home/me/srv",
       RunCheck::running},
      {process("java"), R"(c:\srv)", RunCheck::unknown},  // the system hid its details
      {process("javac", std::nullopt, {}, fs::path("/srv")), "/srv", RunCheck::not_running},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(java_server_running(snapshot({c.java}), c.folder), c.expected) << c.folder;
  }
  EXPECT_EQ(java_server_running(nullptr, "/srv"), RunCheck::unknown);
  EXPECT_EQ(java_server_running(snapshot({process("java")}), ""), RunCheck::unknown);
}

TEST(ProcessCheck, ExecutableByPath) {
  const auto list = snapshot({process("Game.exe", fs::path("C:/Games/X/Game.exe")), process("tool.exe")});
  EXPECT_EQ(process_running_at_path(list, R"(c:\games\x\GAME.EXE)"), RunCheck::running);
  EXPECT_EQ(process_running_at_path(list, R"(c:\games\y\Game.exe)"), RunCheck::not_running);
  EXPECT_EQ(process_running_at_path(list, R"(c:\tools\tool.exe)"), RunCheck::unknown);  // its path is hidden
  EXPECT_EQ(process_running_at_path(nullptr, "c:/x.exe"), RunCheck::unknown);

  catalog::GameCatalog game;
  game.game = "g";
  game.launch_relative_path = "Game.EXE";
  EXPECT_EQ(game_is_running(game, fs::path("C:/Games/X"), list), RunCheck::running);
  game.launch_relative_path = "Game.exe2";
  EXPECT_EQ(game_is_running(game, fs::path("C:/Games/X"), list), RunCheck::unknown);
  game.launch_relative_path = ".exe";
  EXPECT_EQ(game_is_running(game, fs::path("C:/Games/X"), list), RunCheck::unknown);
  game.transport = catalog::GameTransport::rcon;
  EXPECT_EQ(game_is_running(game, std::nullopt, list), RunCheck::unknown);
}

// ---- Verified builds ----

TEST(VerifiedBuilds, KeepsValidGamesAndNumbersWithinTheirLimits) {
  const auto one = parse_verified_builds(
      R"({"v":1,"builds":{"game":[12,0,-3,1.5,"14",15,9007199254740992,9007199254740993],"Game":[1],"a.b":[1],"empty":[0]}})");
  EXPECT_EQ(one, (VerifiedBuilds{{"game", {12, 15, 9007199254740992u}}}));
  for (const char* refused : {R"({"v":2,"builds":{"g":[1]}})", R"({"v":1.0,"builds":{"g":[1]}})",
                              R"({"v":"1","builds":{"g":[1]}})", R"({"v":1,"builds":[]})", R"([1])", "not json", ""}) {
    EXPECT_TRUE(parse_verified_builds(refused).empty()) << refused;
  }
  std::string many = R"({"v":1,"builds":{)";
  for (int i = 0; i < 70; ++i) many += fmt::format(R"({}"g{:02}":[{}])", i ? "," : "", 69 - i, i + 1);
  many += "}}";
  const auto games = parse_verified_builds(many);
  ASSERT_EQ(games.size(), 64u);
  EXPECT_EQ(games.begin()->first, "g00");
  EXPECT_EQ(games.rbegin()->first, "g63");
  std::string numbers = R"({"v":1,"builds":{"g":[)";
  for (int i = 1; i <= 60; ++i) numbers += fmt::format("{}{}", i > 1 ? "," : "", i);
  numbers += "]}}";
  EXPECT_EQ(parse_verified_builds(numbers).at("g").size(), 50u);
  const std::string id40(40, 'a');
  EXPECT_TRUE(parse_verified_builds(R"({"v":1,"builds":{")" + id40 + R"(":[1]}})").contains(id40));
  EXPECT_TRUE(parse_verified_builds(R"({"v":1,"builds":{")" + id40 + R"(a":[1]}})").empty());
  EXPECT_TRUE(parse_verified_builds(R"({"v":1,"builds":{"g":[1]}})" + std::string(kBuildsMaxBytes, ' ')).empty());
}

TEST(VerifiedBuilds, ChecksAndTheFileRoundTrip) {
  const VerifiedBuilds builds{{"g", {5, 7}}};
  EXPECT_EQ(check_game_build(builds, "g", 7), BuildCheck::verified);
  EXPECT_EQ(check_game_build(builds, "g", 8), BuildCheck::unverified);
  EXPECT_EQ(check_game_build(builds, "g", 0), BuildCheck::unknown);
  EXPECT_EQ(check_game_build(builds, "g", std::nullopt), BuildCheck::unknown);
  EXPECT_EQ(check_game_build(builds, "other", 7), BuildCheck::unknown);
  EXPECT_EQ(check_game_build({}, "g", 7), BuildCheck::unknown);

  TempDir temp;
  ASSERT_TRUE(save_verified_builds(temp / "mod-builds.json", builds).has_value());
  EXPECT_EQ(load_verified_builds(temp / "mod-builds.json"), builds);
  // A link to the file is read; a folder, a missing or an oversized file give nothing.
  fs::create_symlink(temp / "mod-builds.json", temp / "link.json");
  EXPECT_EQ(load_verified_builds(temp / "link.json"), builds);
  EXPECT_TRUE(load_verified_builds(temp.path()).empty());
  EXPECT_TRUE(load_verified_builds(temp / "absent.json").empty());
  write_file(temp / "big.json", R"({"v":1,"builds":{"g":[1]}})" + std::string(kBuildsMaxBytes, ' '));
  EXPECT_TRUE(load_verified_builds(temp / "big.json").empty());
}

}  // namespace
}  // namespace trovalen::mods
