// A CTest entry's environment as cmake/Modules.cmake registers it, read inside an entry that CTest
// runs: this binary's own entry, run again by CTest from a copy of its registration, the cases below
// noting what it was given.
#include "fakes/temp_dir.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// Runs this binary's entry (the case `test` alone) through CTest, from a copy of the registration
// in `dir`, with the variables `given` in CTest's environment (nothing: unset); what the case noted
// there, and CTest's output after a failure.
std::string run_entry(const TempDir& dir, const char* test,
                      const std::map<std::string, std::optional<std::string>>& given, std::string& output) {
  fs::copy_file(TROVALEN_TEST_ENTRIES, dir / "CTestTestfile.cmake", fs::copy_options::overwrite_existing);
  const fs::path note = dir / "note.txt";
  fs::remove(note);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [name, value] : given) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ::setenv(kNote, note.c_str(), 1);
    ::setenv("GTEST_FILTER", (std::string("TestEntry.") + test).c_str(), 1);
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
  // The leak checker's suppressions are built into every program: LSAN_OPTIONS is the caller's alone.
  const std::string asan = "detect_leaks=1:abort_on_error=0:";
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
    std::map<std::string, std::optional<std::string>> given;
    for (const char* name : kSanitizers) given[name] = row.given;
    const std::string note = run_entry(dir, "TheSanitizersOptionsAreTheProjectsThenTheCallers", given, output);
    EXPECT_EQ(note.substr(0, note.find("abort ")), "ASAN_OPTIONS=" + asan + row.suffix + "\nLSAN_OPTIONS=" +
                                                       row.suffix + "\nUBSAN_OPTIONS=" + ubsan + row.suffix + "\n")
        << output;
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_NE(note.find(row.abort_handled ? "abort handled\n" : "abort left\n"), std::string::npos) << note;
#endif
  }
}

// The variables of a desktop session (tests/session_variables.txt).
std::vector<std::string> session_variables() {
  std::vector<std::string> names;
  std::ifstream in(std::string(TROVALEN_SOURCE_DIR) + "/tests/session_variables.txt");
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') names.push_back(line);
  }
  return names;
}

// CTest started from a desktop terminal handed its entries the developer's display, bus and sound
// server: a test's program drew its window on the developer's screen, took a global shortcut
// there, waited for a display that did not answer, and SDL's audio start, reaching for a bus
// through the display, leaked in libdbus. Each entry now has none of the session's variables, and a
// runtime folder of its own.
TEST(TestEntry, TheDesktopSessionReachesNoEntry) {
  const std::vector<std::string> names = session_variables();
  ASSERT_GE(names.size(), 4u);
  if (const char* note = std::getenv(kNote)) {
    std::ofstream out(note);
    for (const std::string& name : names) {
      if (const char* value = std::getenv(name.c_str())) out << name << '=' << value << '\n';
    }
    out << "XDG_RUNTIME_DIR=" << (std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "") << '\n';
    return;
  }
  TempDir dir;
  const fs::path session_runtime = dir / "session-run";
  fs::create_directories(session_runtime);
  std::map<std::string, std::optional<std::string>> given;
  for (const std::string& name : names) given[name] = name == "DISPLAY" ? ":77" : "the developer's " + name;
  given["XDG_RUNTIME_DIR"] = session_runtime.string();
  std::string output;
  const std::string note = run_entry(dir, "TheDesktopSessionReachesNoEntry", given, output);
  EXPECT_EQ(note, "XDG_RUNTIME_DIR=" +
                      (fs::path(TROVALEN_BUILD_DIR) / "test-home" / "trovalen_test_watchdog_tests" / "run").string() +
                      "\n")
      << output;

  // And so is every entry of the build registered (an entry added otherwise than through
  // cmake/Modules.cmake would hand the session on).
  const fs::path listed = dir / "entries.json";
  const std::string command = std::string("'") + TROVALEN_CTEST + "' --test-dir '" + TROVALEN_BUILD_DIR +
                              "' --show-only=json-v1 > '" + listed.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const boost::json::value entries = boost::json::parse(trovalen::testing::read_file(listed));
  const auto& tests = entries.at("tests").as_array();
  ASSERT_FALSE(tests.empty());
  for (const auto& test : tests) {
    const std::string name(test.at("name").as_string());
    SCOPED_TRACE(name);
    std::vector<std::string> environment;
    std::vector<std::string> modifications;
    if (const auto* properties = test.as_object().if_contains("properties")) {
      for (const auto& property : properties->as_array()) {
        const auto& kind = property.at("name").as_string();
        if (kind != "ENVIRONMENT" && kind != "ENVIRONMENT_MODIFICATION") continue;
        auto& into = kind == "ENVIRONMENT" ? environment : modifications;
        for (const auto& value : property.at("value").as_array()) into.emplace_back(value.as_string());
      }
    }
    std::string handed_on;
    for (const std::string& variable : names) {
      if (std::find(modifications.begin(), modifications.end(), variable + "=unset:") == modifications.end()) {
        handed_on += " " + variable;
      }
    }
    EXPECT_EQ(handed_on, "") << "handed on to the entry";
    const auto runtime = std::find_if(environment.begin(), environment.end(),
                                      [](const std::string& e) { return e.starts_with("XDG_RUNTIME_DIR="); });
    ASSERT_NE(runtime, environment.end()) << "the session's runtime folder is handed on";
    EXPECT_TRUE(runtime->starts_with(std::string("XDG_RUNTIME_DIR=") + TROVALEN_BUILD_DIR + "/test-home/")) << *runtime;
  }
}

}  // namespace
