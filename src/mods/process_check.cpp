#include "mods/process_check.h"

#include "base/text.h"
#include "mods/detection.h"

#include <algorithm>
#include <mutex>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;

class SystemProcessSource final : public ProcessSource {
 public:
  std::optional<std::vector<platform::ProcessInfo>> list_processes() override {
    std::lock_guard lock(mutex_);
    auto listed = platform::list_processes();
    if (!listed || listed->empty()) return std::nullopt;
    return std::move(*listed);
  }

 private:
  std::mutex mutex_;
};

// Whether `arg` names `folder` (both in normal form) followed by its end, a space, a quote or a
// separator.
bool argument_names_folder(const std::string& arg, const std::string& folder) {
  // The argument in the folder's form (separators, case) without the trimming of its ends.
  std::string lowered = platform::normalize_process_path(fs::path(arg + "x"));
  lowered.pop_back();
  for (std::size_t at = lowered.find(folder); at != std::string::npos; at = lowered.find(folder, at + 1)) {
    const std::size_t end = at + folder.size();
    if (end == lowered.size()) return true;
    const char next = lowered[end];
    if (next == ' ' || next == '"' || next == '\'' || next == '\\') return true;
  }
  return false;
}

// The file name of a path written with either separator (Windows paths are read on every system).
std::string file_name_of(const fs::path& path) {
  const std::string text = path.string();
  const auto slash = text.find_last_of("\\/");
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

bool has_exe_extension(const fs::path& file) {
  const std::string name = file_name_of(file);
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && name.size() - dot == 4 && ascii_iequals(name.substr(dot + 1), "exe");
}

}  // namespace

std::shared_ptr<ProcessSource> make_system_process_source() { return std::make_shared<SystemProcessSource>(); }

bool path_is_within(const fs::path& path, const fs::path& folder) {
  const std::string wanted = platform::normalize_process_path(folder);
  if (wanted.empty()) return false;
  const std::string candidate = platform::normalize_process_path(path);
  return candidate == wanted ||
         (candidate.size() > wanted.size() && candidate.starts_with(wanted) && candidate[wanted.size()] == '\\');
}

RunCheck any_process_named(const ProcessSnapshot& snapshot, std::span<const std::string> names) {
  if (!snapshot || names.empty()) return RunCheck::unknown;
  std::vector<std::string> wanted;
  for (const std::string& name : names) {
    std::string_view view = trim_white_space(name);
    if (const auto slash = view.find_last_of("\\/"); slash != std::string_view::npos) view.remove_prefix(slash + 1);
    if (!view.empty()) wanted.push_back(platform::normalize_process_path(fs::path(std::string(view))));
  }
  if (wanted.empty()) return RunCheck::unknown;
  for (const platform::ProcessInfo& process : *snapshot) {
    const std::string name = platform::normalize_process_path(fs::path(process.name));
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) return RunCheck::running;
  }
  return RunCheck::not_running;
}

RunCheck java_server_running(const ProcessSnapshot& snapshot, const fs::path& folder) {
  const std::string wanted = platform::normalize_process_path(folder);
  if (!snapshot || wanted.empty()) return RunCheck::unknown;
  bool hidden = false;
  for (const platform::ProcessInfo& process : *snapshot) {
    if (!platform::is_java_process_name(process.name)) continue;
    if (process.cwd && path_is_within(*process.cwd, folder)) return RunCheck::running;
    for (const std::string& arg : process.args) {
      if (argument_names_folder(arg, wanted)) return RunCheck::running;
    }
    if (!process.cwd && process.args.empty()) hidden = true;
  }
  return hidden ? RunCheck::unknown : RunCheck::not_running;
}

RunCheck process_running_at_path(const ProcessSnapshot& snapshot, const fs::path& path) {
  const std::string file_name = file_name_of(path);
  if (!snapshot || file_name.empty()) return RunCheck::unknown;
  const std::string file = platform::normalize_process_path(file_name);
  const std::string wanted = platform::normalize_process_path(path);
  bool uncertain = false;
  for (const platform::ProcessInfo& process : *snapshot) {
    const std::string name = platform::normalize_process_path(
        process.exe_path ? fs::path(file_name_of(*process.exe_path)) : fs::path(process.name));
    if (name != file) continue;
    if (!process.exe_path) {
      uncertain = true;
    } else if (platform::normalize_process_path(*process.exe_path) == wanted) {
      return RunCheck::running;
    }
  }
  return uncertain ? RunCheck::unknown : RunCheck::not_running;
}

RunCheck game_is_running(const catalog::GameCatalog& game, const std::optional<fs::path>& folder,
                         const ProcessSnapshot& snapshot) {
  if (game.transport == catalog::GameTransport::rcon) {
    return folder ? java_server_running(snapshot, *folder) : RunCheck::unknown;
  }
  if (game.steam_app_id || !game.game_process_names.empty()) {
    return any_process_named(snapshot, game.game_process_names);
  }
  if (folder && game.launch_relative_path) {
    const auto joined = join_game_relative_path(*folder, *game.launch_relative_path);
    if (!joined || file_name_of(*joined).empty() || file_name_of(*joined) == ".." || !has_exe_extension(*joined)) {
      return RunCheck::unknown;
    }
    return process_running_at_path(snapshot, *joined);
  }
  return RunCheck::unknown;
}

RunCheck companion_at_path_running(const catalog::GameCatalog& game, const std::optional<fs::path>& folder,
                                   const ProcessSnapshot& snapshot) {
  if (!game.companion_exe || !folder) return RunCheck::unknown;
  const auto joined = join_game_relative_path(*folder, *game.companion_exe);
  if (!joined) return RunCheck::unknown;
  return process_running_at_path(snapshot, *joined);
}

}  // namespace trovalen::mods
