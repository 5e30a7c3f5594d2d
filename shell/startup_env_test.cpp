#include "shell/startup_env.h"

#include "fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::TempDir;

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(StartupEnv, TheMinimizedSwitchIsExact) {
  EXPECT_TRUE(has_minimized_switch({"--minimized"}));
  EXPECT_TRUE(has_minimized_switch({"--verbose", "--minimized"}));
  EXPECT_FALSE(has_minimized_switch({}));
  EXPECT_FALSE(has_minimized_switch({"--Minimized"}));
  EXPECT_FALSE(has_minimized_switch({"--minimized=1"}));
  EXPECT_FALSE(has_minimized_switch({"-minimized"}));
}

TEST(StartupEnv, WithoutADisplayTheWindowsGoOffscreen) {
  struct Case {
    std::map<std::string, std::string> env;
    bool headless;
    bool offscreen;
  };
  const Case cases[] = {
      {{{"DISPLAY", ":0"}}, false, false},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, false, false},
      {{}, true, true},
      {{{"DISPLAY", ""}}, true, true},
      {{{"QT_QPA_PLATFORM", "xcb"}}, true, true},
      {{{"QT_QPA_PLATFORM", "wayland"}}, true, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true, false},
      {{{"QT_QPA_PLATFORM", "minimal"}}, true, false},
  };
  for (const Case& c : cases) {
    DisplayPlan plan = plan_display(env_of(c.env));
    EXPECT_EQ(plan.headless, c.headless);
    EXPECT_EQ(plan.use_offscreen, c.offscreen);
  }
}

TEST(StartupEnv, TheSandboxIsTurnedOffUnderRootOnly) {
  EXPECT_TRUE(sandbox_must_be_disabled(0, env_of({})));
  EXPECT_FALSE(sandbox_must_be_disabled(1000, env_of({})));
  EXPECT_FALSE(sandbox_must_be_disabled(0, env_of({{"QTWEBENGINE_DISABLE_SANDBOX", "1"}})));
}

TEST(StartupEnv, TheInstanceChannelIsOnePerUserSessionWhateverTheDataFolder) {
  TempDir dir;
  const fs::path run = dir / "run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  const unsigned uid = getuid();
  // Two data folders of one session share the channel: a second start with another data folder
  // hands over too. (A temporary folder too long for a socket in it is the next test's case.)
  if ((run / "trovalen-zeza.sock").string().size() <= kChannelPathMax) {
    InstanceChannel in_runtime = instance_channel(uid, env_of({{"XDG_RUNTIME_DIR", run.string()}}));
    EXPECT_EQ(in_runtime.socket, (run / "trovalen-zeza.sock").string());
    EXPECT_EQ(in_runtime.folder, run.string());
    EXPECT_FALSE(in_runtime.own_folder);
    EXPECT_EQ(in_runtime.runtime_unfit, "");
    EXPECT_EQ(instance_channel(uid, env_of({{"XDG_RUNTIME_DIR", run.string() + "/"}})).socket, in_runtime.socket);
  }

  // Without a private runtime folder: a folder of the user's own in the temporary folder, named
  // with the user id.
  InstanceChannel c = instance_channel(1000, env_of({}));
  EXPECT_EQ(c.folder, "/tmp/trovalen-zeza-1000");
  EXPECT_EQ(c.socket, "/tmp/trovalen-zeza-1000/trovalen-zeza.sock");
  EXPECT_TRUE(c.own_folder);
  EXPECT_EQ(c.runtime_unfit, "") << "no runtime folder named, nothing to say";
  EXPECT_NE(instance_channel(1001, env_of({})).folder, c.folder);
  EXPECT_EQ(instance_channel(1000, env_of({{"TMPDIR", "/var/tmp/x/"}})).socket,
            "/var/tmp/x/trovalen-zeza-1000/trovalen-zeza.sock");
  // A relative TMPDIR would follow the working folder, and split the instances.
  EXPECT_EQ(instance_channel(1000, env_of({{"TMPDIR", "tmp"}})).folder, "/tmp/trovalen-zeza-1000");
}

// A runtime folder that no longer exists (a terminal kept after the session ended), a file, one
// closed to the user or another account's (su keeping the first user's /run/user/…) ended every
// start with status 1: it now counts as none, and the log says why.
TEST(StartupEnv, ARuntimeFolderUnfitForTheChannelCountsAsNone) {
  TempDir dir;
  const unsigned uid = getuid();
  const auto folder = [&](const std::string& name, fs::perms perms) {
    fs::create_directories(dir / name);
    fs::permissions(dir / name, perms, fs::perm_options::replace);
    return (dir / name).string();
  };
  trovalen::testing::write_file(dir / "a-file", "x");
  // What a fit folder is told when the tests' temporary folder is too long for a socket in it.
  const auto fit = [](const std::string& folder) -> std::string {
    const std::string socket = folder + "/trovalen-zeza.sock";
    if (socket.size() <= kChannelPathMax) return "";
    return "le chemin " + socket + " aurait " + std::to_string(socket.size()) + " octets, 106 au plus";
  };
  struct Case {
    const char* name;
    std::string runtime;
    unsigned uid;
    std::string said;  // empty: fit
  };
  const std::string too_long = folder(std::string(100, 'x'), fs::perms::owner_all);
  std::vector<Case> cases = {
      {"the user's own, closed to others", folder("own", fs::perms::owner_all), uid, fit((dir / "own").string())},
      {"readable by others", folder("readable", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec),
       uid, fit((dir / "readable").string())},
      {"a relative path", "run", uid, "« run » n'est pas un chemin absolu"},
      {"a folder that does not exist", (dir / "gone").string(), uid,
       "le dossier " + (dir / "gone").string() + " n'existe pas"},
      {"a file", (dir / "a-file").string(), uid, (dir / "a-file").string() + " n'est pas un dossier"},
      {"a folder under a file", (dir / "a-file" / "run").string(), uid,
       "dossier " + (dir / "a-file" / "run").string() +
           " inaccessible (un fichier occupe la place d'un dossier du chemin)"},
      {"another account's", folder("theirs", fs::perms::owner_all), uid + 1,
       "le dossier " + (dir / "theirs").string() + " est au compte " + account_name(uid)},
      {"writable by the group", folder("group", fs::perms::owner_all | fs::perms::group_all), uid,
       "le dossier " + (dir / "group").string() + " est ouvert en écriture à d'autres comptes"},
      {"writable by everyone", folder("everyone", fs::perms::all), uid,
       "le dossier " + (dir / "everyone").string() + " est ouvert en écriture à d'autres comptes"},
      {"a path too long for a socket", too_long, uid, fit(too_long)},
  };
  // Root writes in any folder.
  if (geteuid() != 0) {
    cases.push_back({"closed to the user", folder("closed", fs::perms::owner_read | fs::perms::owner_exec), uid,
                     "le dossier " + (dir / "closed").string() + " ne t'est pas ouvert en écriture"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> unfit = runtime_folder_unfit(c.runtime, c.uid);
    EXPECT_EQ(unfit.value_or(""), c.said);
    const InstanceChannel channel =
        instance_channel(c.uid, env_of({{"XDG_RUNTIME_DIR", c.runtime}, {"TMPDIR", dir.path().string()}}));
    EXPECT_EQ(channel.runtime_unfit, c.said);
    EXPECT_EQ(channel.own_folder, !c.said.empty());
    if (!c.said.empty()) {
      EXPECT_EQ(channel.socket, (dir / ("trovalen-zeza-" + std::to_string(c.uid)) / "trovalen-zeza.sock").string());
    }
  }
  std::error_code ignored;  // what the folder's removal needs
  fs::permissions(dir / "closed", fs::perms::owner_all, fs::perm_options::replace, ignored);
}

TEST(StartupEnv, AnAccountIsNamedAsTheStreamerKnowsIt) {
  EXPECT_EQ(account_name(0), "« root »");
  EXPECT_EQ(account_name(4'000'000'000u), "n° 4000000000");
}

}  // namespace
}  // namespace trovalen::shell
