// The test entries' watchdog, run on this binary in a mode that plays the test: one that hangs with
// threads and children (one in another session), one that ends and leaves a child running, and
// ends of every kind.
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using trovalen::testing::TempDir;

namespace {

std::string read_file(const fs::path& path) { return fs::exists(path) ? trovalen::testing::read_file(path) : ""; }

std::string self_path;

void record_pid(const char* file, pid_t pid) {
  std::ofstream out(file, std::ios::app);
  out << pid << '\n';
}

// A child that ignores SIGTERM and waits forever, in the caller's process group.
void start_stubborn_child(const char* pid_file) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGTERM, SIG_IGN);
    while (true) ::pause();
  }
  record_pid(pid_file, child);
}

// A process in a session of its own whose parent has ended: out of the test's group, adopted by the
// nearest subreaper.
void start_orphan_in_own_session(const char* pid_file) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  const pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    const pid_t orphan = ::fork();
    if (orphan == 0) {
      ::signal(SIGTERM, SIG_IGN);
      while (true) ::pause();
    }
    if (::write(fds[1], &orphan, sizeof orphan) != sizeof orphan) ::_exit(1);
    ::_exit(0);
  }
  pid_t orphan = 0;
  if (::read(fds[0], &orphan, sizeof orphan) != sizeof orphan) std::abort();
  ::waitpid(middle, nullptr, 0);
  record_pid(pid_file, orphan);
}

extern "C" __attribute__((noinline)) void hang_here_for_the_watchdog() {
  while (true) ::pause();
}

// What `ran-then-hang LINE` prints after GoogleTest's first line ("Running 3 tests from 2 test
// suites."), before it hangs: the run's summary, or a line that only looks like one.
void print_summary_like(const std::string& kind) {
  const char* summary = "[==========] 3 tests from 2 test suites ran. (5 ms total)\n";
  if (kind == "summary") std::printf("%s[  PASSED  ] 3 tests.\n", summary);
  if (kind == "summary-without-time") std::printf("[==========] 3 tests from 2 test suites ran.\n");
  if (kind == "log-line") std::printf("12:00:01 INFO trovalen: %s", summary);
  if (kind == "longer-line") std::printf("[==========] 3 tests from 2 test suites ran. (5 ms total) de plus\n");
  if (kind == "other-counts") std::printf("[==========] 1 test from 1 test suite ran. (2 ms total)\n");
  std::fflush(stdout);
  if (kind == "child") {
    // A program the test runs, on the same output, whose own tests ran.
    const pid_t child = ::fork();
    if (child == 0) {
      std::printf(
          "[==========] Running 1 test from 1 test suite.\n[==========] 1 test from 1 test suite ran. (2 "
          "ms total)\n");
      std::fflush(stdout);
      ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
  }
}

// The one case of `litter`: in its TMPDIR, a folder it cannot write into and an empty one, and a
// test folder that a process it started makes again, with files, once the test has ended (as the
// web engine's storage did after the test folder went).
class LitterCase : public ::testing::Test {
  void TestBody() override {
    const fs::path tmp = std::getenv("TMPDIR");
    fs::create_directories(tmp / "made" / "inner");
    std::ofstream(tmp / "made" / "inner" / "file") << "x";
    ::chmod((tmp / "made").c_str(), 0500);
    fs::create_directories(tmp / "empty");
    const TempDir folder;
    int ended[2];
    ASSERT_EQ(::pipe(ended), 0);
    if (::fork() == 0) {
      ::close(ended[1]);
      char byte = 0;
      while (::read(ended[0], &byte, 1) > 0) {
      }
      for (const char* file : {"Session Storage/000003.log", "Session Storage/CURRENT", "Session Storage/LOCK",
                               "Session Storage/LOG", "Session Storage/MANIFEST-000001", "GPUCache/index"}) {
        fs::create_directories((folder / "web" / file).parent_path());
        std::ofstream(folder / "web" / file) << "x";
      }
      fs::create_directories(folder / "web" / "blob_storage");
      ::_exit(0);
    }
    ::close(ended[0]);  // its end written when this process ends
  }
};

// The modes this binary plays under the watchdog: `hang PID_FILE`, `ran-then-hang LINE`
// (GoogleTest's first line and a summary or a line like one, then a hang at exit), `leave PID_FILE
// STATUS`, `litter NOTE STATUS`, `socket NOTE`, `exit STATUS`, `signal NUMBER`.
int play(int argc, char** argv) {
  const std::string mode = argv[1];
  if (mode == "hang" && argc == 3) {
    start_stubborn_child(argv[2]);
    start_orphan_in_own_session(argv[2]);
    std::mutex mutex;
    std::condition_variable never;
    std::vector<std::thread> waiting;
    for (int i = 0; i < 3; ++i) {
      waiting.emplace_back([&] {
        std::unique_lock lock(mutex);
        never.wait(lock, [] { return false; });
      });
    }
    record_pid(argv[2], 0);  // every process is written down
    hang_here_for_the_watchdog();
  }
  if (mode == "ran-then-hang" && argc == 3) {
    std::printf("Note: Google Test filter = *\n[==========] Running 3 tests from 2 test suites.\n");
    print_summary_like(argv[2]);
    hang_here_for_the_watchdog();
  }
  if (mode == "leave" && argc == 4) {
    start_orphan_in_own_session(argv[2]);
    record_pid(argv[2], 0);
    return std::atoi(argv[3]);
  }
  if (mode == "litter" && argc == 4) {
    // Writes down its TMPDIR and leaves there: a file before its tests, and what its one case
    // leaves (LitterCase); then ends with STATUS (a negative one: it aborts).
    const char* tmp = std::getenv("TMPDIR");
    std::ofstream(argv[2]) << (tmp != nullptr ? tmp : "");
    if (tmp != nullptr) {
      std::ofstream(fs::path(tmp) / ".ses") << "x";
      ::testing::RegisterTest("Litter", "LeavesFiles", nullptr, nullptr, __FILE__, __LINE__,
                              []() -> ::testing::Test* { return new LitterCase; });
      char filter[] = "--gtest_filter=Litter.*";
      int gtest_argc = 2;
      char* gtest_argv[] = {argv[0], filter, nullptr};
      ::testing::InitGoogleTest(&gtest_argc, gtest_argv);
      if (RUN_ALL_TESTS() != 0) return 98;
    }
    if (std::atoi(argv[3]) < 0) {
      ::signal(SIGABRT, SIG_DFL);
      std::abort();
    }
    return std::atoi(argv[3]);
  }
  if (mode == "socket" && argc == 3) {
    // Writes down its TMPDIR, then listens on the longest socket a test makes there: the program's
    // single-instance channel in the runtime folder of a test's folder. Writes down "listening" or
    // why not, and the socket path's length; removes what it made.
    const char* tmp = std::getenv("TMPDIR");
    std::ofstream note(argv[2]);
    note << (tmp != nullptr ? tmp : "") << '\n';
    const TempDir test(tmp != nullptr ? tmp : "/tmp");
    fs::create_directories(test / "run");
    const std::string path = (test / "run" / "trovalen-zeza.sock").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (path.size() >= sizeof address.sun_path) {
      note << "too long: " << path << '\n';
    } else {
      std::copy_n(path.c_str(), path.size(), address.sun_path);
      const bool bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                         ::listen(listener, 1) == 0;
      note << (bound ? "listening" : std::strerror(errno)) << '\n';
    }
    note << path.size() << '\n';
    ::close(listener);
    return 0;
  }
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "signal" && argc == 3) {
    ::signal(std::atoi(argv[2]), SIG_DFL);
    ::raise(std::atoi(argv[2]));
  }
  return 99;
}

struct Watched {
  int status = -1;  // as waitpid gives it; -1: the watchdog did not end in time
  std::string output;
  double seconds = 0;
};

// Runs the watchdog on this binary in `mode`, with `limit` seconds (empty: none) and `exit_limit`
// seconds once the tests ran (empty: the watchdog's own), and waits for it within `bound` seconds.
// The watchdog's TMPDIR is `tmp` (empty: `dir`/tmp), and its run's place for sockets `sockets`
// (empty: none).
Watched watch(const TempDir& dir, const std::string& limit, std::vector<std::string> mode, int bound = 120,
              const std::string& exit_limit = "", const std::string& sockets = "", fs::path tmp = {}) {
  const fs::path output = dir / "output.txt";
  std::vector<std::string> words{TROVALEN_TEST_WATCHDOG, self_path};
  words.insert(words.end(), mode.begin(), mode.end());
  if (tmp.empty()) tmp = dir / "tmp";
  fs::create_directories(tmp);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("TMPDIR", tmp.c_str(), 1);
    if (sockets.empty()) {
      ::unsetenv("TROVALEN_RUN_SOCKETS");
    } else {
      ::setenv("TROVALEN_RUN_SOCKETS", sockets.c_str(), 1);
    }
    if (limit.empty()) {
      ::unsetenv("TROVALEN_TEST_TIME_LIMIT");
    } else {
      ::setenv("TROVALEN_TEST_TIME_LIMIT", limit.c_str(), 1);
    }
    if (exit_limit.empty()) {
      ::unsetenv("TROVALEN_TEST_EXIT_LIMIT");
    } else {
      ::setenv("TROVALEN_TEST_EXIT_LIMIT", exit_limit.c_str(), 1);
    }
    std::FILE* out = std::fopen(output.c_str(), "w");
    if (out == nullptr) ::_exit(126);
    ::dup2(::fileno(out), STDOUT_FILENO);
    ::dup2(::fileno(out), STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Watched run;
  const auto end = start + std::chrono::seconds(bound);
  while (true) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      run.status = status;
      break;
    }
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.output = read_file(output);
  return run;
}

// The processes the played test wrote down, once it wrote them all (a last line "0").
std::vector<pid_t> recorded(const fs::path& file) {
  std::istringstream lines(read_file(file));
  std::vector<pid_t> pids;
  bool complete = false;
  for (pid_t pid = 0; lines >> pid;) {
    if (pid == 0) {
      complete = true;
    } else {
      pids.push_back(pid);
    }
  }
  EXPECT_TRUE(complete) << "the played test did not get to write down its processes";
  return pids;
}

bool running(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST(TestWatchdog, AHungTestIsKilledAtItsLimitWithItsStacksAndNothingItStartedIsLeft) {
  TempDir dir;
  const fs::path pids = dir / "pids.txt";
  const Watched run = watch(dir, "3", {"hang", pids.string()});
  ASSERT_NE(run.status, -1) << "the watchdog itself hung:\n" << run.output;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 124) << run.output;
  EXPECT_GE(run.seconds, 3.0);
  EXPECT_NE(run.output.find("still running after its time limit of 3 s"), std::string::npos) << run.output;
  // The threads as the kernel sees them, then each one's stack.
  EXPECT_NE(run.output.find(" threads of "), std::string::npos) << run.output;
  if (std::system("command -v gdb >/dev/null 2>&1") == 0) {
    EXPECT_NE(run.output.find("hang_here_for_the_watchdog"), std::string::npos) << run.output;
  }
  EXPECT_NE(run.output.find("no process of it is left"), std::string::npos) << run.output;
  const auto started = recorded(pids);
  EXPECT_EQ(started.size(), 2U);
  for (pid_t pid : started) EXPECT_FALSE(running(pid)) << "process " << pid << " outlived the watchdog";
}

TEST(TestWatchdog, ATestHangingAfterItsTestsRanIsKilledAtTheExitLimitLongBeforeItsOwn) {
  TempDir dir;
  const Watched run = watch(dir, "600", {"ran-then-hang", "summary"}, 120, "2");
  ASSERT_NE(run.status, -1) << "the watchdog itself hung:\n" << run.output;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 124) << run.output;
  EXPECT_LT(run.seconds, 100) << run.output;
  // The test's own output first, handed on whole, then the watchdog's.
  const auto summary = run.output.find("[  PASSED  ] 3 tests.\n");
  const auto verdict = run.output.find("ran its tests, yet it is still running 2 s later");
  ASSERT_NE(summary, std::string::npos) << run.output;
  ASSERT_NE(verdict, std::string::npos) << run.output;
  EXPECT_LT(summary, verdict);
  if (std::system("command -v gdb >/dev/null 2>&1") == 0) {
    EXPECT_NE(run.output.find("hang_here_for_the_watchdog"), std::string::npos) << run.output;
  }
}

// Any line that began like the summary and held " ran." started the exit's clock: a program the
// test ran on the same output, or a line of the test's own that only looked like it, and the test
// was killed a minute later while it still had most of its limit. Only the run's own summary does.
TEST(TestWatchdog, OnlyTheRunsOwnSummaryLineStartsTheExitsClock) {
  struct Case {
    const char* line;  // what ran-then-hang prints
    bool summary;      // it is the run's summary: the exit limit ends the test, else its own limit
  };
  const Case cases[] = {
      {"summary", true},   {"summary-without-time", true}, {"child", false}, {"other-counts", false},
      {"log-line", false}, {"longer-line", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    const Watched run = watch(dir, "5", {"ran-then-hang", c.line}, 120, "1");
    ASSERT_NE(run.status, -1) << "the watchdog itself hung:\n" << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 124) << run.output;
    const bool at_exit_limit = run.output.find("ran its tests, yet it is still running 1 s later") != std::string::npos;
    const bool at_own_limit = run.output.find("still running after its time limit of 5 s") != std::string::npos;
    EXPECT_EQ(at_exit_limit, c.summary) << run.output;
    EXPECT_EQ(at_own_limit, !c.summary) << run.output;
  }
}

// Under ThreadSanitizer the tests run several times slower, their checks at exit too: the time
// after the summary was not scaled as the entry's limit is, and a slow exit was killed.
TEST(TestWatchdog, TheEntrysLimitsAreScaledAlikeUnderThreadSanitizer) {
  const char* limit = std::getenv("TROVALEN_TEST_TIME_LIMIT");
  if (limit == nullptr) GTEST_SKIP() << "not run as a CTest entry";
#if defined(__SANITIZE_THREAD__)
  constexpr int slowdown = 4;
#else
  constexpr int slowdown = 1;
#endif
  // This entry has the default limits: 180 s, and 60 s once its tests ran.
  const char* exit_limit = std::getenv("TROVALEN_TEST_EXIT_LIMIT");
  ASSERT_NE(exit_limit, nullptr) << "the entry sets the exit limit";
  EXPECT_EQ(std::atoi(limit), 180 * slowdown);
  EXPECT_EQ(std::atoi(exit_limit), 60 * slowdown);
}

TEST(TestWatchdog, ATestThatEndsKeepsItsStatusAndWhatItLeftRunningIsEnded) {
  TempDir dir;
  const fs::path pids = dir / "pids.txt";
  const Watched run = watch(dir, "60", {"leave", pids.string(), "3"});
  ASSERT_NE(run.status, -1) << run.output;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 3) << run.output;
  EXPECT_NE(run.output.find("left 1 processes running"), std::string::npos) << run.output;
  const auto started = recorded(pids);
  ASSERT_EQ(started.size(), 1U);
  EXPECT_NE(run.output.find(std::to_string(started[0])), std::string::npos) << run.output;
  EXPECT_FALSE(running(started[0])) << "the process left behind is still running";
}

TEST(TestWatchdog, TheTestsOwnEndIsTheEntrysWithOrWithoutALimit) {
  struct Case {
    std::string limit;  // empty: none
    std::vector<std::string> mode;
    int code;  // the watchdog's exit status
  };
  const std::vector<Case> cases = {
      {"", {"exit", "0"}, 0},
      {"30", {"exit", "0"}, 0},
      {"30", {"exit", "7"}, 7},
      {"0", {"exit", "5"}, 5},
      {"30", {"signal", std::to_string(SIGABRT)}, 128 + SIGABRT},
      {"30", {"signal", std::to_string(SIGKILL)}, 128 + SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("limit '" + c.limit + "', " + c.mode[0] + " " + c.mode[1]);
    TempDir dir;
    const Watched run = watch(dir, c.limit, c.mode, 60);
    ASSERT_NE(run.status, -1) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), c.code) << run.output;
    EXPECT_EQ(run.output.find("left"), std::string::npos) << run.output;
  }
}

// A test's files in the system's temporary folder stayed there after its entry: those the
// libraries it loads write (the ONNX runtime's session file), those it forgot, and everything of a
// test that crashed. The entry's TMPDIR is now a folder of its own, removed however the test ends;
// a test that passed yet left something fails, its leavings named: each with the case during or
// after which it was made (and made again, after its removal, by a process the test started), and
// the first files it holds.
TEST(TestWatchdog, TheEntrysTemporaryFolderIsItsOwnAndGoesHoweverItEndsAndLeavingsFailAPassingTest) {
  struct Case {
    const char* status;  // what `litter` ends with ("-1": an abort)
    int code;            // the watchdog's exit status
    bool named;          // the leavings are named
  };
  const Case cases[] = {{"0", 1, true}, {"3", 3, false}, {"-1", 128 + SIGABRT, false}};
  // The TMPDIR given is short, as the system's is: the entry's folder goes below it (see the next
  // test for a long one). Others may go through it, as through /tmp.
  const TempDir near(fs::path("/tmp"));
  fs::permissions(near.path(), fs::perms::owner_all | fs::perms::others_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("litter ") + c.status);
    TempDir dir;
    const fs::path note = dir / "tmpdir.txt";
    const Watched run = watch(dir, "30", {"litter", note.string(), c.status}, 60, "", "", near / "tmp");
    ASSERT_NE(run.status, -1) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), c.code) << run.output;
    const fs::path given = read_file(note);
    EXPECT_EQ(given.parent_path(), near / "tmp") << run.output;
    EXPECT_TRUE(given.filename().string().starts_with("trovalen-entry-")) << given;
    EXPECT_TRUE(fs::is_empty(near / "tmp")) << "the entry's folder is left, " << run.output;
    // The test folder is named with its case; what else was left, with the moment it was first
    // seen (at or after the one it was made at).
    static const std::regex named(
        "passed but left in its temporary folder \\(now removed\\): \\.ses empty made (trovalen-test-\\w{6})\n"
        "  \\.ses: first seen (before the first case|during Litter\\.LeavesFiles|after Litter\\.LeavesFiles)\n"
        "  empty/: first seen (during|after) Litter\\.LeavesFiles; holds nothing\n"
        "  made/: first seen (during|after) Litter\\.LeavesFiles; holds inner/file\n"
        "  trovalen-test-\\w{6}/: the test folder of Litter\\.LeavesFiles, removed, then made again \\(seen after "
        "Litter\\.LeavesFiles\\); holds web/GPUCache/index, web/Session Storage/000003\\.log, web/Session "
        "Storage/CURRENT, web/Session Storage/LOCK, web/Session Storage/LOG and 2 more\n");
    EXPECT_EQ(std::regex_search(run.output, named), c.named) << run.output;
    EXPECT_EQ(run.output.find("left in its temporary folder") != std::string::npos, c.named) << run.output;
  }
  // A test that leaves nothing passes as before.
  TempDir dir;
  const Watched clean = watch(dir, "30", {"exit", "0"}, 60, "", "", near / "tmp");
  ASSERT_TRUE(WIFEXITED(clean.status)) << clean.output;
  EXPECT_EQ(WEXITSTATUS(clean.status), 0) << clean.output;
  EXPECT_TRUE(fs::is_empty(near / "tmp")) << clean.output;
  // Inside a run whose folder is too long for a socket, the entry's folder is in the run's short
  // place, and goes all the same.
  const fs::path short_place = near / "short";
  fs::create_directories(short_place);
  const fs::path note = dir / "short-tmpdir.txt";
  const Watched in_run = watch(dir, "30", {"litter", note.string(), "5"}, 60, "", short_place.string());
  ASSERT_TRUE(WIFEXITED(in_run.status)) << in_run.output;
  EXPECT_EQ(WEXITSTATUS(in_run.status), 5) << in_run.output;
  EXPECT_EQ(fs::path(read_file(note)).parent_path(), short_place) << in_run.output;
  EXPECT_TRUE(fs::is_empty(short_place)) << in_run.output;
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << in_run.output;
}

// The tests make sockets below their TMPDIR (the program's single-instance channel in a runtime
// folder of a test's folder: 44 bytes below it, 66 below the place the entry's folder is made in),
// and a socket's path has 107 bytes at most (106 for Qt's local server, which the channel is): under
// CTest run alone with a TMPDIR of 64 characters
// their listen failed, and the program then ran on as a second instance. The entry's folder goes
// where the longest of them fits: below the TMPDIR or the run's place for sockets given when they
// leave room for it, else in /tmp.
TEST(TestWatchdog, TheEntrysFolderIsMadeWhereTheTestsSocketsFit) {
  const TempDir near(fs::path("/tmp"));
  fs::permissions(near.path(), fs::perms::owner_all | fs::perms::others_exec);
  TempDir dir;
  // A place of `bytes` bytes at least below `base`.
  const auto of_length = [](const fs::path& base, std::size_t bytes) {
    const std::size_t length = base.string().size();
    const fs::path place = base / std::string(bytes > length + 1 ? bytes - length - 1 : 1, 'x');
    fs::create_directories(place);
    return place;
  };
  // The longest place that leaves room below it for an entry's folder and a test's socket.
  constexpr std::size_t kLocalServerPathMax = 106;
  constexpr std::size_t kRoomiest = kLocalServerPathMax - std::string_view("/trovalen-entry-XXXXXX").size() -
                                    std::string_view("/trovalen-test-XXXXXX/run/trovalen-zeza.sock").size();
  struct Case {
    const char* name;
    fs::path tmp;      // the TMPDIR given
    fs::path sockets;  // the run's place for sockets given (empty: none)
    fs::path place;    // where the entry's folder goes
  };
  const fs::path short_tmp = near / "tmp";
  const fs::path roomiest = of_length(near / "roomiest", kRoomiest);
  const fs::path long_tmp = of_length(near / "long", kRoomiest + 1);
  const fs::path longer_tmp = of_length(dir / "tmp", 64);
  // A login's own temporary folder (/tmp/user/0, mode 0700): run as root, the tests that give up
  // root could not reach their folders below it.
  const fs::path closed_tmp = near / "closed";
  fs::create_directories(closed_tmp);
  fs::permissions(closed_tmp, fs::perms::owner_all, fs::perm_options::replace);
  const Case cases[] = {
      {"a TMPDIR that others cannot go through", closed_tmp, {}, ::geteuid() == 0 ? fs::path("/tmp") : closed_tmp},
      {"a short TMPDIR", short_tmp, {}, short_tmp},
      {"the longest TMPDIR that leaves room", roomiest, {}, roomiest},
      {"a TMPDIR one byte longer", long_tmp, {}, "/tmp"},
      {"a TMPDIR of 64 characters below the test's own", longer_tmp, {}, "/tmp"},
      {"a run's place for sockets that leaves room", longer_tmp, roomiest, roomiest},
      {"a run's place for sockets that does not", short_tmp, long_tmp, "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(roomiest.string().size(), kRoomiest);
    const fs::path note = dir / "socket.txt";
    const Watched run = watch(dir, "30", {"socket", note.string()}, 60, "", c.sockets.string(), c.tmp);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    std::istringstream lines(read_file(note));
    std::string given;
    std::string listened;
    std::string bytes;
    std::getline(lines, given);
    std::getline(lines, listened);
    std::getline(lines, bytes);
    EXPECT_EQ(fs::path(given).parent_path(), c.place) << run.output;
    EXPECT_TRUE(fs::path(given).filename().string().starts_with("trovalen-entry-")) << given;
    EXPECT_EQ(listened, "listening") << given;
    EXPECT_LE(std::strtoul(bytes.c_str(), nullptr, 10), kLocalServerPathMax) << given;
    EXPECT_FALSE(fs::exists(given)) << "the entry's folder is left";
    for (const fs::path& place : {c.tmp, c.sockets}) {
      if (!place.empty()) {
        EXPECT_TRUE(fs::is_empty(place)) << place;
      }
    }
  }
}

TEST(TestWatchdog, ASignalToTheWatchdogReachesTheTestAndEndsTheEntryTheSameWay) {
  TempDir dir;
  const fs::path pids = dir / "pids.txt";
  const fs::path output = dir / "output.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("TROVALEN_TEST_TIME_LIMIT", "60", 1);
    std::FILE* out = std::fopen(output.c_str(), "w");
    ::dup2(::fileno(out), STDERR_FILENO);
    ::execl(TROVALEN_TEST_WATCHDOG, TROVALEN_TEST_WATCHDOG, self_path.c_str(), "hang", pids.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Once the played test has written down its processes, it waits in its hang.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (read_file(pids).find("\n0\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(read_file(pids).find("\n0\n"), std::string::npos);
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << read_file(output);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // The played test ended by the signal; its children, which ignore it, were ended after it.
  for (pid_t child : recorded(pids)) EXPECT_FALSE(running(child)) << "process " << child << " outlived the watchdog";
}

}  // namespace

int main(int argc, char** argv) {
  self_path = fs::canonical("/proc/self/exe").string();
  if (argc >= 2 && std::strncmp(argv[1], "--", 2) != 0) return play(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
