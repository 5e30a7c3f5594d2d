// Whether a game, its server or its companion runs, from one snapshot of the running processes:
// three answers (no, yes, unknown), unknown whenever the snapshot is missing or the game gives
// nothing to match.
#pragma once

#include "catalog/records.h"
#include "platform/processes.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trovalen::mods {

enum class RunCheck { not_running, running, unknown };

// The running processes at one moment, shared read-only.
using ProcessSnapshot = std::shared_ptr<const std::vector<platform::ProcessInfo>>;

// Lists the running processes (blocking); nothing when the list cannot be had or is empty.
class ProcessSource {
 public:
  virtual ~ProcessSource() = default;
  [[nodiscard]] virtual std::optional<std::vector<platform::ProcessInfo>> list_processes() = 0;
};

// The system's list (/proc on Linux), one listing at a time.
[[nodiscard]] std::shared_ptr<ProcessSource> make_system_process_source();

// `path` is `folder` or lies below it, compared in their normal forms; no path is within an
// empty folder.
[[nodiscard]] bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// A process whose name is one of `names` (trimmed, their file name only, case ignored).
[[nodiscard]] RunCheck any_process_named(const ProcessSnapshot& snapshot, std::span<const std::string> names);

// A Java process running from `folder` (its working folder inside it, or an argument naming it).
[[nodiscard]] RunCheck java_server_running(const ProcessSnapshot& snapshot, const std::filesystem::path& folder);

// A process running the executable at `path` (unknown when one with that file name hides its
// path).
[[nodiscard]] RunCheck process_running_at_path(const ProcessSnapshot& snapshot, const std::filesystem::path& path);

// The game-running check: a server by its folder, a Steam game or one with process names by
// name, else its launch program by path; unknown otherwise.
[[nodiscard]] RunCheck game_is_running(const catalog::GameCatalog& game,
                                       const std::optional<std::filesystem::path>& folder,
                                       const ProcessSnapshot& snapshot);

// The companion's program by path (unknown without a companion or a folder).
[[nodiscard]] RunCheck companion_at_path_running(const catalog::GameCatalog& game,
                                                 const std::optional<std::filesystem::path>& folder,
                                                 const ProcessSnapshot& snapshot);

}  // namespace trovalen::mods
