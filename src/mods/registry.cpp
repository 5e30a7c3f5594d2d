#include "mods/registry.h"

#include "base/text.h"
#include "platform/registry.h"

#include <algorithm>

namespace trovalen::mods {
namespace {

class SystemRegistry final : public RegistryReader {
 public:
  std::optional<std::string> read_string(Hive hive, std::string_view path, std::string_view value) const override {
    return platform::read_registry_string(
        hive == Hive::local_machine ? platform::RegistryHive::local_machine : platform::RegistryHive::current_user,
        path, value);
  }
};

std::string_view trim_quotes(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return trim_white_space(text);
}

}  // namespace

std::shared_ptr<RegistryReader> make_system_registry_reader() { return std::make_shared<SystemRegistry>(); }

bool is_valid_key_name(std::string_view name) {
  if (name.size() >= 256 || trim_white_space(name).empty()) return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  const std::string text = utf8_lossy(name);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) return false;
    // U+0080 to U+009F are written C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
  }
  return true;
}

std::optional<std::string> clean_registry_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view cleaned = trim_quotes(*text);
  if (cleaned.empty()) return std::nullopt;
  return std::string(cleaned);
}

std::vector<std::string> uninstall_key_names(const std::optional<std::string>& installer_app_id,
                                             const std::optional<std::string>& uninstall_registry_key) {
  std::vector<std::string> names;
  if (installer_app_id) {
    const std::string_view id = trim_white_space(*installer_app_id);
    if (!id.empty()) {
      names.push_back(std::string(id) + "_is1");
      names.emplace_back(id);
    }
  }
  if (uninstall_registry_key) {
    const std::string_view key = trim_white_space(*uninstall_registry_key);
    if (!key.empty()) names.emplace_back(key);
  }
  std::vector<std::string> unique;
  for (std::string& name : names) {
    const bool seen =
        std::any_of(unique.begin(), unique.end(), [&](const std::string& other) { return ascii_iequals(other, name); });
    if (!seen) unique.push_back(std::move(name));
  }
  return unique;
}

std::optional<std::filesystem::path> folder_from_uninstall_string(std::string_view command) {
  command = trim_white_space(command);
  std::string_view program;
  if (command.starts_with('"')) {
    command.remove_prefix(1);
    program = command.substr(0, command.find('"'));
  } else {
    std::size_t end = std::string_view::npos;
    for (std::size_t i = 0; i + 4 <= command.size(); ++i) {
      if (ascii_iequals(command.substr(i, 4), ".exe")) {
        end = i + 4;
        break;
      }
    }
    program = command.substr(0, end);
  }
  program = trim_white_space(program);
  // Windows paths: the parent is what comes before the last separator of either kind.
  const auto slash = program.find_last_of("\\/");
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  return std::filesystem::path(std::string(program.substr(0, slash)));
}

}  // namespace trovalen::mods
