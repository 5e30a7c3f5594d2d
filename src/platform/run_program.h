// Runs another program to its end and collects what it writes: its arguments as a list (no shell
// ever reads them), bytes on its standard input, its standard output kept up to a cap, a time
// limit after which it is killed and reaped. Blocking: callers run it on the pool for blocking
// work.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::platform {

struct ProgramRun {
  std::filesystem::path program;  // a path, or a bare name looked up in PATH
  std::vector<std::string> arguments;
  std::string input;  // written to the program's standard input, which is then closed
  std::size_t max_output_bytes = 16 * 1024 * 1024;
  std::chrono::milliseconds time_limit{15'000};
  std::optional<std::filesystem::path> working_directory;  // none: this process's
  bool discard_output = false;                             // standard output to the null device, unread
  bool keep_last_errors = false;                           // keep the last 4 KiB of standard error instead of the first
};

struct ProgramOutput {
  int exit_code = 0;
  std::string output;  // standard output, whole
  std::string errors;  // 4 KiB of standard error: its first, or its last (keep_last_errors)
};

enum class ProgramFailureKind {
  not_found,     // no such program
  start_failed,  // the system refused to start it
  too_large,     // it wrote more than max_output_bytes (it was killed)
  timed_out,     // it ran past its time limit (it was killed)
  io,            // a pipe failed
};

struct ProgramFailure {
  ProgramFailureKind kind = ProgramFailureKind::io;
  std::string detail;  // the system's text, when there is one
};

// Starts the program, feeds it, waits for it. A program that ends with a non-zero code is not a
// failure here: the caller reads `exit_code`.
[[nodiscard]] std::expected<ProgramOutput, ProgramFailure> run_program(const ProgramRun& run);

// The full path of a program named without a folder, as PATH finds it; none when absent.
[[nodiscard]] std::optional<std::filesystem::path> find_program(const std::string& name);

}  // namespace trovalen::platform
