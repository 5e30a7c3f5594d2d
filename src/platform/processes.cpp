#include "platform/processes.h"

#include "base/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string_view>

namespace trovalen::platform {

std::string normalize_process_path(const std::filesystem::path& path) {
  std::string text = path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  unicode.toLower(icu::Locale::getRoot());
  std::string lower;
  unicode.toUTF8String(lower);
  std::string_view view(lower);
  if (view.starts_with("\\\\?\\")) view.remove_prefix(4);
  while (view.ends_with('\\')) view.remove_suffix(1);
  return std::string(view);
}

bool is_java_process_name(std::string_view name) {
  return ascii_iequals(name, "java") || ascii_iequals(name, "javaw") || ascii_iequals(name, "java.exe") ||
         ascii_iequals(name, "javaw.exe");
}

namespace {

// The part of a program name that names the program: its file name, trimmed, without one
// trailing ".exe".
std::string_view program_stem(std::string_view name) {
  if (const auto slash = name.find_last_of("\\/"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  name = trim_white_space(name);
  if (ascii_iends_with(name, ".exe")) name.remove_suffix(4);
  return name;
}

}  // namespace

bool same_program_name(std::string_view a, std::string_view b) {
  const std::string_view left = program_stem(a);
  return !left.empty() && ascii_iequals(left, program_stem(b));
}

bool folder_in_use(const std::filesystem::path& folder, std::span<const ProcessInfo> processes) {
  const std::string wanted = normalize_process_path(folder);
  if (wanted.empty()) return false;
  return std::any_of(processes.begin(), processes.end(), [&wanted](const ProcessInfo& process) {
    if (!process.exe_path) return false;
    const std::string exe = normalize_process_path(*process.exe_path);
    return exe == wanted || (exe.size() > wanted.size() && exe.starts_with(wanted) && exe[wanted.size()] == '\\');
  });
}

bool folder_in_use(const std::filesystem::path& folder) {
  const auto processes = list_processes();
  if (!processes) return false;
  return folder_in_use(folder, *processes);
}

}  // namespace trovalen::platform
