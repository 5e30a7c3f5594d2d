#include "platform/folders.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;

// A variable's value when it is set and not empty.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// An XDG variable's value: relative paths are invalid there and ignored.
std::optional<fs::path> xdg_env(const char* name) {
  auto value = env(name);
  if (!value || !fs::path(*value).is_absolute()) return std::nullopt;
  return fs::path(*value);
}

std::optional<fs::path> home_dir() {
  auto home = env("HOME");
  if (!home || !fs::path(*home).is_absolute()) return std::nullopt;
  return fs::path(*home);
}

std::optional<fs::path> xdg_data_home() {
  if (auto dir = xdg_env("XDG_DATA_HOME")) return dir;
  if (auto home = home_dir()) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> xdg_config_home() {
  if (auto dir = xdg_env("XDG_CONFIG_HOME")) return dir;
  if (auto home = home_dir()) return *home / ".config";
  return std::nullopt;
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a double-quoted, backslash-escaped path
// that is either absolute or starts with "$HOME".
std::optional<fs::path> xdg_documents_from_user_dirs(const fs::path& home) {
  auto config = xdg_config_home();
  if (!config) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs");
  if (!in) return std::nullopt;
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
  std::optional<fs::path> found;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view rest(line);
    auto skip_blanks = [&rest] {
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    };
    skip_blanks();
    if (!rest.starts_with(kKey)) continue;
    rest.remove_prefix(kKey.size());
    skip_blanks();
    if (!rest.starts_with('=')) continue;
    rest.remove_prefix(1);
    skip_blanks();
    if (!rest.starts_with('"')) continue;
    rest.remove_prefix(1);
    std::string value;
    bool closed = false;
    while (!rest.empty()) {
      char c = rest.front();
      rest.remove_prefix(1);
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\' && !rest.empty()) {
        c = rest.front();
        rest.remove_prefix(1);
      }
      value.push_back(c);
    }
    if (!closed) continue;
    constexpr std::string_view kHome = "$HOME";
    if (value == kHome) {
      found = home;
    } else if (value.starts_with("$HOME/")) {
      const std::string relative = value.substr(kHome.size() + 1);
      found = relative.empty() ? home : home / relative;
    } else if (value.starts_with('/')) {
      found = fs::path(value);
    }
    // The last valid line wins, as in a shell that sources the file.
  }
  return found;
}

}  // namespace

std::optional<fs::path> roaming_data_dir() {
  if (auto dir = env("APPDATA")) return fs::path(*dir);
  return xdg_data_home();
}

std::optional<fs::path> local_data_dir() {
  if (auto dir = env("LOCALAPPDATA")) return fs::path(*dir);
  return xdg_data_home();
}

std::optional<fs::path> documents_dir() {
  if (auto profile = env("USERPROFILE")) return fs::path(*profile) / "Documents";
  auto home = home_dir();
  if (!home) return std::nullopt;
  if (auto dir = xdg_documents_from_user_dirs(*home)) return dir;
  return *home / "Documents";
}

std::optional<fs::path> config_dir() {
  if (auto dir = env("APPDATA")) return fs::path(*dir);
  return xdg_config_home();
}

std::optional<fs::path> app_data_dir() {
  auto base = roaming_data_dir();
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

std::optional<fs::path> app_local_data_dir() {
  auto base = local_data_dir();
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

std::optional<fs::path> executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe;
}

}  // namespace trovalen::platform
