#include "commands/named_file.h"

#include "base/text.h"
#include "commands/command_table.h"

#include <fmt/format.h>

namespace trovalen::commands {

void restrict_file_reading(CommandTable& table, std::string_view name) { table.restrict_to_main_window(name); }

std::string named_file_error_text(const files::FileError& error, const std::filesystem::path& path) {
  // The names as a message repeats an outside text: a short part, every character visible.
  std::string name = text_excerpt(path.filename().string(), kPathExcerptChars);
  if (name.empty()) name = text_excerpt(path.string(), kPathExcerptChars);
  switch (error.kind) {
    case files::FileErrorKind::not_found: return fmt::format("Fichier introuvable : « {} ».", name);
    case files::FileErrorKind::not_regular:
      return fmt::format("« {} » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier.", name);
    case files::FileErrorKind::link:
      return fmt::format("« {} » passe par un lien symbolique : choisis le fichier lui-même.", name);
    case files::FileErrorKind::access_denied: return fmt::format("Accès refusé au fichier « {} ».", name);
    case files::FileErrorKind::relative:
      return fmt::format(
          "Chemin incomplet : « {} ». Choisis le fichier dans la fenêtre de choix (un chemin complet commence par "
          "« / »).",
          text_excerpt(path.string(), kPathExcerptChars));
    case files::FileErrorKind::other: break;
  }
  return fmt::format("Fichier « {} » illisible ({}).", name, error.detail);
}

std::expected<std::uint64_t, std::string> check_named_file(const std::filesystem::path& path) {
  auto size = files::named_file_size(path);
  if (!size) return std::unexpected(named_file_error_text(size.error(), path));
  return *size;
}

}  // namespace trovalen::commands
