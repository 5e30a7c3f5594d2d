// The start's warnings on their way to the streamer. Those no seen window took yet are kept in
// "startup-warnings.json" of the data folder, so that a start whose window is never shown (a start
// in the tray the session ends) leaves them to the next one; a page given them holds them until it
// says each one was closed, so that a page loaded again shows those still open.
#pragma once

#include "startup/startup_context.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen {

// The file, in the data folder, of the warnings not yet shown.
inline constexpr std::string_view kStartupWarningsFileName = "startup-warnings.json";

class StartupWarningsKeeper {
 public:
  // `file` empty: nothing is kept across a stop (a hand-built start-up).
  StartupWarningsKeeper(std::filesystem::path file, std::shared_ptr<StartupWarnings> collected);

  // Puts the warnings an earlier start left unseen in front of those collected so far; the notice
  // of a file found damaged, for the caller to add.
  [[nodiscard]] std::optional<std::string> take_back_unseen();
  // Writes the warnings no page has taken yet to the file; with none, the file goes. The failure
  // in French.
  [[nodiscard]] std::expected<void, std::string> keep_unseen();
  // For the page of a window that is seen: the warnings collected since the last call join those
  // already given and not closed; all of them, in the order they came, each once.
  [[nodiscard]] std::vector<std::string> hand_out();
  // The page closed `text` (the streamer did, or its time ran out): it is not given again.
  void closed(std::string_view text);

 private:
  std::filesystem::path file_;
  std::shared_ptr<StartupWarnings> collected_;
  Locked<std::vector<std::string>> given_;
  std::mutex file_mutex_;  // one write of the file at a time, each with the list of its moment
  // The file on disk is one this process read cleanly or wrote: it may go once nothing waits.
  bool file_ours_ = false;
};

}  // namespace trovalen
