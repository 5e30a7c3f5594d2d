// Small pieces of the command layer that commands of several features share: fixed texts,
// checks and formats that more than one feature relies on.
#pragma once

#include "platform/browser.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace boost::json {
class object;
}
namespace trovalen {
class UiEvents;
}

namespace trovalen::commands {

class CommandTable;

// The official pages that open_ldplayer and open_mumu open.
inline constexpr std::string_view kLdPlayerUrl = "https://www.ldplayer.net/";
inline constexpr std::string_view kMumuUrl = "https://www.mumuplayer.com/installation/";

// open_ldplayer and open_mumu: no arguments, reply null or the opener's error. They run on the
// pool for blocking work, never on the interface's thread.
void register_shared_commands(CommandTable& table, platform::BrowserLauncher launcher = platform::BrowserLauncher());

// The periods of the viewer and gift boards.
enum class BoardPeriod { Zeza, Jour, Semaine, Toujours };

// Exact, case-sensitive "zeza", "jour", "semaine" or "toujours"; anything else fails with
// « Période inconnue : « … ». », the text as received.
[[nodiscard]] std::expected<BoardPeriod, std::string> parse_board_period(std::string_view text);

// An argument naming one of a few kinds: the name as a string, or an object whose single key is
// the name (with null). Nothing when the key is missing or null; any other value fails the call
// (ArgumentError) saying that `expected` was expected, with its article ("un texte", "« gift » ou
// « combo »"). The caller matches the name against its kinds.
[[nodiscard]] std::optional<std::string_view> kind_name_arg(const boost::json::object& args, std::string_view key,
                                                            std::string_view expected);

// Shows a warning about the live in the interface (`zeza_warning` {"message": text}); a failed
// push is only logged.
void emit_zeza_warning(UiEvents& ui, std::string_view message);

// The system's PowerShell, from the Windows folder given (SystemRoot when it is an absolute
// path, else "C:\Windows"). Only Windows has it; other systems never run it.
std::string powershell_path(std::optional<std::string_view> system_root);

// 64 bits from the system's random generator; when it fails, 64 bits of a fresh random UUID.
std::uint64_t random_u64();
// Whether the system's random generator answers; its error as "générateur aléatoire
// indisponible : " and the cause.
[[nodiscard]] std::expected<void, std::string> check_random_source();

// The error of a per-game setting whose mod server folder cannot be found.
inline constexpr std::string_view kMissingServerFolderText = "Dossier du serveur introuvable : installe le mod.";

}  // namespace trovalen::commands
