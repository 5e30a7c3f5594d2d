#include "base/files.h"
#include "platform/autostart.h"
#include "platform/folders.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace trovalen::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGroup = "[Desktop Entry]";

std::optional<fs::path> config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0' && fs::path(xdg).is_absolute()) return fs::path(xdg);
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0' && fs::path(home).is_absolute()) return fs::path(home) / ".config";
  return std::nullopt;
}

std::expected<fs::path, PlatformError> running_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(PlatformError{PlatformErrorKind::system, ec.message()});
  if (exe.empty()) return std::unexpected(PlatformError{PlatformErrorKind::program_path_unknown, {}});
  return exe;
}

PlatformError system_error(std::string text) { return PlatformError{PlatformErrorKind::system, std::move(text)}; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

struct EntryValues {
  std::optional<std::string> exec;
  bool hidden = false;
};

// The keys of the main group that decide whether the entry starts the program.
std::optional<EntryValues> read_entry(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  EntryValues values;
  bool in_group = false;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view view(line);
    if (!view.empty() && view.back() == '\r') view.remove_suffix(1);
    if (view.starts_with('[')) {
      in_group = view == kGroup;
      continue;
    }
    if (!in_group || view.starts_with('#')) continue;
    auto eq = view.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim_blanks(view.substr(0, eq));
    std::string_view value = view.substr(eq + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (key == "Exec") values.exec = std::string(value);
    if (key == "Hidden") values.hidden = value == "true";
  }
  return values;
}

}  // namespace

AutostartPlace AutostartPlace::for_current_user() {
  AutostartPlace place;
  if (auto config = config_home()) {
    place.entry_file = *config / "autostart" / (std::string(kAppIdentifier) + ".desktop");
  }
  place.executable = running_executable;
  return place;
}

std::optional<std::string> autostart_command_line(const fs::path& executable) {
  // Inside a quoted argument the entry format reserves '"', '`', '$' and '\' (each escaped by a
  // backslash) and '%' (field codes, doubled); the value itself escapes its backslashes again.
  std::string argument;
  for (char c : executable.string()) {
    switch (c) {
      case '\n':
      case '\r':
      case '\0': return std::nullopt;
      case '"':
      case '`':
      case '$':
      case '\\':
        argument += "\\\\";
        argument += c == '\\' ? "\\\\" : std::string(1, c);
        break;
      case '%': argument += "%%"; break;
      case '\t': argument += "\\t"; break;
      default: argument += c;
    }
  }
  return "\"" + argument + "\" --minimized";
}

bool autostart_enabled(const AutostartPlace& place) {
  if (!place.entry_file || !place.executable) return false;
  auto exe = place.executable();
  if (!exe) return false;
  auto wanted = autostart_command_line(*exe);
  if (!wanted) return false;
  auto entry = read_entry(*place.entry_file);
  return entry && !entry->hidden && entry->exec == *wanted;
}

std::expected<void, PlatformError> set_autostart_entry(const AutostartPlace& place, bool on) {
  if (!place.entry_file) return std::unexpected(PlatformError{PlatformErrorKind::no_config_folder, {}});
  const fs::path& file = *place.entry_file;
  std::error_code ec;
  if (!on) {
    fs::remove(file, ec);
    if (ec) return std::unexpected(system_error(files::cause_text(ec)));
    return {};
  }
  if (!place.executable) return std::unexpected(PlatformError{PlatformErrorKind::program_path_unknown, {}});
  auto exe = place.executable();
  if (!exe) return std::unexpected(exe.error());
  auto command = autostart_command_line(*exe);
  if (!command) return std::unexpected(PlatformError{PlatformErrorKind::program_path_invalid, {}});

  std::ostringstream text;
  text << kGroup << "\nType=Application\nName=Trovalen ZEZA\nExec=" << *command << "\nTerminal=false\n";

  files::make_folders(file.parent_path(), ec);
  if (ec) return std::unexpected(system_error(files::cause_text(ec)));
  fs::path tmp = file;
  tmp += ".tmp";
  // Written beside and renamed: the session never reads half an entry.
  if (auto replaced = files::replace_file(file, tmp, text.str()); !replaced) {
    return std::unexpected(system_error(replaced.error().detail));
  }
  return {};
}

}  // namespace trovalen::platform
