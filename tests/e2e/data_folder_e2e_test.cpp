// The program started on a data folder it cannot use: the start stops, says which folder and why
// on the standard error stream, and ends with a status, never by an abort.
#include "fakes/child_process.h"
#include "fakes/temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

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

// Starts the program with `roaming` as its roaming application-data folder, as a user the folder's
// rights bind, and waits for its end (120 s at most, then it is killed).
std::optional<Ended> run_app(const TempDir& dir, const fs::path& roaming) {
  // A runtime folder of that user's own, as a session gives one: the single-instance channel goes
  // there (a start that cannot make it ends before its data folder).
  const fs::path runtime = dir / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  if (geteuid() == 0 && chown(runtime.c_str(), kNobody, kNobody) != 0) {
    ADD_FAILURE() << "the runtime folder could not be given to nobody";
    return std::nullopt;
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
    int out = open((dir / "app.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((dir / "app.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    // Opened before the user changes: the project may be checked out where that user cannot go
    // (a folder of mode 0700), which the program file itself, read and run by all, does not mind.
    const int program = open(TROVALEN_APP_PATH, O_RDONLY | O_CLOEXEC);
    if (program < 0) _exit(126);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    char* const args[] = {const_cast<char*>(TROVALEN_APP_PATH), nullptr};
    fexecve(program, args, environ);
    _exit(127);
  }
  testing::ChildGroupGuard guard(pid);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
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
    EXPECT_NE(ended->status, 125) << "the test could not take the user nobody";
    EXPECT_EQ(ended->status, 1) << err;
    EXPECT_NE(err.find("error while building Trovalen ZEZA: dossier de données " + folder.string() + " inaccessible (" +
                       c.cause + ")"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace trovalen
