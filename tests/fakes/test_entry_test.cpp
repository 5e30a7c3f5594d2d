// A CTest entry's environment as cmake/Modules.cmake registers it, read inside an entry that CTest
// runs: this binary's own entry, run again by CTest from a copy of its registration, the case below
// noting what it was given.
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using trovalen::testing::TempDir;

namespace {

// Set in the entry that the case runs: where it notes what it was given.
constexpr const char* kNote = "TROVALEN_TEST_ENTRY_NOTE";
constexpr const char* kSanitizers[] = {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};

bool abort_handled() {
  struct sigaction now {};
  ::sigaction(SIGABRT, nullptr, &now);
  return now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
}

// Runs this binary's entry (this case alone) through CTest, from a copy of the registration in
// `dir`, with the sanitizers' options `given` in its environment (none: unset); what the case
// noted there, and CTest's output after a failure.
std::string run_entry(const TempDir& dir, const std::optional<std::string>& given, std::string& output) {
  fs::copy_file(TROVALEN_TEST_ENTRIES, dir / "CTestTestfile.cmake", fs::copy_options::overwrite_existing);
  const fs::path note = dir / "note.txt";
  fs::remove(note);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const char* name : kSanitizers) {
      if (given) {
        ::setenv(name, given->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
    ::setenv(kNote, note.c_str(), 1);
    ::setenv("GTEST_FILTER", "TestEntry.*", 1);
    const std::string out = (dir / "ctest.txt").string();
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) ::_exit(126);
    ::dup2(::fileno(stdout), STDERR_FILENO);
    ::execl(TROVALEN_CTEST, TROVALEN_CTEST, "--test-dir", dir.path().c_str(), "-R", "^trovalen_test_watchdog_tests$",
            "--output-on-failure", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  output = fs::exists(dir / "ctest.txt") ? trovalen::testing::read_file(dir / "ctest.txt") : "";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  return fs::exists(note) ? trovalen::testing::read_file(note) : "";
}

// A developer's options given to CTest (`ASAN_OPTIONS=handle_abort=1 ctest ...`, to have a stack
// at an abort) reached no entry: the registration set the project's over them. Now the project's
// come first and the caller's after them, which a sanitizer reads last, so that the caller's win
// where both name an option.
TEST(TestEntry, TheSanitizersOptionsAreTheProjectsThenTheCallers) {
  if (const char* note = std::getenv(kNote)) {
    // The entry run by the case: what it was given.
    std::ofstream out(note);
    for (const char* name : kSanitizers) out << name << '=' << (std::getenv(name) ? std::getenv(name) : "") << '\n';
    out << "abort " << (abort_handled() ? "handled" : "left") << '\n';
    return;
  }
  const std::string asan = "detect_leaks=1:abort_on_error=0:";
  const std::string lsan = std::string("suppressions=") + TROVALEN_SOURCE_DIR + "/tests/lsan_suppressions.txt:";
  const std::string ubsan = "print_stacktrace=1:";
  struct Row {
    const char* name;
    std::optional<std::string> given;
    std::string suffix;  // what follows the project's options in each
    bool abort_handled;  // under AddressSanitizer: the caller's handle_abort=1 took
  };
  const Row rows[] = {
      {"the caller's after the project's", "handle_abort=1:detect_leaks=0", "handle_abort=1:detect_leaks=0", true},
      {"none given", std::nullopt, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::string output;
    const std::string note = run_entry(dir, row.given, output);
    EXPECT_EQ(note.substr(0, note.find("abort ")), "ASAN_OPTIONS=" + asan + row.suffix + "\nLSAN_OPTIONS=" + lsan +
                                                       row.suffix + "\nUBSAN_OPTIONS=" + ubsan + row.suffix + "\n")
        << output;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_NE(note.find(row.abort_handled ? "abort handled\n" : "abort left\n"), std::string::npos) << note;
#endif
  }
}

}  // namespace
