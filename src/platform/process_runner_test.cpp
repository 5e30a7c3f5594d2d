#include "platform/process_runner.h"

#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::wait_until;
using trovalen::testing::write_file;

// A field of /proc/<pid>/stat after the name (3: state, 6: session); empty once the process has
// gone.
std::string stat_field(std::uint32_t pid, int field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {};
  const auto close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 2));
  std::string value;
  for (int i = 3; i <= field && rest >> value; ++i) {
  }
  return value;
}

// Gone, or ended and waiting for its parent to collect it.
bool has_ended(std::uint32_t pid) {
  const std::string state = stat_field(pid, 3);
  return state.empty() || state == "Z" || state == "X";
}

std::string file_text(const fs::path& path) { return fs::exists(path) ? read_file(path) : std::string(); }

TEST(ProcessRunner, StartsInTheFolderWithArgumentsNoShellReads) {
  TempDir temp;
  auto runner = make_system_process_runner();
  const std::string tricky = "a b;$(touch pwned) & `x` %PATH% ^";
  auto child = runner->spawn_hidden_with_args(
      "/bin/sh", {"-c", "pwd > where; printf %s \"$1\" > arg; touch done", "sh", tricky}, temp.path());
  ASSERT_TRUE(child.has_value()) << child.error().detail;
  ASSERT_TRUE(wait_until([&] { return !(*child)->is_running(); }));
  EXPECT_EQ(file_text(temp / "where"), temp.path().string() + "\n");
  EXPECT_EQ(file_text(temp / "arg"), tricky);
  EXPECT_FALSE(fs::exists(temp / "pwned"));
  EXPECT_TRUE((*child)->kill().has_value());  // an ended program: nothing to do
}

TEST(ProcessRunner, ProgramLeadsItsOwnSessionAndKillEndsIt) {
  TempDir temp;
  auto runner = make_system_process_runner();
  auto child = runner->spawn_hidden_with_args("/bin/sleep", {"60"}, temp.path());
  ASSERT_TRUE(child.has_value()) << child.error().detail;
  const std::uint32_t pid = (*child)->id();
  EXPECT_EQ(stat_field(pid, 6), std::to_string(pid));
  EXPECT_TRUE((*child)->is_running());
  ASSERT_TRUE((*child)->kill().has_value());
  EXPECT_FALSE((*child)->is_running());
  EXPECT_TRUE(stat_field(pid, 3).empty());  // collected, no zombie left
  EXPECT_TRUE((*child)->kill().has_value());
}

TEST(ProcessRunner, KillEndsWhatTheProgramStarted) {
  TempDir temp;
  auto runner = make_system_process_runner();
  auto child =
      runner->spawn_hidden_with_args("/bin/sh", {"-c", "/bin/sleep 60 & echo $! > grandchild; wait"}, temp.path());
  ASSERT_TRUE(child.has_value());
  ASSERT_TRUE(wait_until([&] { return file_text(temp / "grandchild").ends_with("\n"); }));
  const auto grandchild = static_cast<std::uint32_t>(std::stoul(file_text(temp / "grandchild")));
  ASSERT_FALSE(has_ended(grandchild));
  ASSERT_TRUE((*child)->kill().has_value());
  EXPECT_TRUE(wait_until([&] { return has_ended(grandchild); }));
}

TEST(ProcessRunner, DroppedHandleLeavesTheProgramRunningAndCollectsItsEnd) {
  TempDir temp;
  auto runner = make_system_process_runner();
  std::uint32_t pid = 0;
  {
    auto child = runner->spawn_console("/bin/sh", temp.path());  // reads the closed input: ends
    ASSERT_TRUE(child.has_value());
    auto sleeper = runner->spawn_hidden_with_args("/bin/sleep", {"60"}, temp.path());
    ASSERT_TRUE(sleeper.has_value());
    pid = (*sleeper)->id();
  }
  EXPECT_FALSE(has_ended(pid));
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  EXPECT_TRUE(wait_until([&] { return stat_field(pid, 3).empty(); }));
}

TEST(ProcessRunner, MissingProgramOrFolderIsAnError) {
  TempDir temp;
  auto runner = make_system_process_runner();
  EXPECT_FALSE(runner->spawn_hidden(temp / "absent", temp.path()).has_value());
  EXPECT_FALSE(runner->spawn_hidden_with_args("/bin/true", {}, temp / "absent").has_value());
}

TEST(ProcessRunner, SteamGameGoesToTheOpenerAsOneAddress) {
  TempDir temp;
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  write_file(temp / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + (temp / "args.tmp").string() +
                                    "\"\n/bin/mv \"" + (temp / "args.tmp").string() + "\" \"" +
                                    (temp / "args").string() + "\"\nexit 3\n");
  fs::permissions(temp / "xdg-open", fs::perms::owner_all);
  ::setenv("PATH", temp.path().c_str(), 1);
  auto runner = make_system_process_runner();
  const auto started = runner->start_steam_game(4000);
  EXPECT_TRUE(started.has_value());  // the opener's own answer is not awaited
  EXPECT_TRUE(wait_until([&] { return fs::exists(temp / "args"); }));
  EXPECT_EQ(file_text(temp / "args"), "steam://rungameid/4000|");
  fs::remove(temp / "xdg-open");
  const auto missing = runner->start_steam_game(4000);
  ::setenv("PATH", saved_path.c_str(), 1);
  EXPECT_FALSE(missing.has_value());
}

// A game server runs under the name "java": its arguments and working folder tell which one.
TEST(Processes, JavaProcessesCarryTheirArgumentsAndFolder) {
  TempDir temp;
  fs::create_directories(temp / "srv" / "bin");
  fs::copy_file("/bin/sleep", temp / "srv" / "bin" / "java");
  auto runner = make_system_process_runner();
  auto child = runner->spawn_hidden_with_args(temp / "srv" / "bin" / "java", {"60"}, temp / "srv");
  ASSERT_TRUE(child.has_value()) << child.error().detail;
  const std::uint32_t pid = (*child)->id();
  std::optional<ProcessInfo> found;
  ASSERT_TRUE(wait_until([&] {
    const auto processes = list_processes();
    if (!processes) return false;
    const auto it = std::find_if(processes->begin(), processes->end(), [&](const ProcessInfo& p) {
      return p.pid == pid && p.name == "java" && !p.args.empty();
    });
    if (it == processes->end()) return false;
    found = *it;
    return true;
  }));
  EXPECT_EQ(found->args, (std::vector<std::string>{(temp / "srv" / "bin" / "java").string(), "60"}));
  EXPECT_EQ(found->cwd, temp / "srv");
  ASSERT_TRUE((*child)->kill().has_value());

  // Other programs carry neither.
  const auto processes = list_processes();
  ASSERT_TRUE(processes.has_value());
  const auto self = std::find_if(processes->begin(), processes->end(),
                                 [](const ProcessInfo& p) { return p.pid == current_process_id(); });
  ASSERT_NE(self, processes->end());
  EXPECT_TRUE(self->args.empty());
  EXPECT_FALSE(self->cwd.has_value());

  for (const char* name : {"java", "JAVAW", "java.exe", "javaw.EXE"}) EXPECT_TRUE(is_java_process_name(name)) << name;
  for (const char* name : {"javac", "java2", "", "myjava"}) EXPECT_FALSE(is_java_process_name(name)) << name;
}

TEST(Registry, ThisSystemHasNone) {
  EXPECT_FALSE(registry_available());
  EXPECT_FALSE(read_registry_string(RegistryHive::local_machine, R"(SOFTWARE\Microsoft)", "ProgramFilesDir"));
}

// The mask of a "Sig...:" line of a /proc/<pid>/status text; none when the line is missing.
std::optional<std::uint64_t> signal_mask(const std::string& status, std::string_view field) {
  const std::string key = "\n" + std::string(field) + ":\t";
  const auto at = status.find(key);
  if (at == std::string::npos) return std::nullopt;
  return std::stoull(status.substr(at + key.size(), 16), nullptr, 16);
}

std::uint64_t bit_of(int signal) { return std::uint64_t{1} << (signal - 1); }

// A program started while this thread blocks a signal and this program ignores SIGPIPE starts
// with nothing blocked and SIGPIPE's default action, as from a shell: one that inherited them
// would never see a termination request, or would write on into a closed pipe forever.
TEST(StartedPrograms, GetNoBlockedSignalAndTheDefaultActionOfSigpipe) {
  TempDir temp;
  // This thread's mask and SIGPIPE's action, given back at the end.
  struct SignalState {
    sigset_t mask{};
    void (*pipe_action)(int) = SIG_DFL;
    SignalState() {
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, SIGUSR1);
      pthread_sigmask(SIG_BLOCK, &blocked, &mask);
      pipe_action = ::signal(SIGPIPE, SIG_IGN);
    }
    ~SignalState() {
      ::signal(SIGPIPE, pipe_action);
      pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    }
  } changed;
  struct Case {
    std::string name;
    std::function<std::string()> status;  // the started program's /proc status text
  };
  auto runner = make_system_process_runner();
  const std::vector<Case> cases = {
      {"run_program",
       [] {
         auto run = run_program({.program = "/bin/cat", .arguments = {"/proc/self/status"}});
         return run ? run->output : std::string();
       }},
      {"process runner",
       [&] {
         auto child = runner->spawn_hidden_with_args(
             "/bin/sh", {"-c", "cat /proc/self/status > status.tmp && mv status.tmp status"}, temp.path());
         if (!child || !wait_until([&] { return fs::exists(temp / "status"); })) return std::string();
         return file_text(temp / "status");
       }},
  };
  for (const Case& c : cases) {
    const std::string status = c.status();
    ASSERT_FALSE(status.empty()) << c.name;
    EXPECT_EQ(signal_mask(status, "SigBlk"), std::optional<std::uint64_t>(0)) << c.name;
    const auto ignored = signal_mask(status, "SigIgn");
    ASSERT_TRUE(ignored) << c.name;
    EXPECT_EQ(*ignored & bit_of(SIGPIPE), 0u) << c.name;
  }
}

}  // namespace
}  // namespace trovalen::platform
