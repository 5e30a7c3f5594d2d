// The program started on a data folder it cannot use: the start stops, says which folder and why
// on the standard error stream, and ends with a status, never by an abort. On one it can read but
// not write, the start goes on and says so.
#include "fakes/child_process.h"
#include "fakes/loopback_port.h"
#include "fakes/small_file_system.h"
#include "fakes/temp_dir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace trovalen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::TempDir;

// The user tests start the program as when they run as root, whose rights open every folder.
constexpr uid_t kNobody = 65534;

struct Ended {
  bool exited = false;  // by a status, not a signal
  int status = 0;       // the exit status, or the signal's number
  bool core = false;
};

// Who the program runs as.
enum class RunAs {
  another_user,  // a user the folders' rights bind (root meets no refusal: nobody, then)
  the_test,      // the test's own user, in the child's own mount namespace (see `prepare`)
};

// What exits with this status failed before the program ran: the user could not be taken.
constexpr int kNoUser = 125;

// Starts the program with `roaming` as its roaming application-data folder, its standard output
// and error in "app.out" and "app.err" of `dir`. `prepare` runs first in the child (a file system
// of its own mounted there); a child that cannot prepare what the test asks ends with status 124
// and says why on its standard error.
pid_t start_app(const TempDir& dir, const fs::path& roaming, RunAs run_as, const std::vector<std::string>& env = {},
                const std::function<std::optional<std::string>()>& prepare = {}) {
  // A runtime folder of that user's own, as a session gives one: the single-instance channel goes
  // there (a start that cannot make it ends before its data folder). A case may name another.
  const fs::path runtime = dir / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  if (run_as == RunAs::another_user && geteuid() == 0 && chown(runtime.c_str(), kNobody, kNobody) != 0) {
    ADD_FAILURE() << "the runtime folder could not be given to nobody";
    return -1;
  }
  const pid_t pid = testing::fork_ending_with_the_test();
  if (pid == 0) {
    // Every other folder of the user's under the test's own, should the start go further.
    setenv("HOME", dir.path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "USERPROFILE"}) unsetenv(name);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("APPDATA", roaming.c_str(), 1);
    setenv("LOCALAPPDATA", (dir / "Local").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& kv : env) putenv(const_cast<char*>(kv.c_str()));
    int out = open((dir / "app.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((dir / "app.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (prepare) {
      if (auto refused = prepare()) {
        std::fprintf(stderr, "%s\n", refused->c_str());
        _exit(124);
      }
    }
    // Opened before the user changes: the project may be checked out where that user cannot go
    // (a folder of mode 0700), which the program file itself, read and run by all, does not mind.
    const int program = open(TROVALEN_APP_PATH, O_RDONLY | O_CLOEXEC);
    if (program < 0) _exit(126);
    if (run_as == RunAs::another_user && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(kNoUser);
    char* const args[] = {const_cast<char*>(TROVALEN_APP_PATH), nullptr};
    fexecve(program, args, environ);
    _exit(127);
  }
  return pid;
}

// Waits for the end of the program `pid` (`limit` at most, then nothing).
std::optional<Ended> wait_end(pid_t pid, testing::ChildGroupGuard& guard, std::chrono::seconds limit = 120s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      guard.reaped();
      if (WIFEXITED(status)) return Ended{.exited = true, .status = WEXITSTATUS(status)};
      return Ended{.status = WTERMSIG(status), .core = WCOREDUMP(status) != 0};
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

// Starts the program as a user the folder's rights bind, and waits for its end (120 s at most,
// then it is killed).
std::optional<Ended> run_app(const TempDir& dir, const fs::path& roaming) {
  const pid_t pid = start_app(dir, roaming, RunAs::another_user);
  if (pid < 0) return std::nullopt;
  testing::ChildGroupGuard guard(pid);
  return wait_end(pid, guard);
}

// A folder whose rights refuse the program (as root meets no refusal, the program runs as nobody),
// or a mount gone, ended the start with an uncaught error from the log's set-up: « terminate
// called … status: Permission denied », status 134 and a core.
TEST(DataFolder, AFolderTheProgramCannotUseEndsTheStartWithItsNameAndTheCause) {
  struct Case {
    const char* name;
    // Leaves `roaming` as the case has it; gives the data folder the message names.
    std::function<fs::path(const fs::path& roaming)> leave;
    const char* cause;
  };
  const auto data_folder = [](const fs::path& roaming) { return roaming / "com.trovalen.zeza"; };
  const Case cases[] = {
      {"a data folder without rights",
       [&](const fs::path& roaming) {
         fs::create_directories(data_folder(roaming) / "logs");
         fs::permissions(data_folder(roaming), fs::perms::none);
         return data_folder(roaming);
       },
       "accès refusé"},
      {"a data folder that lists but cannot be entered",
       [&](const fs::path& roaming) {
         fs::create_directories(data_folder(roaming) / "logs");
         fs::permissions(data_folder(roaming), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return data_folder(roaming);
       },
       "accès refusé"},
      {"a data folder that cannot be made, its parent without rights",
       [&](const fs::path& roaming) {
         fs::create_directories(roaming);
         fs::permissions(roaming, fs::perms::none);
         return data_folder(roaming);
       },
       "accès refusé"},
      {"a file in the data folder's place",
       [&](const fs::path& roaming) {
         fs::create_directories(roaming);
         testing::write_file(data_folder(roaming), "pas un dossier");
         return data_folder(roaming);
       },
       "un fichier occupe la place d'un dossier du chemin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The user the program runs as reaches the case's folder.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path roaming = dir / "Roaming";
    const fs::path folder = c.leave(roaming);
    const std::optional<Ended> ended = run_app(dir, roaming);
    // What the test's folder removal needs, whatever the result.
    for (const fs::path& made : {roaming, data_folder(roaming)}) {
      std::error_code ignored;
      if (fs::is_directory(made, ignored)) fs::permissions(made, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    ASSERT_TRUE(ended) << "the start did not end";
    const std::string err = read_file(dir / "app.err");
    ASSERT_TRUE(ended->exited) << "ended by signal " << ended->status << (ended->core ? " (core)" : "") << ": " << err;
    EXPECT_NE(ended->status, kNoUser) << "the test could not take the user nobody";
    EXPECT_EQ(ended->status, 1) << err;
    EXPECT_NE(err.find("Trovalen ZEZA ne peut pas démarrer : le dossier de données " + folder.string() +
                       " est inaccessible (" + c.cause + "). Vérifie que ton compte peut y lire et y écrire"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
  }
}

// Whether a server takes connections on 127.0.0.1:`port` now.
bool accepts(std::uint16_t port) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return connected;
}

// Waits until `done` holds (120 s at most: the program is slow to start under the sanitizers).
bool wait_for(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::size_t times_in(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A data folder the program could enter and list but not write (its rights, a read-only mount, a
// full disk) started without a word, every change then refused one by one, and on a full disk the
// standard error stream filled with the logging library's English « [*** LOG ERROR #… ***] Failed
// flush to file … », and on a read-only mount the log that could not be made was not said at all.
// The start goes on (the overlays are served), says which folder cannot be written, why, and that
// nothing changed is kept; a log it cannot make or write is said once, in French.
TEST(DataFolder, AFolderTheProgramCanReadButNotWriteIsSaidAtTheStartAndTheOverlaysAreServed) {
  struct Case {
    const char* name;
    RunAs run_as;
    // Leaves `data` (in `roaming`) as the case has it, in the child before the program runs; why
    // it could not.
    std::function<std::optional<std::string>(const fs::path& roaming, const fs::path& data)> leave;
    const char* cause;
    // Where the program's lines go: its standard output when no log file can be made, else the
    // log file (none: on the full disk, lost).
    std::function<std::optional<fs::path>(const TempDir& dir)> log;
  };
  const auto data_folder = [](const fs::path& roaming) { return roaming / "com.trovalen.zeza"; };
  const auto on_the_output = [](const TempDir& dir) { return std::optional(dir / "app.out"); };
  // A small file system at `roaming` that holds the data folder and its settings.
  const auto small_disk = [](const fs::path& roaming, const fs::path& data) -> std::optional<std::string> {
    if (auto refused = testing::enter_small_file_system(roaming, 512 * 1024)) return refused;
    fs::create_directories(data);
    testing::write_file(data / "settings.json", "{}");
    return std::nullopt;
  };
  const Case cases[] = {
      {"a folder of mode 0500 of the user the program runs as", RunAs::another_user,
       [](const fs::path& roaming, const fs::path& data) -> std::optional<std::string> {
         fs::create_directories(data);
         if (geteuid() == 0 && chown(roaming.c_str(), kNobody, kNobody) + chown(data.c_str(), kNobody, kNobody) != 0)
           return "chown refused";
         fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
         return std::nullopt;
       },
       "accès refusé", on_the_output},
      {"a read-only mount", RunAs::the_test,
       [&](const fs::path& roaming, const fs::path& data) {
         if (auto refused = small_disk(roaming, data)) return refused;
         return testing::make_read_only(roaming);
       },
       "disque en lecture seule", on_the_output},
      {"a full disk, the log elsewhere", RunAs::the_test,
       [&](const fs::path& roaming, const fs::path& data) {
         if (auto refused = small_disk(roaming, data)) return refused;
         fs::create_symlink(roaming.parent_path() / "logs elsewhere", data / "logs");
         testing::fill_up(roaming / "filler");
         return std::optional<std::string>();
       },
       "plus de place sur le disque",
       [](const TempDir& dir) { return std::optional(dir / "logs elsewhere" / "trovalen.log"); }},
      {"a full disk holding the log", RunAs::the_test,
       [&](const fs::path& roaming, const fs::path& data) {
         if (auto refused = small_disk(roaming, data)) return refused;
         testing::write_file(data / "logs" / "trovalen.log", "");
         testing::fill_up(roaming / "filler");
         return std::optional<std::string>();
       },
       "plus de place sur le disque", [](const TempDir&) { return std::optional<fs::path>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The user the program runs as reaches the case's folders, and has its own runtime folder (its
    // single-instance channel), local folder and home.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    for (const char* own : {"Roaming", "Local", "home", "run", "logs elsewhere"}) {
      fs::create_directories(dir / own);
      if (c.run_as == RunAs::another_user && geteuid() == 0) {
        ASSERT_EQ(chown((dir / own).c_str(), kNobody, kNobody), 0);
      }
    }
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path roaming = dir / "Roaming";
    const fs::path data = data_folder(roaming);
    const std::uint16_t port = testing::unused_loopback_port();
    const pid_t pid = start_app(dir, roaming, c.run_as,
                                {"HOME=" + (dir / "home").string(), "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                 "TROVALEN_OVERLAY_PORT=" + std::to_string(port), "NO_COLOR=1"},
                                [&] { return c.leave(roaming, data); });
    ASSERT_GT(pid, 0);
    testing::ChildGroupGuard guard(pid);
    const auto ended_early = [&] {
      int status = 0;
      return waitpid(pid, &status, WNOHANG) == pid ? std::optional(status) : std::nullopt;
    };
    std::optional<int> early;
    ASSERT_TRUE(wait_for([&] { return accepts(port) || (early = ended_early()); })) << "the overlays are not served";
    if (early) {
      guard.reaped();
      const std::string err = read_file(dir / "app.err");
      if (WIFEXITED(*early) && WEXITSTATUS(*early) == 124) {
        GTEST_SKIP() << "no file system of the test's own can be mounted here: " << err;
      }
      FAIL() << "the start ended (wait status " << *early << "): " << err;
    }
    const std::string warning = "WARN trovalen_app: Le dossier de données " + data.string() +
                                " ne peut pas être écrit (" + c.cause +
                                ") : rien de ce que tu changes ne sera enregistré tant que Trovalen ZEZA ne pourra "
                                "pas y écrire. Le live et les overlays marchent quand même.";
    if (const std::optional<fs::path> log = c.log(dir)) {
      EXPECT_TRUE(wait_for([&] {
        return fs::exists(*log) && read_file(*log).find("Trovalen ZEZA ready; overlays on ") != std::string::npos;
      }));
      const std::string lines = fs::exists(*log) ? read_file(*log) : "";
      EXPECT_EQ(times_in(lines, warning), 1u) << lines;
    }
    kill(pid, SIGTERM);
    const std::optional<Ended> ended = wait_end(pid, guard, 60s);
    ASSERT_TRUE(ended) << "the stop did not end";
    const std::string err = read_file(dir / "app.err");
    EXPECT_TRUE(ended->exited && ended->status == 0)
        << (ended->exited ? "status " : "signal ") << ended->status << ": " << err;
    EXPECT_EQ(times_in(err, "LOG ERROR"), 0u) << err;
    const std::string log_lost = "Trovalen ZEZA : le journal " + (data / "logs" / "trovalen.log").string() +
                                 " ne peut pas être écrit (plus de place sur le disque) ; ses lignes sont perdues "
                                 "tant qu'il ne pourra pas l'être.\n";
    EXPECT_EQ(times_in(err, log_lost), c.log(dir) ? 0u : 1u) << err;
    // A log that could not be made at all (its folder closed, a read-only mount) is said too, once.
    const bool on_output = c.log(dir) == dir / "app.out";
    const std::string log_unmade = "Trovalen ZEZA : le journal " + (data / "logs" / "trovalen.log").string() +
                                   " ne peut pas être écrit (" + c.cause +
                                   ") ; ses lignes vont sur la sortie standard.\n";
    EXPECT_EQ(times_in(err, log_unmade), on_output ? 1u : 0u) << err;
  }
}

// The entries below `top` (links not followed) that another account could write, and the folders
// among them that are not the user's alone, each with its rights.
std::vector<std::string> open_entries(const fs::path& top) {
  std::vector<std::string> open;
  const auto look = [&](const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
    const mode_t mode = info.st_mode & 07777;
    if ((mode & (S_IWGRP | S_IWOTH)) != 0 || (S_ISDIR(info.st_mode) && mode != 0700)) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
      open.push_back(path.string() + " " + octal);
    }
  };
  look(top);
  std::error_code error;
  for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) look(it->path());
  return open;
}

// Starts the program (as the test's user, or nobody) on `roaming` under `umask`, waits until it
// serves its overlays, gives its log's lines then, and stops it; what its stop said goes to the test.
std::string run_until_served(const TempDir& dir, const fs::path& roaming, mode_t umask, RunAs run_as) {
  const std::uint16_t port = testing::unused_loopback_port();
  const pid_t pid = start_app(dir, roaming, run_as,
                              {"HOME=" + (dir / "home").string(), "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                               "TROVALEN_OVERLAY_PORT=" + std::to_string(port), "NO_COLOR=1"},
                              [umask] {
                                ::umask(umask);
                                return std::optional<std::string>();
                              });
  if (pid <= 0) {
    ADD_FAILURE() << "the program could not be started";
    return "";
  }
  testing::ChildGroupGuard guard(pid);
  const fs::path log = roaming / "com.trovalen.zeza" / "logs" / "trovalen.log";
  EXPECT_TRUE(wait_for([&] {
    return accepts(port) && fs::exists(log) &&
           read_file(log).find("Trovalen ZEZA ready; overlays on ") != std::string::npos;
  })) << read_file(dir / "app.err");
  const std::string lines = fs::exists(log) ? read_file(log) : "";
  kill(pid, SIGTERM);
  const std::optional<Ended> ended = wait_end(pid, guard, 60s);
  EXPECT_TRUE(ended && ended->exited && ended->status == 0) << read_file(dir / "app.err");
  return lines;
}

// The folders of a user's own for a start: its runtime folder (the single-instance channel, 0700),
// its home, and those the program must not make itself for the case.
void own_folders(const TempDir& dir, RunAs run_as, const std::vector<std::string>& names) {
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  for (const std::string& name : names) {
    fs::create_directories(dir / name);
    if (run_as == RunAs::another_user && geteuid() == 0) {
      ASSERT_EQ(chown((dir / name).c_str(), kNobody, kNobody), 0);
    }
  }
  fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
}

// The program made its data folder with the umask's rights: 0755 under 022 (every store readable by
// every account), 0777 under 000 with its stores 0666, for any account to replace. Each folder it
// makes for the user's data is now the user's alone (0700), and nothing in them can be written by
// another account, whatever the umask: the data folder (and the roaming folder it made for it), the
// gift catalogue's folder beside it. The local folder, where the web engine keeps its storage, is
// the user's alone too; what the engine makes in it has the engine's own rights (under a umask of
// 000 one of its files is 0666), which no other account can reach there.
TEST(DataFolder, AFreshFolderIsTheUsersAloneWhateverTheUmask) {
  for (const mode_t umask : {mode_t{022}, mode_t{0}}) {
    SCOPED_TRACE("umask " + std::to_string(umask));
    TempDir dir;
    own_folders(dir, RunAs::the_test, {"run", "home"});
    const fs::path roaming = dir / "Roaming";
    const std::string lines = run_until_served(dir, roaming, umask, RunAs::the_test);
    EXPECT_EQ(lines.find("ouvert en écriture"), std::string::npos) << lines;
    ASSERT_TRUE(fs::exists(roaming / "com.trovalen.zeza" / "overlay-key.json")) << "the program made its stores";
    const std::vector<std::string> open = open_entries(roaming);
    std::string list;
    for (const std::string& entry : open) list += "\n  " + entry;
    EXPECT_TRUE(open.empty()) << "open to other accounts:" << list;
    for (const fs::path& local :
         {dir / "Local", dir / "Local" / "com.trovalen.zeza", dir / "Local" / "com.trovalen.zeza" / "webview"}) {
      EXPECT_EQ(fs::status(local).permissions(), fs::perms::owner_all) << local;
    }
  }
}

// A data folder found open to other accounts (an earlier version's, under a umask of 000 or 022, or
// one a hand opened) was taken as it was, without a word. Open to their writes, it is said at the
// start with what it means and made the user's alone when it is the user's, what it holds of the
// user's no longer writable by them; one of another account cannot be, and the start says what to
// do. Open to their reads only, it is closed without a warning.
TEST(DataFolder, AFolderFoundOpenToOtherAccountsIsSaidAndMadeTheUsersAlone) {
  struct Case {
    const char* name;
    mode_t mode;          // the data folder's rights, as found
    RunAs run_as;         // another user: the folder is not the program's user's
    const char* warning;  // the warning's start after the folder's path; nothing: none
    mode_t after;         // its rights once the start went on
  };
  const std::string group = [] {
    const ::group* found = getgrgid(getegid());
    return found && found->gr_name ? std::string(found->gr_name) : std::to_string(getegid());
  }();
  const std::string group_warning = " était ouvert en écriture aux comptes du groupe « " + group + " »";
  const Case cases[] = {
      {"open to every account's writes", 0777, RunAs::the_test, " était ouvert en écriture à tous les comptes de ce PC",
       0700},
      {"open to its group's writes", 0770, RunAs::the_test, group_warning.c_str(), 0700},
      {"open to every account's reads", 0755, RunAs::the_test, nullptr, 0700},
      {"another account's, open to every account's writes", 0777, RunAs::another_user,
       " est au compte « root » et ouvert en écriture à tous les comptes de ce PC", 0777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.run_as == RunAs::another_user && geteuid() != 0) continue;  // the other account is root
    TempDir dir;
    own_folders(dir, c.run_as, {"run", "home", "Local", "Roaming"});
    const fs::path roaming = dir / "Roaming";
    const fs::path data = roaming / "com.trovalen.zeza";
    fs::create_directories(data / "logs");
    testing::write_file(data / "settings.json", "{}");
    if (c.run_as == RunAs::another_user) {
      // Only the folder itself is the other account's: what the program writes in it is its own.
      ASSERT_EQ(chown((data / "logs").c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chown((data / "settings.json").c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(data / "settings.json",
                    fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::permissions(data, static_cast<fs::perms>(c.mode), fs::perm_options::replace);
    const std::string lines = run_until_served(dir, roaming, 022, c.run_as);
    if (c.warning) {
      const std::string said = "WARN trovalen_app: Le dossier de données " + data.string() + c.warning + " : chacun";
      EXPECT_EQ(times_in(lines, said), 1u) << lines;
    } else {
      EXPECT_EQ(lines.find("ouvert en écriture"), std::string::npos) << lines;
      EXPECT_NE(lines.find("le dossier de données " + data.string() +
                           " était lisible par d'autres comptes : il leur "
                           "est fermé"),
                std::string::npos)
          << lines;
    }
    EXPECT_EQ(fs::status(data).permissions(), static_cast<fs::perms>(c.after));
    // What it held of the user's, another account could have a second name of: no longer writable
    // by them, unless the folder stayed open.
    const fs::perms store = fs::status(data / "settings.json").permissions();
    EXPECT_EQ((store & (fs::perms::group_write | fs::perms::others_write)) == fs::perms::none, c.after == 0700);
  }
}

}  // namespace
}  // namespace trovalen
