// What the mods read of the system registry (where Windows installers record the game folder and
// the uninstaller), behind an interface so that tests give their own; and the rules for the names
// and texts found there.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::mods {

enum class Hive { current_user = 0, local_machine = 1 };

class RegistryReader {
 public:
  virtual ~RegistryReader() = default;
  // A text value; nothing when absent, of another type or on any failure.
  [[nodiscard]] virtual std::optional<std::string> read_string(Hive hive, std::string_view path,
                                                               std::string_view value) const = 0;
};

// The system's registry (on Linux: none, every read answers nothing).
[[nodiscard]] std::shared_ptr<RegistryReader> make_system_registry_reader();

// Whether an Uninstall key name may be read: under 256 bytes, not blank, no "/" nor "\", no
// control character.
[[nodiscard]] bool is_valid_key_name(std::string_view name);

// Trimmed, quotes at both ends removed, trimmed again; nothing when empty.
[[nodiscard]] std::optional<std::string> clean_registry_text(const std::optional<std::string>& text);

// The Uninstall key names to try: "<installer id>_is1", "<installer id>", then the key the
// catalogue names; later duplicates (ignoring case) dropped.
[[nodiscard]] std::vector<std::string> uninstall_key_names(const std::optional<std::string>& installer_app_id,
                                                           const std::optional<std::string>& uninstall_registry_key);

// The folder of the program an uninstall command runs: the quoted path, else the text up to the
// first ".exe"; its parent folder, nothing without one.
[[nodiscard]] std::optional<std::filesystem::path> folder_from_uninstall_string(std::string_view command);

// The Uninstall roots, in the order they are tried: the machine's (64-bit view, then 32-bit),
// then the user's.
struct UninstallRoot {
  Hive hive;
  std::string_view path;
};
inline constexpr UninstallRoot kUninstallRoots[] = {
    {Hive::local_machine, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)"},
    {Hive::local_machine, R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall)"},
    {Hive::current_user, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)"},
};

}  // namespace trovalen::mods
