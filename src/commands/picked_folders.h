// The folders the shell's own folder dialog returned, per window, kept in memory for the run. A
// command that takes a folder from a page accepts only one the streamer picked there, so that a
// page cannot make the application use any folder it likes. The files its save dialog returned
// are kept the same way, in a record of their own, for the commands that write a file.
#pragma once

#include "base/locked.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <string>

namespace trovalen::commands {

class PickedFolders {
 public:
  // The most recent picks kept per window; older ones are forgotten.
  static constexpr std::size_t kMaxPerWindow = 64;

  // The folder the dialog of `window` returned.
  void record(const std::string& window, const std::filesystem::path& folder);
  // Whether `folder` is, as written (a trailing separator aside), one the dialog of `window`
  // returned.
  [[nodiscard]] bool contains(const std::string& window, const std::filesystem::path& folder) const;

 private:
  Locked<std::map<std::string, std::deque<std::string>>> picks_;
};

}  // namespace trovalen::commands
