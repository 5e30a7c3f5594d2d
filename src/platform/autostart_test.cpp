#include "platform/autostart.h"

#include "fakes/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct Place {
  TempDir dir;
  fs::path exe = "/opt/Trovalen ZEZA/trovalen-app";
  AutostartPlace place;
  Place() {
    place.entry_file = dir / "config" / "autostart" / "com.trovalen.zeza.desktop";
    place.executable = [this]() -> std::expected<fs::path, PlatformError> { return exe; };
  }
  const fs::path& entry() const { return *place.entry_file; }
};

TEST(Autostart, CommandLineQuotesThePathSoNothingInItIsInterpreted) {
  EXPECT_EQ(autostart_command_line("/opt/Trovalen ZEZA/trovalen-app"),
            R"("/opt/Trovalen ZEZA/trovalen-app" --minimized)");
  // '"', '`', '$' and '\' are escaped for the quoted argument, then the value's own backslash
  // escape doubles each backslash; '%' would be a field code.
  EXPECT_EQ(autostart_command_line(R"(/a/$(rm x)/`id`/"q"/b\c/100%)"),
            R"("/a/\\$(rm x)/\\`id\\`/\\"q\\"/b\\\\c/100%%" --minimized)");
  EXPECT_EQ(autostart_command_line("/a\nb"), std::nullopt);
}

TEST(Autostart, OnOffAndExactComparison) {
  Place p;
  EXPECT_FALSE(autostart_enabled(p.place));
  EXPECT_TRUE(set_autostart_entry(p.place, false)) << "turning off what is off is no error";
  EXPECT_FALSE(autostart_enabled(p.place));

  ASSERT_TRUE(set_autostart_entry(p.place, true));
  EXPECT_TRUE(autostart_enabled(p.place));
  EXPECT_EQ(read_file(p.entry()),
            "[Desktop Entry]\nType=Application\nName=Trovalen ZEZA\n"
            "Exec=\"/opt/Trovalen ZEZA/trovalen-app\" --minimized\nTerminal=false\n");
  EXPECT_FALSE(fs::exists(p.entry().string() + ".tmp"));

  // The same program moved elsewhere: the entry no longer starts it, until it is set again.
  p.exe = "/home/u/other/trovalen-app";
  EXPECT_FALSE(autostart_enabled(p.place));
  ASSERT_TRUE(set_autostart_entry(p.place, true));
  EXPECT_TRUE(autostart_enabled(p.place));

  ASSERT_TRUE(set_autostart_entry(p.place, false));
  EXPECT_FALSE(fs::exists(p.entry())) << "removed, not emptied";
  EXPECT_FALSE(autostart_enabled(p.place));
}

TEST(Autostart, EntriesMadeElsewhere) {
  Place p;
  const std::string exec = "Exec=\"/opt/Trovalen ZEZA/trovalen-app\" --minimized\n";
  struct Case {
    const char* name;
    std::string text;
    bool enabled;
  };
  const Case cases[] = {
      {"same command, other keys around", "# made by hand\n[Desktop Entry]\nName=X\n" + exec + "Icon=x\n", true},
      {"blanks around the equals sign", "[Desktop Entry]\nExec = \"/opt/Trovalen ZEZA/trovalen-app\" --minimized\n",
       true},
      {"hidden by the desktop", "[Desktop Entry]\n" + exec + "Hidden=true\n", false},
      {"other arguments", "[Desktop Entry]\nExec=\"/opt/Trovalen ZEZA/trovalen-app\" --minimized --x\n", false},
      {"unquoted", "[Desktop Entry]\nExec=/opt/Trovalen ZEZA/trovalen-app --minimized\n", false},
      {"other letter case", "[Desktop Entry]\nExec=\"/opt/trovalen zeza/trovalen-app\" --minimized\n", false},
      {"in another group", "[Desktop Action x]\n" + exec, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(p.entry(), c.text);
    EXPECT_EQ(autostart_enabled(p.place), c.enabled);
  }
}

TEST(Autostart, FailuresKeepTheEntryAsItWas) {
  Place p;
  // A file where the autostart folder should be.
  write_file(p.dir / "config" / "autostart", "not a folder");
  auto changed = set_autostart_entry(p.place, true);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().kind, PlatformErrorKind::system);
  EXPECT_FALSE(changed.error().detail.empty()) << "the system's text";

  Place q;
  q.place.executable = []() -> std::expected<fs::path, PlatformError> {
    return std::unexpected(PlatformError{PlatformErrorKind::system, "No such file or directory"});
  };
  EXPECT_EQ(set_autostart_entry(q.place, true).error().detail, "No such file or directory");
  Place no_folder;
  no_folder.place.entry_file.reset();
  EXPECT_EQ(set_autostart_entry(no_folder.place, true).error().kind, PlatformErrorKind::no_config_folder);
  EXPECT_FALSE(autostart_enabled(q.place));
  EXPECT_FALSE(fs::exists(q.entry()));
}

TEST(Autostart, TheEntryLivesInTheUsersConfigurationFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string restore = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
  EXPECT_EQ(AutostartPlace::for_current_user().entry_file,
            fs::path("/tmp/xdg-config/autostart/com.trovalen.zeza.desktop"));
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  auto place = AutostartPlace::for_current_user();
  ASSERT_TRUE(place.entry_file);
  EXPECT_EQ(*place.entry_file, fs::path(std::getenv("HOME")) / ".config" / "autostart" / "com.trovalen.zeza.desktop");
  auto exe = place.executable();
  ASSERT_TRUE(exe) << exe.error().detail;
  EXPECT_TRUE(exe->is_absolute());
  if (saved) {
    setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace trovalen::platform
