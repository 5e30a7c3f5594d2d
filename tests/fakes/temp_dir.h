// A fresh folder under the system's temporary folder (or another), removed with everything in it at
// the end. Under the test watchdog, the case that made it is noted, so that a folder left behind
// (written again after its removal) is named with that case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::testing {

class TempDir {
 public:
  TempDir();
  // Under `parent` instead.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The system's temporary folder (TMPDIR) pointed at `folder` (made if needed) while this lives,
// then as it was: for a library that keeps files of its own there (the ONNX runtime's session and
// log files), so that they go into the test's own folder and leave with it.
class TmpdirAt {
 public:
  explicit TmpdirAt(const std::filesystem::path& folder);
  ~TmpdirAt();
  TmpdirAt(const TmpdirAt&) = delete;
  TmpdirAt& operator=(const TmpdirAt&) = delete;

 private:
  std::optional<std::string> before_;
};

// Whole-file helpers for fixtures.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// `text` as one word of a shell command or script, whatever it holds: a test's folder lies under
// the TMPDIR it was given, which may hold spaces or quotes.
std::string shell_word(std::string_view text);

}  // namespace trovalen::testing
