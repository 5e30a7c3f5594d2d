#include "commands/named_file.h"

#include "base/exported_file.h"
#include "base/text.h"
#include "commands/command_table.h"
#include "commands/picked_folders.h"

#include <fmt/format.h>

namespace trovalen::commands {

void restrict_file_reading(CommandTable& table, std::string_view name) {
  table.restrict_to_main_window(name);
  table.mark_named_path(name, NamedPathUse::reads_file);
}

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
          "Chemin incomplet : « {} » ; choisis le fichier dans la fenêtre de choix (un chemin complet commence par "
          "« / »).",
          text_excerpt(path.string(), kPathExcerptChars));
    case files::FileErrorKind::other: break;
  }
  return fmt::format("Fichier « {} » illisible ({}).", name, error.detail);
}

std::expected<files::NamedFile, std::string> open_named_file(const std::filesystem::path& path) {
  auto file = files::NamedFile::open(path);
  if (!file) return std::unexpected(named_file_error_text(file.error(), path));
  return std::move(*file);
}

void restrict_file_writing(CommandTable& table, std::string_view name) {
  table.restrict_to_main_window(name);
  table.mark_named_path(name, NamedPathUse::writes_file);
}

namespace {

constexpr std::string_view kSaveWindow = "la fenêtre « Enregistrer sous »";

std::string file_name_of(const std::filesystem::path& path) {
  std::string name = text_excerpt(path.filename().string(), kPathExcerptChars);
  return name.empty() ? text_excerpt(path.string(), kPathExcerptChars) : name;
}

}  // namespace

std::expected<ChosenFile, std::string> chosen_file(const CommandContext& ctx, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(
        fmt::format("Nom de fichier invalide (caractère nul) : choisis le fichier dans {}.", kSaveWindow));
  }
  std::filesystem::path file{std::string(path)};
  if (file.is_relative()) {
    return std::unexpected(
        fmt::format("Chemin incomplet : « {} » ; choisis le fichier dans {} (un chemin complet commence par « / »).",
                    text_excerpt(path, kPathExcerptChars), kSaveWindow));
  }
  if (!ctx.saved_files || !ctx.saved_files->contains(ctx.window, file)) {
    return std::unexpected(fmt::format("Fichier non choisi dans {} : « {} » ; choisis le fichier dans cette fenêtre.",
                                       kSaveWindow, text_excerpt(path, kPathExcerptChars)));
  }
  return ChosenFile(std::move(file));
}

std::expected<void, std::string> write_chosen_file(const ChosenFile& file, std::string_view bytes) {
  auto written = files::write_exported_file(file.path(), bytes);
  if (written) return {};
  const std::string name = file_name_of(file.path());
  switch (written.error().kind) {
    case files::FileErrorKind::link:
      return std::unexpected(
          fmt::format("« {} » est un lien symbolique : choisis le fichier lui-même dans {}.", name, kSaveWindow));
    case files::FileErrorKind::not_regular:
      return std::unexpected(
          fmt::format("« {} » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier dans {}.", name,
                      kSaveWindow));
    default: break;
  }
  return std::unexpected(fmt::format("Impossible d'enregistrer « {} » : {}.", name, written.error().detail));
}

}  // namespace trovalen::commands
