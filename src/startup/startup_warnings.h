// The start's warnings on their way to the streamer. Those no seen window took yet are kept in
// "startup-warnings.json" of the data folder, so that a start whose window is never shown (a start
// in the tray the session ends) leaves them to the next one; a page given them holds them until it
// says each one was closed, so that a page loaded again shows those still open. The file is a
// store: its backup holds what it holds (a damaged file gives its warnings back from there), it
// keeps a bounded number of them, and warnings given are never given again by a later start, even
// when the file cannot be removed or changed.
#pragma once

#include "startup/startup_context.h"

#include <cstddef>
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

// The most warnings kept across a stop. Beyond it the oldest go, and the first one kept says so:
// the newest say what the last starts found, the oldest are the likeliest to be stale, and a
// file that grew without bound (hand-made, or of a start that warned in a loop) would fill the
// window with toasts.
inline constexpr std::size_t kKeptStartupWarningsMax = 100;

// The warning that takes the place of the oldest ones when more than the most kept waited.
inline constexpr std::string_view kOlderStartupWarningsDropped =
    "Trop de messages du démarrage attendaient d'être lus : les plus anciens ont été oubliés, seuls les plus récents "
    "sont gardés.";

// Beside the file, when it could be neither removed nor emptied once its warnings were given: the
// digest of the file's bytes, so that the next start gives none of them again.
inline constexpr std::string_view kStartupWarningsShownSuffix = ".shown";

// The same mark in a folder of the user's outside the data folder, when the data folder takes no
// new file either (a read-only folder holding an immutable file).
inline constexpr std::string_view kStartupWarningsShownElsewhereName = "com.trovalen.zeza-startup-warnings.shown";

class StartupWarningsKeeper {
 public:
  // `file` empty: nothing is kept across a stop (a hand-built start-up). `elsewhere`: a folder of
  // the user's outside the data folder (the configuration folder) for the mark when the file's own
  // folder takes none; empty: none.
  StartupWarningsKeeper(std::filesystem::path file, std::shared_ptr<StartupWarnings> collected,
                        std::filesystem::path elsewhere = {});

  // Puts the warnings an earlier start left unseen in front of those collected so far, each once
  // and at most the most kept (none when the mark beside the file says they were given); the
  // notice of a file found damaged, for the caller to add.
  [[nodiscard]] std::optional<std::string> take_back_unseen();
  // Writes the warnings no page has taken yet to the file and its backup, at most the most kept;
  // with none, the file goes, or, when it cannot be removed, is emptied in place, or else is
  // marked as given (kStartupWarningsShownSuffix, beside it, else in `elsewhere`). The failure in
  // French.
  [[nodiscard]] std::expected<void, std::string> keep_unseen();
  // For the page of a window that is seen: the warnings collected since the last call join those
  // already given and not closed; all of them, in the order they came, each once.
  [[nodiscard]] std::vector<std::string> hand_out();
  // The page closed `text` (the streamer did, or its time ran out): it is not given again.
  void closed(std::string_view text);

 private:
  // keep_unseen with nothing waiting; the file lock held.
  std::expected<void, std::string> forget_given();

  // The marks that the warnings of the file there were given: beside it, and elsewhere (empty: none).
  [[nodiscard]] std::vector<std::filesystem::path> marks() const;

  std::filesystem::path file_;
  std::shared_ptr<StartupWarnings> collected_;
  std::filesystem::path elsewhere_;
  Locked<std::vector<std::string>> given_;
  std::mutex file_mutex_;  // one write of the file at a time, each with the list of its moment
  // The file on disk is one this process read cleanly or wrote: it may go once nothing waits.
  bool file_ours_ = false;
};

}  // namespace trovalen
