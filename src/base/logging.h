// Process-wide logging: one spdlog logger per target (the module path, such as
// "trovalen_app::jsonfile"), lines formatted as
//   2026-01-31T12:00:00.123456Z  WARN trovalen_app::jsonfile: message
// written to "trovalen.log" when the log file could be prepared, else to standard output.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace trovalen::logging {

// The logger of one target. Loggers are created on first use and live for the whole process;
// keep the reference (`logger` below does).
spdlog::logger& target(std::string_view name);

// A target's name as a template argument.
template <std::size_t N>
struct TargetName {
  char text[N]{};
  constexpr TargetName(const char (&name)[N]) { std::copy_n(name, N, text); }  // NOLINT: implicit by design
};

// The logger of a target, looked up once. A file names its own after itself, such as
// `constexpr auto catalogue_log = logging::logger<"trovalen_app::gifts">;` in catalogue.cpp, and
// writes `catalogue_log().info(...)`: the files of a target compile in batches (unity build), where
// two files defining one name would collide.
template <TargetName Name>
spdlog::logger& logger() {
  static spdlog::logger& cached = target(Name.text);
  return cached;
}

// Level filter directives, from the logging variable ("SPDLOG_LEVEL"), such as
// "info,trovalen_app::jsonfile=debug,castwell[{message}]=trace".
struct Directive {
  std::optional<std::string> target;  // prefix of the targets it applies to; none = every target
  std::vector<std::string> fields;    // the event must carry all of these fields
  spdlog::level::level_enum level = spdlog::level::trace;
};

struct FilterParse {
  std::vector<Directive> directives;
  std::optional<std::string> error;  // set when the value was ignored; the reason
};

// Parses a directive list; one bad directive rejects the whole value.
FilterParse parse_filter(std::string_view value);

// The level that the directives give a target whose events carry `fields` (info when none apply).
spdlog::level::level_enum level_for(const std::vector<Directive>& directives, std::string_view target,
                                    const std::vector<std::string>& fields = {"message"});

// Whether preparing the log file may move a large one aside. A start that has not yet made sure
// it is the only instance must not: the running instance still writes to that file.
enum class LogRotation { allowed, deferred };

// Why the log file could not be prepared: the file, and the system's cause.
struct LogFileFault {
  std::filesystem::path file;
  std::error_code code;
};

// Rotates (when allowed) and opens "trovalen.log" in `folder` (moving a file larger than 5 MiB
// to "trovalen.old.log"); returns the opened path, or why the folder or file cannot be prepared
// (a read-only disk, a folder closed to the user). Never throws.
[[nodiscard]] std::expected<std::filesystem::path, LogFileFault> prepare_log_file(
    const std::filesystem::path& folder, LogRotation rotation = LogRotation::allowed);

inline constexpr std::uintmax_t kLogRotateBytes = 5'242'880;

// The rotation deferred at start-up, once this process knows it is the only instance: when the
// installed log file is larger than 5 MiB it moves to "trovalen.old.log" and lines go on in a
// fresh "trovalen.log"; from then on the file is rotated by the same rule as it grows. Nothing
// without a log file. Never throws.
void rotate_log_file();

// The sink of the log file. It keeps count of the file's size (as found when opened, plus what
// it wrote) and, while rotation is allowed, applies the start-up's rule as lines are written: the
// line that takes the file past `rotate_bytes` is the last one in it; the file then moves to
// "trovalen.old.log" (replacing it) and lines go on in a fresh file. A program that runs for
// weeks keeps at most two files of about that size.
// The file's own failures (a full disk, a disk gone) never stop a line's way to the other sinks
// nor the program: the first is said once on standard error, in French, naming the file and the
// cause, and the lines are lost until a write works again; a failure after that is said again.
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Nothing when the file cannot be opened for appending.
  [[nodiscard]] static std::shared_ptr<LogFileSink> open(const std::filesystem::path& file, LogRotation rotation,
                                                         std::uintmax_t rotate_bytes = kLogRotateBytes);

  // The deferred rotation: a file already past the size moves aside now, later ones as they grow.
  void allow_rotation();

  LogFileSink(std::filesystem::path file, LogRotation rotation, std::uintmax_t rotate_bytes);
  ~LogFileSink() override;
  LogFileSink(const LogFileSink&) = delete;
  LogFileSink& operator=(const LogFileSink&) = delete;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  [[nodiscard]] bool open_file();
  void close_file();
  void rotate();
  // Notes how the last write went; says a failure once, on standard error.
  void wrote(bool ok, int error);

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;  // unbuffered: each line reaches the system as it is written
  LogRotation rotation_;
  std::uintmax_t rotate_bytes_;
  std::uintmax_t size_ = 0;       // the file's size as this sink knows it
  std::uintmax_t rotate_at_ = 0;  // the size past which the file moves aside
  bool failing_ = false;          // the last write failed, and that was said
};

// Installs the process-wide configuration: with `log_file`, lines are appended to it at info
// level without colours (rotated as it grows once `rotate_log_file` allowed it); without it they go to standard output,
// filtered by SPDLOG_LEVEL, coloured unless NO_COLOR is set. The "Ignoring ..." line for a bad filter goes to standard
// error.
void install(const std::optional<std::filesystem::path>& log_file);

// install with what prepare_log_file gave: a log file that could not be prepared is said once on
// standard error, in French, naming the file and the cause, and the lines go to standard output.
void install(const std::expected<std::filesystem::path, LogFileFault>& log_file);

// Test hooks: an extra sink that receives every line that passes the level filter.
void add_sink_for_testing(spdlog::sink_ptr sink);
void remove_sink_for_testing(const spdlog::sink_ptr& sink);

// Sets the level of every target (tests that need debug lines).
void set_level_for_testing(spdlog::level::level_enum level);

// The line format, exposed for tests: time, five-column level, target, message.
std::string format_line(std::chrono::system_clock::time_point time, spdlog::level::level_enum level,
                        std::string_view target, std::string_view message, bool colour);

}  // namespace trovalen::logging
