// Runs one test program under a time limit, the way CTest starts every test entry:
//   trovalen_test_watchdog PROGRAM [ARGUMENTS...]
// The limit is TROVALEN_TEST_TIME_LIMIT seconds (the entry's environment; none when unset or 0);
// once GoogleTest's summary says that the tests ran (its own summary line, see OutputRelay), the
// program has TROVALEN_TEST_EXIT_LIMIT seconds more to end (60 when unset), whatever is left of
// its limit. The program runs in a process group of its own, and this process adopts whatever the
// program leaves running (a child subreaper), so that nothing the test started outlives its entry:
// - past either limit, the stacks of every thread of the program and of each process it started are
//   printed (gdb, and the kernel's view of each thread), then the whole group and every process
//   left are killed, and the entry fails;
// - when the program ends, whatever it left running is named, ended and waited for; the program's
//   own status is the entry's.
// The program's TMPDIR is a folder of the entry's own under the one it was given
// (trovalen-entry-XXXXXX; under a run's place for sockets, or in /tmp where the one given is too long for the
// sockets the test makes there: see make_entry_folder), removed with whatever is in it once the
// program and what it left have ended, however they ended (a crash, the limit, a signal): an entry leaves nothing in
// the system's temporary folder. A program that passed but left something there fails the entry, its leavings named:
// every test removes what it made. Each is named with the first few files it holds and how it came: a test folder
// (tests/fakes/temp_dir.h) with the case that made it, as the test notes it; anything else with the GoogleTest
// case during (or after) which it was first seen, the folder being watched as the test runs beside its output;
// and either when it was removed then made again (a helper process that writes after the test's own removal).
// A plain program without the sanitizers: it must keep working when the test it watches does not.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kName = "trovalen_test_watchdog";
// The time for printing the stacks past the limit: gdb reads the symbols of the web engine's large
// libraries. The test entries' CTest limit leaves room for it (cmake/Modules.cmake).
constexpr double kStackDumpSeconds = 60;
// The most processes whose stacks are printed after the test program itself.
constexpr std::size_t kMaxDumpedChildren = 4;
// How long a test may take to end once GoogleTest has said that its tests ran: the checks at exit
// take seconds; a process hanging there (a crashed leak check) is not kept waiting for its limit.
constexpr double kDefaultExitSeconds = 60;
// How long what the test started has to end by itself once the test has ended.
constexpr double kSettleSeconds = 1.0;
// How long a process left behind has to end after SIGTERM before it is killed.
constexpr double kTermGraceSeconds = 2.0;

double now_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

struct ProcInfo {
  pid_t ppid = 0;
  char state = '?';
  std::string comm;
};

// Parses /proc/PID/stat: the command name is in parentheses and may hold spaces or parentheses.
bool read_stat(const std::string& dir, ProcInfo& info) {
  const std::string stat = read_text(dir + "/stat");
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  info.comm = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 1));
  rest >> info.state >> info.ppid;
  return static_cast<bool>(rest);
}

std::map<pid_t, ProcInfo> all_processes() {
  std::map<pid_t, ProcInfo> processes;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return processes;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    ProcInfo info;
    if (read_stat(std::string("/proc/") + entry->d_name, info)) processes[static_cast<pid_t>(pid)] = info;
  }
  ::closedir(proc);
  return processes;
}

// Every living process below `root`, parents before their children.
std::vector<pid_t> descendants(pid_t root) {
  const auto processes = all_processes();
  std::multimap<pid_t, pid_t> children;
  for (const auto& [pid, info] : processes) children.emplace(info.ppid, pid);
  std::vector<pid_t> found;
  std::vector<pid_t> next{root};
  std::set<pid_t> seen{root};
  while (!next.empty()) {
    const pid_t parent = next.back();
    next.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      const pid_t child = it->second;
      if (processes.at(child).state == 'Z' || !seen.insert(child).second) continue;
      found.push_back(child);
      next.push_back(child);
    }
  }
  return found;
}

std::string describe(pid_t pid) {
  ProcInfo info;
  const std::string dir = "/proc/" + std::to_string(pid);
  if (!read_stat(dir, info)) return std::to_string(pid) + " (ended)";
  std::string command = read_text(dir + "/cmdline");
  for (char& c : command) {
    if (c == '\0') c = ' ';
  }
  return std::to_string(pid) + " " + trim(command.empty() ? info.comm : command) + " [state " + info.state + "]";
}

// The kernel's view of each thread: its name, state and where it sleeps, and with `kernel_stacks`
// (readable by root only) its stack in the kernel. It needs no attach, so it shows threads that a
// debugger cannot stop.
void print_threads(pid_t pid, bool kernel_stacks) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> ids;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ids.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::fprintf(stderr, "%s: %zu threads of %s\n", kName, ids.size(), describe(pid).c_str());
  for (const auto& id : ids) {
    const std::string task = tasks + "/" + id;
    ProcInfo info;
    read_stat(task, info);
    std::fprintf(stderr, "  thread %s \"%s\" state %c in %s\n", id.c_str(), info.comm.c_str(), info.state,
                 trim(read_text(task + "/wchan")).c_str());
    if (!kernel_stacks) continue;
    std::istringstream kernel(read_text(task + "/stack"));
    for (std::string line; std::getline(kernel, line);) std::fprintf(stderr, "      %s\n", line.c_str());
  }
  std::fflush(stderr);
}

// Prints every thread's stack of `pid` with gdb (its output on standard error) within `seconds`;
// where gdb cannot, the threads' kernel stacks instead.
void print_stacks(pid_t pid, double seconds) {
  print_threads(pid, false);
  std::fprintf(stderr, "%s: stacks of %s\n", kName, describe(pid).c_str());
  std::fflush(stderr);
  bool printed = false;
  const pid_t gdb = ::fork();
  if (gdb == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    const std::string target = std::to_string(pid);
    ::execlp("gdb", "gdb", "-nx", "-batch", "-p", target.c_str(), "-ex", "set pagination off", "-ex",
             "thread apply all bt 40", static_cast<char*>(nullptr));
    std::fprintf(stderr, "%s: gdb could not be started (%s)\n", kName, std::strerror(errno));
    ::_exit(127);
  }
  if (gdb > 0) {
    const double deadline = now_seconds() + seconds;
    while (true) {
      int status = 0;
      const pid_t done = ::waitpid(gdb, &status, WNOHANG);
      if (done == gdb) {
        printed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        break;
      }
      if (done < 0 && errno != EINTR) break;
      if (now_seconds() > deadline) {
        std::fprintf(stderr, "%s: gdb took more than %g s, stopped\n", kName, seconds);
        ::kill(gdb, SIGKILL);
        ::waitpid(gdb, nullptr, 0);
        break;
      }
      ::usleep(50'000);
    }
  }
  if (!printed) {
    std::fprintf(stderr, "%s: no stacks from gdb; the threads in the kernel:\n", kName);
    print_threads(pid, true);
  }
  std::fflush(stderr);
}

// Waits for any child of this process (the test's, and what was left to this subreaper), up to
// `seconds`; the test program's status goes into `status` when it is among them.
bool reap_for(double seconds, pid_t test, int& status, bool& test_done) {
  const double deadline = now_seconds() + seconds;
  while (true) {
    int one = 0;
    const pid_t done = ::waitpid(-1, &one, WNOHANG);
    if (done == test) {
      status = one;
      test_done = true;
    }
    if (done < 0 && errno == ECHILD) return true;
    if (done > 0) continue;
    if (now_seconds() >= deadline) return false;
    ::usleep(20'000);
  }
}

// Ends the test's group and everything still running below this process, then waits for it all.
void end_everything(pid_t test, int signal_number, int& status, bool& test_done) {
  ::kill(-test, signal_number);
  for (pid_t pid : descendants(::getpid())) ::kill(pid, signal_number);
  if (signal_number != SIGKILL && reap_for(kTermGraceSeconds, test, status, test_done)) return;
  // Killed parents hand their children to this process: repeat until none is left.
  for (int round = 0; round < 50; ++round) {
    ::kill(-test, SIGKILL);
    for (pid_t pid : descendants(::getpid())) ::kill(pid, SIGKILL);
    if (reap_for(0.2, test, status, test_done)) return;
  }
  std::fprintf(stderr, "%s: processes still running after SIGKILL:\n", kName);
  for (pid_t pid : descendants(::getpid())) std::fprintf(stderr, "  %s\n", describe(pid).c_str());
}

int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// The longest socket path a test makes below its TMPDIR: the program's single-instance channel in a
// runtime folder of a test's own folder (fakes/temp_dir.cpp; shell/startup_env.cpp names the
// channel). scripts/run-folder counts it below the run's place for sockets too.
constexpr std::string_view kTestSocketTail = "/trovalen-test-XXXXXX/run/trovalen-zeza.sock";
// A socket's path: 107 bytes at most, and its closing NUL; Qt's local server, which the program's
// channel is, takes one byte fewer.
constexpr std::size_t kSocketPathMax = sizeof(sockaddr_un::sun_path) - 2;

// Whether every folder from the root down to `folder` lets other users through (their search
// right); false for a folder that cannot be read.
bool others_go_through(const std::string& folder) {
  std::string path;
  std::size_t from = 0;
  do {
    const std::size_t slash = folder.find('/', from + 1);
    path = folder.substr(0, slash);
    from = slash;
    struct stat seen {};
    if (!path.empty() && (::stat(path.c_str(), &seen) != 0 || (seen.st_mode & S_IXOTH) == 0)) return false;
  } while (from != std::string::npos);
  return true;
}

// The entry's own temporary folder, made under the TMPDIR given (or /tmp); empty when it cannot be
// made. Inside a run of scripts/test, under the run's place for sockets instead
// (TROVALEN_RUN_SOCKETS, see scripts/run-folder: the run's folder, or its short place when that is
// too long), which goes with the run as its folder does. A place that leaves too little room for
// the sockets the test makes below it (a long TMPDIR given to CTest run alone) gives way to /tmp.
// Others may go through it but not list it, as through a run's folder: the tests that give up root
// work in folders of their own below it (in /tmp when others cannot go through the place given).
std::string make_entry_folder() {
  constexpr std::string_view kEntry = "/trovalen-entry-XXXXXX";
  const char* given = std::getenv("TROVALEN_RUN_SOCKETS");
  if (given == nullptr || *given == '\0') given = std::getenv("TMPDIR");
  std::string folder = std::string(given != nullptr && *given != '\0' ? given : "/tmp");
  if (folder.size() + kEntry.size() + kTestSocketTail.size() > kSocketPathMax) folder = "/tmp";
  // Run as root, the tests that give up root (to meet the refusals root never meets) work as
  // another user below this folder: a TMPDIR that others cannot go through (a login's own
  // /tmp/user/0 of mode 0700) would refuse them before their case. /tmp lets everyone through.
  if (::geteuid() == 0 && !others_go_through(folder)) folder = "/tmp";
  folder += kEntry;
  if (::mkdtemp(folder.data()) == nullptr || ::chmod(folder.c_str(), 0711) != 0) {
    std::fprintf(stderr, "%s: cannot make the entry's temporary folder %s: %s\n", kName, folder.c_str(),
                 std::strerror(errno));
    return {};
  }
  return folder;
}

// How many of the files a folder left in the entry's folder holds are named; the rest are counted.
constexpr std::size_t kNamedFiles = 5;

// What the test left at the top of the entry's folder: its name, and for a folder (`folder`), the
// paths below it of what it holds (files, and folders holding nothing, with a final "/"), sorted.
struct Leaving {
  std::string name;
  bool folder = false;
  std::vector<std::string> holds;
};

// Removes `folder` and everything in it, rights given back first (a test may leave a folder it
// cannot enter); what was in it, sorted by name.
std::vector<Leaving> remove_entry_folder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<Leaving> left;
  if (folder.empty()) return left;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    Leaving one{entry.path().filename().string()};
    std::error_code kind;
    one.folder = entry.is_directory(kind) && !entry.is_symlink(kind);
    if (one.folder) {
      std::error_code below;
      for (auto it = fs::recursive_directory_iterator(entry.path(), below);
           !below && it != fs::recursive_directory_iterator(); it.increment(below)) {
        std::error_code is;
        const bool empty_folder = it->is_directory(is) && !it->is_symlink(is) && fs::is_empty(it->path(), is);
        if (!it->is_directory(is) || it->is_symlink(is) || empty_folder)
          one.holds.push_back(it->path().lexically_relative(entry.path()).string() + (empty_folder ? "/" : ""));
      }
      std::sort(one.holds.begin(), one.holds.end());
    }
    left.push_back(std::move(one));
  }
  std::sort(left.begin(), left.end(), [](const Leaving& a, const Leaving& b) { return a.name < b.name; });
  fs::remove_all(folder, ec);
  if (ec) std::fprintf(stderr, "%s: cannot remove %s: %s\n", kName, folder.c_str(), ec.message().c_str());
  return left;
}

// The counts of a GoogleTest line of the test's own run ("4 tests from 2 test suites") between
// `before` and `after`, the whole line being exactly that; empty when it is not such a line.
std::string gtest_counts(const std::string& line, const std::string& before, const std::regex& after) {
  static const std::regex counts(R"(([0-9]+ tests? from [0-9]+ test suites?)(.*))");
  if (line.compare(0, before.size(), before) != 0) return {};
  std::smatch found;
  const std::string rest = line.substr(before.size());
  if (!std::regex_match(rest, found, counts) || !std::regex_match(found[2].str(), after)) return {};
  return found[1].str();
}

// Hands the test's standard output on as it comes, and notes when GoogleTest's last summary line
// has gone by: "[==========] 4 tests from 2 test suites ran. (28000 ms total)", a whole line of its
// own, with the counts of the run's first line ("[==========] Running 4 tests from 2 test
// suites."). Another program's output on the same pipe (a child that runs tests of its own) or a
// log line that quotes a summary does not start the exit's clock.
class OutputRelay {
 public:
  // `fd` is read without blocking: what is there is taken whenever the folder's watch has news
  // (`pump`), so that a case's start or end written before a file was made is seen before it.
  explicit OutputRelay(int fd) : fd_(fd) { ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK); }
  int fd() const { return fd_; }
  bool tests_ran() const { return tests_ran_; }

  // When, in the test's cases as its output has said so far, this moment is: "during
  // Suite.Case", "after Suite.Case" (no case running), or "before the first case".
  std::string moment() const {
    if (!running_.empty()) return "during " + running_;
    if (!last_.empty()) return "after " + last_;
    return "before the first case";
  }

  // Reads what is there (a megabyte at most); false at the end of the output.
  bool pump() {
    for (int round = 0; round < 16; ++round) {
      if (!pump_once()) return fd_ >= 0;
    }
    return fd_ >= 0;
  }

  // Hands on what is left, until every writer has closed its end or `seconds` have passed.
  void drain(double seconds) {
    const double end = now_seconds() + seconds;
    while (fd_ >= 0 && now_seconds() < end) {
      pollfd one{fd_, POLLIN, 0};
      if (::poll(&one, 1, 100) > 0 && !pump()) break;
    }
  }

 private:
  // The longest line kept whole: room for a long case's name.
  static constexpr std::size_t kLongestLine = 1000;

  // Reads once; false when nothing more is there now, or at the end of the output.
  bool pump_once() {
    if (fd_ < 0) return false;
    char buffer[65536];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return true;
    if (got < 0 && errno == EAGAIN) return false;
    if (got <= 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t wrote = ::write(STDOUT_FILENO, buffer + done, static_cast<std::size_t>(got - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += wrote;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        note_line();
        line_.clear();
      } else if (line_.size() < kLongestLine) {
        line_ += buffer[i];
      }
    }
    return true;
  }

  void note_line() {
    static const std::regex running_end(R"(\.)");
    static const std::regex ran_end(R"( ran\.( \([0-9]+ ms total\))?)");
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    note_case();
    if (run_counts_.empty()) {
      run_counts_ = gtest_counts(line_, "[==========] Running ", running_end);
    } else if (gtest_counts(line_, "[==========] ", ran_end) == run_counts_) {
      tests_ran_ = true;
    }
  }

  // GoogleTest's lines of a case's start ("[ RUN      ] Suite.Case") and end ("[       OK ]
  // Suite.Case (12 ms)", or FAILED, or SKIPPED): an end counts only for the case that runs, so
  // that the summary's list of failed cases changes nothing.
  void note_case() {
    static const std::string run = "[ RUN      ] ";
    if (line_.starts_with(run)) {
      running_ = line_.substr(run.size());
      return;
    }
    if (running_.empty()) return;
    for (const char* end : {"[       OK ] ", "[  FAILED  ] ", "[  SKIPPED ] "}) {
      const std::string rest = line_.starts_with(end) ? line_.substr(std::strlen(end)) : std::string();
      if (rest == running_ || rest.starts_with(running_ + " ") || rest.starts_with(running_ + ",")) {
        last_ = running_;
        running_.clear();
        return;
      }
    }
  }

  int fd_;
  std::string line_;
  std::string run_counts_;  // of the run's first line, once it has gone by
  bool tests_ran_ = false;
  std::string running_;  // the case running now, as its start line named it
  std::string last_;     // the last case that ended
};

// The entry's folder as the test runs: each name made at its top, when it was first seen in the
// test's cases (at that moment or before it: the output and the folder's changes come apart), and
// whether it was removed then made again (when that was seen).
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(),
                                        IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  int fd() const { return fd_; }

  // Takes the changes there are, as seen at `moment`.
  void take(const std::string& moment) {
    alignas(inotify_event) char buffer[16384];
    while (fd_ >= 0) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0) continue;
        Made& made = names_[event->name];
        if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
          made.removed = true;
        } else if (made.first.empty()) {
          made.first = moment;
        } else if (made.removed) {
          made.again = moment;
        }
      }
    }
  }

  // How `name` came: "the test folder of A.B" when the case that made it is known (`made_by`),
  // else "first seen during A.B"; then ", removed, then made again (seen after C.D)" when it was.
  std::string story(const std::string& name, const std::string& made_by) const {
    const auto found = names_.find(name);
    const Made* made = found == names_.end() ? nullptr : &found->second;
    std::string told = !made_by.empty()               ? "the test folder of " + made_by
                       : made && !made->first.empty() ? "first seen " + made->first
                                                      : "made unseen";
    if (made && !made->again.empty()) told += ", removed, then made again (seen " + made->again + ")";
    return told;
  }

 private:
  struct Made {
    std::string first;  // the moment it was first seen
    bool removed = false;
    std::string again;  // the moment it was last seen made after a removal
  };
  int fd_;
  std::map<std::string, Made> names_;
};

// The test's own notes of the folders its cases make (tests/fakes/temp_dir.cpp): lines
// "PATH<TAB>Suite.Case" written to a descriptor it inherits, named in its environment
// (TROVALEN_TEST_FOLDER_NOTES_FD), of a file in memory that goes with this process.
class FolderNotes {
 public:
  FolderNotes() : fd_(::memfd_create("trovalen-test-folder-notes", MFD_CLOEXEC)) {}
  ~FolderNotes() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderNotes(const FolderNotes&) = delete;
  FolderNotes& operator=(const FolderNotes&) = delete;

  // In the test's process, before it starts: the descriptor kept open for it, and named.
  void hand_to_test() const {
    const int kept = fd_ >= 0 ? ::dup(fd_) : -1;
    if (kept >= 0) ::setenv("TROVALEN_TEST_FOLDER_NOTES_FD", std::to_string(kept).c_str(), 1);
  }

  // The case that made each folder noted directly in `folder`, by its name.
  std::map<std::string, std::string> cases_in(const std::string& folder) const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> cases;
    std::string text;
    char buffer[65536];
    for (off_t at = 0; fd_ >= 0;) {
      const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    const fs::path place = fs::path(folder).lexically_normal();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const auto tab = line.find('\t');
      if (tab == std::string::npos) continue;
      const fs::path path = fs::path(line.substr(0, tab)).lexically_normal();
      if (path.parent_path() == place) cases[path.filename().string()] = line.substr(tab + 1);
    }
    return cases;
  }

 private:
  int fd_;
};

// Names, on standard error, what a passing test left in its temporary folder: the names on one
// line, then each with how it came (`made_by`: the case that made each test folder) and the first
// files it holds.
void name_leavings(const char* program, const std::vector<Leaving>& leavings, const FolderWatch& watch,
                   const std::map<std::string, std::string>& made_by) {
  std::fprintf(stderr, "%s: %s passed but left in its temporary folder (now removed):", kName, program);
  for (const auto& one : leavings) std::fprintf(stderr, " %s", one.name.c_str());
  std::fprintf(stderr, "\n");
  for (const auto& one : leavings) {
    const auto maker = made_by.find(one.name);
    std::string line = "  " + one.name + (one.folder ? "/" : "") + ": " +
                       watch.story(one.name, maker == made_by.end() ? "" : maker->second);
    if (one.folder) {
      line += one.holds.empty() ? "; holds nothing" : "; holds ";
      for (std::size_t i = 0; i < one.holds.size() && i < kNamedFiles; ++i) line += (i == 0 ? "" : ", ") + one.holds[i];
      if (one.holds.size() > kNamedFiles) line += " and " + std::to_string(one.holds.size() - kNamedFiles) + " more";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", kName);
    return 2;
  }
  double limit = 0;
  if (const char* text = std::getenv("TROVALEN_TEST_TIME_LIMIT")) limit = std::strtod(text, nullptr);
  double exit_limit = kDefaultExitSeconds;
  if (const char* text = std::getenv("TROVALEN_TEST_EXIT_LIMIT")) exit_limit = std::strtod(text, nullptr);

  // Orphans of the test (an X server whose parent died) come to this process, not to init.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // The signals CTest or a person may send: handed to the test's group (below), never lost.
  sigset_t handled;
  sigemptyset(&handled);
  for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&handled, s);
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &handled, &old_mask);
  const int signals = ::signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
  // The test's standard output comes through this process; a reader that went away is no fault.
  ::signal(SIGPIPE, SIG_IGN);
  int output[2];
  if (signals < 0 || ::pipe2(output, O_CLOEXEC) != 0) {
    std::perror(kName);
    return 1;
  }

  const std::string entry_folder = make_entry_folder();
  if (entry_folder.empty()) return 1;
  // Watched from before the test starts, so that nothing it makes there goes unseen.
  FolderWatch watch(entry_folder);
  const FolderNotes notes;
  const pid_t self = ::getpid();
  const pid_t test = ::fork();
  if (test < 0) {
    std::perror("fork");
    remove_entry_folder(entry_folder);
    return 1;
  }
  if (test == 0) {
    ::setpgid(0, 0);
    // Killed with this process (CTest's own limit, an interrupted run) rather than left running.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != self) ::_exit(1);
    // gdb, started by this process past the limit, is no ancestor of the test: where the kernel
    // lets only ancestors attach (Yama), the test allows it.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    ::dup2(output[1], STDOUT_FILENO);
    ::setenv("TMPDIR", entry_folder.c_str(), 1);
    notes.hand_to_test();
    ::signal(SIGPIPE, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", kName, argv[1], std::strerror(errno));
    ::_exit(127);
  }
  ::setpgid(test, test);
  ::close(output[1]);
  OutputRelay relay(output[0]);

  const double start = now_seconds();
  double exit_deadline = 0;  // once its tests ran: the time by which the test must have ended
  int status = 0;
  bool test_done = false;
  int forwarded = 0;
  while (!test_done) {
    if (exit_deadline == 0 && relay.tests_ran()) exit_deadline = now_seconds() + exit_limit;
    double deadline = limit > 0 ? start + limit : now_seconds() + 3600;
    if (exit_deadline > 0 && exit_deadline < deadline) deadline = exit_deadline;
    const double left = deadline - now_seconds();
    if (left <= 0) break;
    pollfd watched[3] = {{signals, POLLIN, 0}, {watch.fd(), POLLIN, 0}, {relay.fd(), POLLIN, 0}};
    if (::poll(watched, relay.fd() >= 0 ? 3 : 2, static_cast<int>(left * 1000) + 1) <= 0) continue;
    // The output first: a case's start or end written before a file was made is read before it.
    if (watched[2].revents != 0 || watched[1].revents != 0) relay.pump();
    if (watched[1].revents != 0) watch.take(relay.moment());
    if (watched[0].revents == 0) continue;
    signalfd_siginfo info{};
    while (::read(signals, &info, sizeof info) == sizeof info) {
      if (info.ssi_signo == SIGCHLD) {
        // The test, or an adopted orphan: reap every child that ended.
        int one = 0;
        pid_t done = 0;
        while ((done = ::waitpid(-1, &one, WNOHANG)) > 0) {
          if (done == test) {
            status = one;
            test_done = true;
          }
        }
      } else {
        forwarded = static_cast<int>(info.ssi_signo);
        ::kill(-test, forwarded);
      }
    }
  }

  if (!test_done) {
    relay.drain(0.2);
    if (relay.tests_ran()) {
      std::fprintf(stderr, "\n%s: %s ran its tests, yet it is still running %g s later: stacks, then it is killed\n",
                   kName, argv[1], exit_limit);
    } else {
      std::fprintf(stderr, "\n%s: %s still running after its time limit of %g s: stacks, then it is killed\n", kName,
                   argv[1], limit);
    }
    const double dump_end = now_seconds() + kStackDumpSeconds;
    const std::vector<pid_t> below = descendants(test);
    print_stacks(test, kStackDumpSeconds / 2);
    std::size_t dumped = 0;
    for (pid_t pid : below) {
      const double time_left = dump_end - now_seconds();
      if (dumped == kMaxDumpedChildren || time_left < 1) {
        std::fprintf(stderr, "%s: %zu more processes, not printed:\n", kName, below.size() - dumped);
        for (std::size_t i = dumped; i < below.size(); ++i) std::fprintf(stderr, "  %s\n", describe(below[i]).c_str());
        break;
      }
      print_stacks(pid, time_left);
      ++dumped;
    }
    end_everything(test, SIGKILL, status, test_done);
    relay.drain(1);
    std::fprintf(stderr, "%s: %s killed after %.0f s; no process of it is left\n", kName, argv[1],
                 now_seconds() - start);
    remove_entry_folder(entry_folder);
    return 124;
  }

  // Helpers that end by themselves once the test is gone (the web engine's processes) get a moment
  // to do so, and are reaped: only what keeps running is named.
  int ignored = 0;
  bool also = true;
  reap_for(kSettleSeconds, test, ignored, also);
  const std::vector<pid_t> left = descendants(self);
  if (!left.empty()) {
    std::fprintf(stderr, "%s: %s ended and left %zu processes running; they are ended:\n", kName, argv[1], left.size());
    for (pid_t pid : left) std::fprintf(stderr, "  %s\n", describe(pid).c_str());
    end_everything(test, SIGTERM, ignored, also);
  }
  relay.drain(2);
  watch.take(relay.moment());
  const std::vector<Leaving> leavings = remove_entry_folder(entry_folder);
  if (!leavings.empty() && exit_code(status) == 0) {
    name_leavings(argv[1], leavings, watch, notes.cases_in(entry_folder));
    return 1;
  }
  if (forwarded != 0 && WIFSIGNALED(status) && WTERMSIG(status) == forwarded) {
    // Ended by the signal that was handed on: end the same way, as a run without this wrapper would.
    ::signal(forwarded, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ::raise(forwarded);
  }
  return exit_code(status);
}
