#include "fakes/private_session_bus.h"
#include "fakes/temp_dir.h"
#include "platform/browser.h"
#include "platform/folders.h"
#include "platform/global_shortcuts.h"
#include "platform/open_files.h"
#include "platform/processes.h"
#include "platform/secret_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

// Sets or unsets environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  void set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void save(const std::string& name) {
    if (saved_.contains(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// Clears every variable the folder functions read.
void clear_folder_env(ScopedEnv& env) {
  for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
    env.unset(name);
  }
}

// ---- Known folders ----

TEST(Folders, WindowsVariablesWinWhenSet) {
  ScopedEnv env;
  clear_folder_env(env);
  env.set("HOME", "/home/ana");
  env.set("XDG_DATA_HOME", "/xdg/data");
  env.set("XDG_CONFIG_HOME", "/xdg/config");
  env.set("APPDATA", "/win/Roaming");
  env.set("LOCALAPPDATA", "/win/Local");
  env.set("USERPROFILE", "/win/ana");
  EXPECT_EQ(roaming_data_dir(), fs::path("/win/Roaming"));
  EXPECT_EQ(local_data_dir(), fs::path("/win/Local"));
  EXPECT_EQ(config_dir(), fs::path("/win/Roaming"));
  EXPECT_EQ(documents_dir(), fs::path("/win/ana/Documents"));
  EXPECT_EQ(app_data_dir(), fs::path("/win/Roaming/com.trovalen.zeza"));
  EXPECT_EQ(app_local_data_dir(), fs::path("/win/Local/com.trovalen.zeza"));
}

TEST(Folders, XdgVariablesThenHome) {
  ScopedEnv env;
  clear_folder_env(env);
  env.set("HOME", "/home/ana");
  env.set("APPDATA", "");  // empty counts as unset
  env.set("XDG_DATA_HOME", "/xdg/data");
  env.set("XDG_CONFIG_HOME", "/xdg/config");
  EXPECT_EQ(roaming_data_dir(), fs::path("/xdg/data"));
  EXPECT_EQ(local_data_dir(), fs::path("/xdg/data"));
  EXPECT_EQ(config_dir(), fs::path("/xdg/config"));
  EXPECT_EQ(app_local_data_dir(), fs::path("/xdg/data/com.trovalen.zeza"));

  // A relative XDG value is invalid and ignored.
  env.set("XDG_DATA_HOME", "relative/data");
  env.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(roaming_data_dir(), fs::path("/home/ana/.local/share"));
  EXPECT_EQ(app_data_dir(), fs::path("/home/ana/.local/share/com.trovalen.zeza"));
  EXPECT_EQ(config_dir(), fs::path("/home/ana/.config"));
  EXPECT_EQ(documents_dir(), fs::path("/home/ana/Documents"));
}

TEST(Folders, NothingWithoutHome) {
  ScopedEnv env;
  clear_folder_env(env);
  EXPECT_EQ(roaming_data_dir(), std::nullopt);
  EXPECT_EQ(local_data_dir(), std::nullopt);
  EXPECT_EQ(config_dir(), std::nullopt);
  EXPECT_EQ(documents_dir(), std::nullopt);
  EXPECT_EQ(app_data_dir(), std::nullopt);
  EXPECT_EQ(app_local_data_dir(), std::nullopt);
}

TEST(Folders, DocumentsFromUserDirsFile) {
  TempDir temp;
  ScopedEnv env;
  clear_folder_env(env);
  env.set("HOME", "/home/ana");
  env.set("XDG_CONFIG_HOME", temp.path().string());
  const fs::path user_dirs = temp / "user-dirs.dirs";

  struct Case {
    std::string file;
    fs::path expected;
  };
  const Case cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOCUMENTS_DIR=\"$HOME/Mes "
       "documents\"\n",
       "/home/ana/Mes documents"},
      {"XDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs"},
      {"  XDG_DOCUMENTS_DIR = \"$HOME/Dossier \\\"A\\\"\"\n", "/home/ana/Dossier \"A\""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/ana"},
      {"#XDG_DOCUMENTS_DIR=\"/commented\"\n", "/home/ana/Documents"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", "/home/ana/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", "/home/ana/Documents"},
      {"XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=\"/second\"\n", "/second"},
  };
  for (const Case& c : cases) {
    write_file(user_dirs, c.file);
    EXPECT_EQ(documents_dir(), c.expected) << c.file;
  }
  fs::remove(user_dirs);
  EXPECT_EQ(documents_dir(), fs::path("/home/ana/Documents"));
}

TEST(Folders, LogFolderIsInTheApplicationDataFolder) {
  auto folder = log_folder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->filename(), "logs");
  EXPECT_EQ(folder->parent_path().filename(), "com.trovalen.zeza");
}

TEST(Folders, ExecutablePathIsThisProgram) {
  const auto exe = executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_TRUE(fs::equivalent(*exe, "/proc/self/exe"));
}

TEST(Folders, OneDriveFolders) {
  struct Case {
    const char* path;
    bool in_onedrive;
  };
  const Case cases[] = {
      {R"(C:\Users\A\OneDrive - Entreprise\Documents)", true},
      {R"(D:\OneDrive\Documents)", true},
      {R"(C:\Users\A\onedrive-perso\Docs)", true},
      {R"(C:\Users\A\OneDriveX\Docs)", false},
      {R"(C:\Users\A\OneDrive (Personal)\Documents)", false},
      {"/home/a/OneDrive - Entreprise/Documents", true},
      {"/home/a/ONEDRIVE/Documents", true},
      {"/home/a/OneDrive-Perso", true},
      {"/home/a/OneDriveX/Docs", false},
      {"/home/a/Documents", false},
      {"/home/a/my onedrive/Documents", false},
      {"/home/a/onedrive -\xFF/Documents", false},  // not text: skipped
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(in_onedrive_folder(c.path), c.in_onedrive) << c.path;
}

// ---- Secret file store ----

mode_t file_mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// The stored value; a failure is reported and shows as a value that no test expects.
std::optional<std::string> stored(SecretStore& store, std::string_view name) {
  auto value = store.get(name);
  if (!value) {
    ADD_FAILURE() << value.error().detail;
    return "<error>";
  }
  return *value;
}

TEST(FileSecretStore, RoundTripReplaceAndRemove) {
  TempDir temp;
  const fs::path path = temp / "sub" / "credentials";
  FileSecretStore store(path);

  EXPECT_EQ(stored(store, "sign_api_key"), std::optional<std::string>());
  EXPECT_TRUE(store.remove("sign_api_key").has_value());  // nothing stored: still a success
  EXPECT_FALSE(fs::exists(path));

  // Names and values with the characters that the file format escapes.
  const std::string tricky_name = "nom\tavec\\séparateurs\n";
  const std::string tricky_value = "clé\\n\tligne 1\nligne 2\r\n\\";
  ASSERT_TRUE(store.set("sign_api_key", "k-123").has_value());
  ASSERT_TRUE(store.set(tricky_name, tricky_value).has_value());
  ASSERT_TRUE(store.set("empty", "").has_value());
  EXPECT_EQ(file_mode(path), 0600);

  FileSecretStore reopened(path);
  EXPECT_EQ(stored(reopened, "sign_api_key"), std::optional<std::string>("k-123"));
  EXPECT_EQ(stored(reopened, tricky_name), std::optional<std::string>(tricky_value));
  EXPECT_EQ(stored(reopened, "empty"), std::optional<std::string>(""));
  EXPECT_EQ(stored(reopened, "other"), std::optional<std::string>());

  ASSERT_TRUE(reopened.set("sign_api_key", "k-456").has_value());
  EXPECT_EQ(stored(store, "sign_api_key"), std::optional<std::string>("k-456"));
  ASSERT_TRUE(store.remove("sign_api_key").has_value());
  EXPECT_EQ(stored(store, "sign_api_key"), std::optional<std::string>());
  EXPECT_EQ(stored(store, tricky_name), std::optional<std::string>(tricky_value));

  ASSERT_TRUE(store.remove(tricky_name).has_value());
  ASSERT_TRUE(store.remove("empty").has_value());
  EXPECT_FALSE(fs::exists(path));                                   // the last secret gone, the file goes too
  EXPECT_THAT(folder_entries(temp / "sub"), ::testing::IsEmpty());  // no temporary file left
}

TEST(FileSecretStore, FileIsPrivateWhateverTheUmaskAndFormerMode) {
  TempDir temp;
  const fs::path path = temp / "credentials";
  const mode_t former = ::umask(0);
  FileSecretStore store(path);
  const bool stored = store.set("sign_api_key", "k-1").has_value();
  ::umask(former);
  ASSERT_TRUE(stored);
  EXPECT_EQ(file_mode(path), 0600);

  // A file that was made readable by others is replaced by a private one at the next change.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(store.set("sign_api_key", "k-2").has_value());
  EXPECT_EQ(file_mode(path), 0600);
  EXPECT_EQ(folder_entries(temp.path()), std::vector<std::string>{"credentials"});
}

TEST(FileSecretStore, ErrorsNeverCarryTheValue) {
  TempDir temp;
  // A damaged file is reported, not overwritten, so the other secrets in it are not lost.
  const fs::path damaged = temp / "damaged";
  write_file(damaged, "sign_api_key\tsecret-value-1\nbroken line without separator\n");
  FileSecretStore store(damaged);
  const auto got = store.get("sign_api_key");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, PlatformErrorKind::file_damaged);
  EXPECT_EQ(got.error().line, 2u);
  EXPECT_EQ(got.error().file, damaged);
  EXPECT_THAT(got.error().detail, Not(HasSubstr("secret-value")));
  const auto set = store.set("sign_api_key", "secret-value-2");
  ASSERT_FALSE(set.has_value());
  EXPECT_THAT(set.error().detail, Not(HasSubstr("secret-value")));
  EXPECT_EQ(read_file(damaged), "sign_api_key\tsecret-value-1\nbroken line without separator\n");

  // A folder that cannot be made: the change fails with the path and the system's reason.
  write_file(temp / "plain-file", "x");
  FileSecretStore blocked(temp / "plain-file" / "credentials");
  const auto refused = blocked.set("sign_api_key", "secret-value-3");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().file, temp / "plain-file" / "credentials");
  EXPECT_FALSE(refused.error().detail.empty()) << "the system's reason";
  EXPECT_THAT(refused.error().detail, Not(HasSubstr("secret-value")));
}

// ---- Choice of the secret store ----

TEST(DefaultSecretStore, FileInConfigFolderWithoutSessionBus) {
  TempDir temp;
  ScopedEnv env;
  env.set("APPDATA", (temp / "Roaming").string());
  const fs::path expected = temp / "Roaming" / "com.trovalen.zeza-credentials";
  EXPECT_EQ(default_secret_file(), expected);

  for (const char* address : {static_cast<const char*>(nullptr), "", "unix:path=/nonexistent/trovalen-bus"}) {
    if (address) {
      env.set("DBUS_SESSION_BUS_ADDRESS", address);
    } else {
      env.unset("DBUS_SESSION_BUS_ADDRESS");
    }
    EXPECT_EQ(secret_service_store(), nullptr);
    auto store = default_secret_store();
    auto* file_store = dynamic_cast<FileSecretStore*>(store.get());
    ASSERT_NE(file_store, nullptr) << (address ? address : "(unset)");
    EXPECT_EQ(file_store->path(), expected);
  }
}

TEST(DefaultSecretStore, SilentBusDoesNotHang) {
  // A socket that accepts connections but never says a word: the probe gives up at its timeout.
  TempDir temp;
  const fs::path socket_path = temp / "bus";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
  std::copy_n(socket_path.c_str(), socket_path.string().size(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  ScopedEnv env;
  env.set("APPDATA", (temp / "Roaming").string());
  env.set("DBUS_SESSION_BUS_ADDRESS", testing::dbus_unix_address(socket_path));
  auto store = default_secret_store(std::chrono::milliseconds(200));
  EXPECT_NE(dynamic_cast<FileSecretStore*>(store.get()), nullptr);
  ::close(listener);
}

// ---- Global shortcuts ----

// Without an X display: a test's program never reaches the display of the desktop it was started
// from, where the shortcut would be taken for real.
TEST(GlobalShortcuts, ThisSystemRefusesThemAsUnsupported) {
  ScopedEnv env;
  env.unset("DISPLAY");
  auto shortcuts = make_global_shortcuts([](std::string_view, ShortcutState) {});
  auto registered = shortcuts->register_shortcut("Ctrl+Shift+D");
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error().kind, PlatformErrorKind::unsupported);
  EXPECT_FALSE(shortcuts->is_registered("Ctrl+Shift+D"));
}

// ---- Open files ----

// Under the 1,024 open files a desktop session gives by default, the web engine's page process
// stopped loading pages after about sixteen overlay previews. The start raises the soft limit
// towards what the program asks for, as far as the hard limit allows, and never lowers it.
TEST(OpenFiles, TheStartRaisesTheSoftLimitAsFarAsTheHardOneAllowsNeverLowering) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_GE(saved.rlim_max, 512u) << "the hard limit leaves no room for the test";
  const auto with_soft = [&](rlim_t soft) {
    rlimit lowered = saved;
    lowered.rlim_cur = soft;
    return ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  };
  const auto soft_now = [] {
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    return now.rlim_cur;
  };
  const rlim_t hard = saved.rlim_max;
  struct Row {
    const char* name;
    rlim_t soft;          // the limit the program starts with
    std::uint64_t asked;  // what it asks for
    rlim_t after;
  };
  const Row rows[] = {
      {"a desktop session's default, raised", 256, 400, 400},
      {"what is asked past the hard limit: the hard limit", 256,
       hard == RLIM_INFINITY ? std::uint64_t{1} << 20 : static_cast<std::uint64_t>(hard) + 1,
       hard == RLIM_INFINITY ? rlim_t{1} << 20 : hard},
      {"a higher limit kept", 500, 300, 500},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(with_soft(row.soft));
    EXPECT_EQ(raise_open_file_limit(row.asked), static_cast<std::uint64_t>(row.after));
    EXPECT_EQ(soft_now(), row.after);
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

// ---- Processes ----

// A listener of this process on 127.0.0.1 is told as this process's; once closed, or while the
// socket is only bound (not listening), nobody's.
TEST(Processes, TcpListenerProcessIsTheListeningSocketsOwner) {
  const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const auto port = ntohs(address.sin_port);
  EXPECT_EQ(tcp_listener_process(port), std::nullopt);  // bound, not listening
  ASSERT_EQ(::listen(socket_fd, 4), 0);
  EXPECT_EQ(tcp_listener_process(port), current_process_id());
  ::close(socket_fd);
  EXPECT_EQ(tcp_listener_process(port), std::nullopt);
}

TEST(Processes, ListHoldsThisProcessWithItsExecutable) {
  const auto processes = list_processes();
  ASSERT_TRUE(processes.has_value()) << processes.error().detail;
  const auto self = std::find_if(processes->begin(), processes->end(),
                                 [](const ProcessInfo& p) { return p.pid == static_cast<std::uint32_t>(::getpid()); });
  ASSERT_NE(self, processes->end());
  ASSERT_TRUE(self->exe_path.has_value());
  EXPECT_EQ(*self->exe_path, executable_path());
  EXPECT_EQ(self->name, self->exe_path->filename().string());
  EXPECT_GT(processes->size(), 1u);

  // This program's own folder is in use; a folder beside it is not.
  const fs::path folder = self->exe_path->parent_path();
  EXPECT_TRUE(folder_in_use(folder));
  EXPECT_FALSE(folder_in_use(folder.string() + "-sibling"));
}

TEST(Processes, CommandLinesAreReadForTheProcessesAskedFor) {
  const auto self_of = [](const std::vector<ProcessInfo>& list) {
    return std::find_if(list.begin(), list.end(),
                        [](const ProcessInfo& p) { return p.pid == static_cast<std::uint32_t>(::getpid()); });
  };
  const auto plain = list_processes();
  ASSERT_TRUE(plain.has_value());
  ASSERT_NE(self_of(*plain), plain->end());
  EXPECT_TRUE(self_of(*plain)->args.empty());
  const std::string own_name = executable_path()->filename().string();
  const auto asked = list_processes_with_details([&](std::string_view name) { return name == own_name; });
  ASSERT_TRUE(asked.has_value());
  const auto self = self_of(*asked);
  ASSERT_NE(self, asked->end());
  ASSERT_FALSE(self->args.empty());
  EXPECT_TRUE(self->cwd.has_value());
}

TEST(Processes, FolderInUseComparesNormalisedPaths) {
  const std::vector<ProcessInfo> processes = {
      {1, "game.exe", fs::path("c:/games/monjeu/bin/game.exe")},
      {2, "Été.exe", fs::path(R"(\\?\D:\Jeux\ÉTÉ\Été.exe)")},
      {3, "kernel", std::nullopt},
      {4, "tool", fs::path("/opt/Tools/tool")},
  };
  struct Case {
    const char* folder;
    bool in_use;
  };
  const Case cases[] = {
      {R"(C:\Games\MonJeu)", true},
      {R"(C:\Games\MonJeu\)", true},
      {R"(\\?\C:\GAMES\monjeu\bin)", true},
      {"c:/games/monjeu/bin/game.exe", true},  // the executable itself
      {R"(C:\Games\Mon)", false},              // a sibling with the same first letters
      {R"(C:\Games\MonJeu2)", false},
      {R"(d:\jeux\été)", true},  // lower-casing goes beyond ASCII
      {"/OPT/tools/", true},
      {"/opt/Tools/tool/more", false},
      {"", false},
      {"/", false},  // normalises to nothing
      {R"(\\?\)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(folder_in_use(c.folder, processes), c.in_use) << c.folder;
  EXPECT_FALSE(folder_in_use(R"(C:\Games)", std::vector<ProcessInfo>{}));
}

// One comparison of program names for every place that asks "is this the game's program": the
// game bridges' key presses (window in front and process list) and the keyboard capture.
TEST(Processes, ProgramNamesCompareWithoutCaseAndTrailingExe) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"C:\\Jeux\\game.EXE", "Game.exe", true},  // a path names its file
      {"/usr/bin/game.exe ", " Game.exe", true},
      {"Game.exe", "Game.exe", true},
      {"game.EXE", "Game.exe", true},
      {"Game", "Game.exe", true},  // Linux programs carry no ".exe"
      {"game", "GAME.EXE", true},
      {"Game.exe", "Game", true},
      {"xterm", "xterm", true},
      {"C:\\Jeux\\other.exe", "Game.exe", false},
      {"C:\\Jeux\\", "Game.exe", false},
      {"Game.exe2", "Game.exe", false},
      {"Game2", "Game.exe", false},
      {"Game.exe.exe", "Game.exe", false},  // one ".exe" only
      {"", "Game.exe", false},
      {".exe", ".EXE", false},  // nothing left: no program
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_program_name(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(same_program_name(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

// ---- Browser ----

TEST(OpenInBrowser, RefusesOtherSchemesWithoutLaunching) {
  std::vector<std::string> launched;
  const BrowserLauncher record = [&launched](const std::string& address) -> std::expected<void, int> {
    launched.push_back(address);
    return {};
  };
  for (const char* address : {"ftp://example.org", "HTTPS://example.org", "Http://example.org", "http:/example.org",
                              "https:example.org", "file:///etc/passwd", " https://example.org", ""}) {
    const auto result = open_in_browser(address, record);
    ASSERT_FALSE(result.has_value()) << address;
    EXPECT_EQ(result.error(), "Adresse refusée.") << address;
  }
  EXPECT_THAT(launched, ::testing::IsEmpty());

  EXPECT_TRUE(open_in_browser("http://127.0.0.1:17910/o/chat", record).has_value());
  EXPECT_TRUE(open_in_browser("https://example.org/a b?q=1;x", record).has_value());
  EXPECT_TRUE(open_in_browser("http://", record).has_value());
  EXPECT_EQ(launched,
            (std::vector<std::string>{"http://127.0.0.1:17910/o/chat", "https://example.org/a b?q=1;x", "http://"}));

  const auto failed = open_in_browser(
      "https://example.org", [](const std::string&) -> std::expected<void, int> { return std::unexpected(3); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Impossible d'ouvrir le navigateur (code 3).");
}

// A fake xdg-open on PATH that records its arguments and ends with the given shell command.
class FakeOpener : public ::testing::Test {
 protected:
  void install(const std::string& ending) {
    const fs::path script = temp_ / "xdg-open";
    write_file(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + (temp_ / "args").string() + "\"\n" + ending + "\n");
    fs::permissions(script, fs::perms::owner_all);
    env_.set("PATH", temp_.path().string());
  }
  std::string recorded_args() { return fs::exists(temp_ / "args") ? read_file(temp_ / "args") : ""; }

  TempDir temp_;
  ScopedEnv env_;
};

TEST_F(FakeOpener, HandsTheAddressAsOneArgument) {
  install("exit 0");
  const std::string address = "https://example.org/x?a=1&b=$(touch pwned) ; echo";
  EXPECT_TRUE(open_in_browser(address).has_value());
  EXPECT_EQ(recorded_args(), address + "|");
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(FakeOpener, ReportsTheOpenerExitCode) {
  install("exit 4");
  const auto result = open_in_browser("https://example.org");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Impossible d'ouvrir le navigateur (code 4).");
}

TEST_F(FakeOpener, MissingOpenerReportsTheSpawnError) {
  env_.set("PATH", temp_.path().string());  // no xdg-open in it
  const auto result = launch_xdg_open("https://example.org");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), ENOENT);
}

TEST_F(FakeOpener, OpenerThatStaysCountsAsOpened) {
  install("exec /bin/sleep 2");
  EXPECT_TRUE(launch_xdg_open("https://example.org", std::chrono::milliseconds(50)).has_value());
}

}  // namespace
}  // namespace trovalen::platform
