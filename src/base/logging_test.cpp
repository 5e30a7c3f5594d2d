#include "base/logging.h"

#include "fakes/log_capture.h"
#include "fakes/small_file_system.h"
#include "fakes/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

namespace trovalen::logging {
namespace {

namespace fs = std::filesystem;
using spdlog::level::level_enum;
namespace lv = spdlog::level;

struct FilterCase {
  const char* value;
  bool valid;
  const char* target;
  level_enum expected;  // level of `target` when valid
};

TEST(LogFilter, DirectiveTable) {
  const FilterCase cases[] = {
      {"", true, "trovalen_app", lv::info},
      {" , ,", true, "trovalen_app", lv::info},
      {"debug", true, "trovalen_app::jsonfile", lv::debug},
      {"WARN", true, "trovalen_app", lv::warn},
      {"off", true, "trovalen_app", lv::off},
      {"trovalen_app=debug", true, "trovalen_app::jsonfile", lv::debug},
      {"trovalen_app=debug", true, "trovalen_apps", lv::info},  // a prefix of a name is not its parent
      {"trovalen_app=debug", true, "castwell::core", lv::info},
      {"error,trovalen_app::jsonfile=trace", true, "trovalen_app::jsonfile", lv::trace},
      {"error,trovalen_app::jsonfile=trace", true, "trovalen_app::settings", lv::err},
      {"trovalen_app::jsonfile=trace,trovalen_app=warn", true, "trovalen_app::jsonfile", lv::trace},
      {"castwell", true, "castwell::core::zeza_client", lv::trace},  // a bare target enables everything
      {"trovalen_app[{message}]=debug", true, "trovalen_app", lv::debug},
      {"trovalen_app[{message,user}]=debug", true, "trovalen_app", lv::info},  // events carry no `user`
      {"[{message}]=warn", true, "anything", lv::warn},
      {"trovalen_app=debug=info", false, "", lv::info},
      {"info,trovalen_app=loud", false, "", lv::info},
      {"trovalen_app[message]=debug", false, "", lv::info},
      {"trovalen_app[{message}=debug", false, "", lv::info},
      {"=debug", false, "", lv::info},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    FilterParse parsed = parse_filter(c.value);
    EXPECT_EQ(!parsed.error.has_value(), c.valid) << parsed.error.value_or("");
    if (c.valid) {
      EXPECT_EQ(level_for(parsed.directives, c.target), c.expected);
    } else {
      EXPECT_TRUE(parsed.directives.empty()) << "one bad directive ignores the whole value";
    }
  }
}

TEST(LogFormat, LineHasUtcMicrosecondsFiveColumnLevelAndTarget) {
  auto t = std::chrono::system_clock::time_point(std::chrono::microseconds(1'700'000'000'123'456LL));
  EXPECT_EQ(format_line(t, lv::info, "trovalen_app::jsonfile", "bonjour", false),
            "2023-11-14T22:13:20.123456Z  INFO trovalen_app::jsonfile: bonjour");
  EXPECT_EQ(format_line(t, lv::warn, "a", "m", false), "2023-11-14T22:13:20.123456Z  WARN a: m");
  EXPECT_EQ(format_line(t, lv::err, "a", "m", false), "2023-11-14T22:13:20.123456Z ERROR a: m");
  EXPECT_EQ(format_line(t, lv::debug, "a", "m", false), "2023-11-14T22:13:20.123456Z DEBUG a: m");
  EXPECT_EQ(format_line(t, lv::trace, "a", "m", false), "2023-11-14T22:13:20.123456Z TRACE a: m");
  std::string coloured = format_line(t, lv::warn, "a", "m", true);
  EXPECT_NE(coloured.find("\x1b["), std::string::npos);
  EXPECT_NE(coloured.find("m"), std::string::npos);
}

TEST(LogFile, RotatesOnlyFilesStrictlyLargerThanFiveMebibytes) {
  testing::TempDir dir;
  auto logs = dir / "logs";
  std::filesystem::create_directories(logs);
  auto make = [&](std::uintmax_t size) {
    std::ofstream(logs / "trovalen.log", std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(logs / "trovalen.log", size);
  };

  make(kLogRotateBytes);
  ASSERT_TRUE(prepare_log_file(logs));
  EXPECT_EQ(std::filesystem::file_size(logs / "trovalen.log"), kLogRotateBytes);
  EXPECT_FALSE(std::filesystem::exists(logs / "trovalen.old.log"));

  testing::write_file(logs / "trovalen.old.log", "older");
  make(kLogRotateBytes + 1);
  auto opened = prepare_log_file(logs);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, logs / "trovalen.log");
  EXPECT_EQ(std::filesystem::file_size(logs / "trovalen.log"), 0u);
  EXPECT_EQ(std::filesystem::file_size(logs / "trovalen.old.log"), kLogRotateBytes + 1);
}

// A log that only grew between two starts (1.2 MB/s of warnings from one local client) now moves
// aside as it passes the size, by the start-up's rule; a start that is not yet sure to be the only
// instance leaves it in place until it is.
TEST(LogFile, AGrowingLogMovesAsideWhileTheProgramRuns) {
  testing::TempDir dir;
  const auto file = dir / "trovalen.log";
  const auto old = dir / "trovalen.old.log";
  constexpr std::uintmax_t kSize = 1000;
  auto write_lines = [](const std::shared_ptr<LogFileSink>& sink, int first, int count) {
    spdlog::logger logger("trovalen_app::test", sink);
    for (int i = first; i < first + count; ++i) logger.warn("ligne {:04}", i);
    logger.flush();
  };
  auto line_count = [](const std::filesystem::path& path) {
    std::string text = std::filesystem::exists(path) ? testing::read_file(path) : "";
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };

  auto deferred = LogFileSink::open(file, LogRotation::deferred, kSize);
  ASSERT_TRUE(deferred);
  write_lines(deferred, 0, 40);  // about 2,700 bytes
  EXPECT_FALSE(std::filesystem::exists(old));
  deferred->allow_rotation();
  EXPECT_EQ(line_count(old), 40);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  const auto line_bytes = testing::read_file(old).size() / 40;
  write_lines(deferred, 40, 100);
  // The line that takes the file past the size is its last: then it moves, and a fresh one begins.
  EXPECT_LE(std::filesystem::file_size(file), kSize);
  EXPECT_GT(std::filesystem::file_size(old), kSize);
  EXPECT_LE(std::filesystem::file_size(old), kSize + line_bytes);
  std::string newest = testing::read_file(file);
  EXPECT_NE(newest.find("ligne 0139"), std::string::npos);
  EXPECT_EQ(newest.find("ligne 0040"), std::string::npos);
  // A file opened with rotation allowed counts what it held already.
  testing::write_file(file, std::string(kSize, 'x'));
  auto allowed = LogFileSink::open(file, LogRotation::allowed, kSize);
  ASSERT_TRUE(allowed);
  write_lines(allowed, 200, 1);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  EXPECT_NE(testing::read_file(old).find("ligne 0200"), std::string::npos);
}

TEST(LogFile, MissingFoldersAreCreatedAndUnusableOnesGiveNothing) {
  testing::TempDir dir;
  EXPECT_TRUE(prepare_log_file(dir / "a" / "b" / "logs"));
  EXPECT_TRUE(std::filesystem::exists(dir / "a" / "b" / "logs" / "trovalen.log"));

  testing::write_file(dir / "file", "x");
  EXPECT_FALSE(prepare_log_file(dir / "file" / "logs"));
}

// The log's own failures on a full disk filled the standard error stream with the library's
// English « [*** LOG ERROR #… ***] Failed flush to file … », again every second. They are said once,
// in French, with the file and the cause, and the lines go on to the other sinks.
std::size_t times_in(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(LogFile, AFileThatTakesNoMoreIsSaidOnceInFrench) {
  auto full = LogFileSink::open("/dev/full", LogRotation::deferred);  // every write: no space left
  ASSERT_TRUE(full);
  std::ostringstream other;
  ::testing::internal::CaptureStderr();
  {
    spdlog::logger logger("trovalen_app::test", {full, std::make_shared<spdlog::sinks::ostream_sink_mt>(other)});
    logger.flush_on(lv::trace);
    for (int i = 0; i < 50; ++i) logger.warn("ligne {}", i);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      err,
      "Trovalen ZEZA : le journal /dev/full ne peut pas être écrit (plus de place sur le disque) ; ses lignes sont "
      "perdues tant qu'il ne pourra pas l'être.\n");
  EXPECT_EQ(times_in(other.str(), "ligne "), 50u);
}

// On a disk of the test's own: the lines lost while it is full are said once; once room is made
// the lines go in again, and a disk full again is said again, once.
TEST(LogFile, ALogThatWorksAgainSaysItsNextFailureAgain) {
  testing::TempDir dir;
  fs::create_directories(dir / "disk");
  const auto found = testing::run_on_small_file_system(dir / "disk", 128 * 1024, [&] {
    const int err = ::open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err < 0 || ::dup2(err, 2) < 0) return std::string("no standard error of its own");
    auto sink = LogFileSink::open(dir / "disk" / "trovalen.log", LogRotation::allowed);
    if (!sink) return std::string("no log file");
    spdlog::logger logger("trovalen_app::test", sink);
    logger.flush_on(lv::trace);
    const auto lines = [&](const char* what, int count) {
      for (int i = 0; i < count; ++i) logger.warn("{} {}", what, i);
    };
    // The file's last page takes lines still after the disk filled up: enough of them pass it.
    lines("avant", 3);
    testing::fill_up(dir / "disk" / "filler");
    lines("perdue", 200);
    fs::remove(dir / "disk" / "filler");
    lines("reprise", 3);
    testing::fill_up(dir / "disk" / "filler");
    lines("perdue encore", 200);
    return testing::read_file(dir / "disk" / "trovalen.log");
  });
  if (!found) GTEST_SKIP() << "no file system of the test's own can be mounted here: " << found.error();
  EXPECT_EQ(times_in(*found, "avant "), 3u) << *found;
  EXPECT_EQ(times_in(*found, "reprise "), 3u) << *found;
  EXPECT_LT(times_in(*found, "perdue "), 200u) << *found;
  EXPECT_LT(times_in(*found, "perdue encore "), 200u) << *found;
  const std::string err = testing::read_file(dir / "err.txt");
  const std::string said = "Trovalen ZEZA : le journal " + (dir / "disk" / "trovalen.log").string() +
                           " ne peut pas être écrit (plus de place sur le disque) ; ses lignes sont perdues tant "
                           "qu'il ne pourra pas l'être.\n";
  EXPECT_EQ(err, said + said);
}

// On a read-only mount the log file could not be made, and the program said nothing of it on the
// standard error stream (where a full disk was said): the lines went to the standard output
// without a word. A log that cannot be made is said once, in French, with the file and the cause,
// and where its lines go; each case in a process of its own, whose standard streams are files.
TEST(LogFile, ALogThatCannotBeMadeIsSaidOnceWithItsCause) {
  struct Case {
    const char* name;
    std::function<std::optional<std::string>(const fs::path& disk)> leave;
    const char* cause;
  };
  const Case cases[] = {
      {"a read-only mount, no log yet", [](const fs::path& disk) { return testing::make_read_only(disk); },
       "disque en lecture seule"},
      {"a read-only mount holding the log",
       [](const fs::path& disk) {
         testing::write_file(disk / "logs" / "trovalen.log", "avant\n");
         return testing::make_read_only(disk);
       },
       "disque en lecture seule"},
      {"a file in the place of the logs folder",
       [](const fs::path& disk) {
         testing::write_file(disk / "logs", "x");
         return std::optional<std::string>();
       },
       "un fichier occupe la place d'un dossier du chemin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    fs::create_directories(dir / "disk");
    const auto found = testing::run_on_small_file_system(dir / "disk", 128 * 1024, [&] {
      if (auto refused = c.leave(dir / "disk")) return "no case: " + *refused;
      for (const auto& [fd, name] : {std::pair(1, "out.txt"), std::pair(2, "err.txt")}) {
        const int file = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file < 0 || ::dup2(file, fd) < 0) return std::string("no standard streams of its own");
      }
      install(prepare_log_file(dir / "disk" / "logs", LogRotation::deferred));
      for (int i = 0; i < 20; ++i) target("trovalen_app::test").warn("ligne {}", i);
      std::fflush(stdout);
      return std::string("ran");
    });
    if (!found) GTEST_SKIP() << "no file system of the test's own can be mounted here: " << found.error();
    ASSERT_EQ(*found, "ran");
    EXPECT_EQ(testing::read_file(dir / "err.txt"),
              "Trovalen ZEZA : le journal " + (dir / "disk" / "logs" / "trovalen.log").string() +
                  " ne peut pas être écrit (" + c.cause + ") ; ses lignes vont sur la sortie standard.\n");
    EXPECT_EQ(times_in(testing::read_file(dir / "out.txt"), "ligne "), 20u);
  }
}

// A line the library cannot hand on (a sink that throws) was its English line, repeated every
// second: it is said once, in French, whatever the number of lines.
TEST(LogTargets, ALineTheLibraryCannotHandOnIsSaidOnceInFrench) {
  struct Throwing final : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg&) override { throw spdlog::spdlog_ex("Failed flush to file x"); }
    void flush_() override {}
  };
  auto throwing = std::make_shared<Throwing>();
  add_sink_for_testing(throwing);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 20; ++i) target("trovalen_app::test").warn("ligne {}", i);
  const std::string err = ::testing::internal::GetCapturedStderr();
  remove_sink_for_testing(throwing);
  EXPECT_EQ(err,
            "Trovalen ZEZA : une ligne du journal n'a pas pu être écrite (Failed flush to file x) ; les suivantes qui "
            "échouent ne sont plus signalées.\n");
}

TEST(LogTargets, EveryTargetReachesTheSinksWithItsName) {
  testing::LogCapture capture;
  target("trovalen_app::jsonfile").warn("{} illisible", "x.json");
  auto lines = capture.find(lv::warn, "x.json illisible");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].target, "trovalen_app::jsonfile");
  EXPECT_EQ(&target("trovalen_app::jsonfile"), &target("trovalen_app::jsonfile"));
}

}  // namespace
}  // namespace trovalen::logging
