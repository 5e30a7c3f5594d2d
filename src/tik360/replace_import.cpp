#include "tik360/replace_import.h"

#include "base/logging.h"
#include "points/store.h"
#include "stats/viewer_profiles.h"
#include "tik360/import_apply.h"

#include <fmt/format.h>

namespace trovalen::tik360 {
namespace {

constexpr auto import_log = logging::logger<"trovalen_app::tik360::import">;

bool has_rows(const std::optional<BoardReading>& board) { return board && !board->rows.empty(); }

std::vector<stats::ProfileImport> profile_imports(const std::vector<ProfileRow>& rows) {
  std::vector<stats::ProfileImport> out;
  out.reserve(rows.size());
  for (const ProfileRow& row : rows) {
    out.push_back(stats::ProfileImport{.key = row.id,
                                       .first_seen_ms = row.first_activity_ms,
                                       .last_seen_ms = row.last_activity_ms,
                                       .lives = row.lives});
  }
  return out;
}

}  // namespace

std::expected<ImportPreview, std::string> replace_with_import(const ExportReading& reading,
                                                              const std::string& fingerprint,
                                                              const std::string& source_name,
                                                              const ImportTargets& targets) {
  const std::lock_guard hold(*targets.import_lock);
  if (!has_rows(reading.points) && !has_rows(reading.taps)) {
    return std::unexpected(std::string("Aucun viewer à importer dans ce fichier."));
  }
  ImportPreview preview = build_import_preview(reading, fingerprint, source_name, *targets.points, *targets.taps);
  if (preview.blocked) {
    import_log().warn("import TIK360 refusé : {}", *preview.blocked);
    return std::unexpected(*preview.blocked);
  }

  // Every store on disk first, so that the backup holds the latest points.
  std::optional<std::string> failed;
  const auto note = [&](const char* label, const std::expected<void, std::string>& saved) {
    if (!saved && !failed) {
      failed =
          fmt::format("Enregistrement {} impossible avant l'import, rien n'a été remplacé : {}", label, saved.error());
    }
  };
  note("des points", points::points_store_save(*targets.points, true));
  note("des tapotages", points::points_store_save(*targets.taps, true));
  if (targets.profiles) note("des profils", targets.profiles->save_viewer_profiles(true));
  if (failed) return std::unexpected(*failed);

  // No replacement without its backup.
  auto backup = targets.backup ? targets.backup()
                               : std::expected<std::string, std::string>(std::unexpect, "aucune sauvegarde possible");
  if (!backup) {
    return std::unexpected(
        fmt::format("La sauvegarde automatique a échoué, rien n'a été remplacé : {}", backup.error()));
  }

  // Both boards and the profiles are applied even when a save fails: the boards stay replaced in
  // memory and their savers write them later, so the first failure is reported at the end.
  std::optional<std::string> save_failed;
  const auto apply = [&](const char* label, const std::optional<BoardReading>& board,
                         const points::PointsStore& store) {
    if (!has_rows(board)) return;
    auto saved = apply_tik360_import(store, *board, fingerprint, source_name);
    if (!saved) {
      if (!save_failed) {
        save_failed =
            fmt::format("Remplacement des {} fait, mais son enregistrement a échoué (nouvel essai automatique) : {}",
                        label, saved.error());
      }
      return;
    }
    import_log().info("import TIK360 : {} remplacés par {} viewers ({} au total)", label, board->rows.size(),
                      board->total);
    if (board->rows.size() > store.all_time_cap) {
      import_log().warn("import TIK360 : {} : {} viewers au-delà de la limite de {} non gardés", label,
                        board->rows.size() - store.all_time_cap, store.all_time_cap);
    }
  };
  apply("points", reading.points, *targets.points);
  apply("tapotages", reading.taps, *targets.taps);
  // What the boards hold now: the all-time cap may have left the lowest ranked out.
  if (preview.points && has_rows(reading.points)) note_kept(*preview.points, *targets.points);
  if (preview.taps && has_rows(reading.taps)) note_kept(*preview.taps, *targets.taps);

  if (targets.profiles) {
    targets.profiles->record_viewer_profile(profile_imports(reading.profiles));
    if (auto saved = targets.profiles->save_viewer_profiles(true); !saved) {
      import_log().warn("profils TIK360 : écriture différée ({})", saved.error());
    }
  }
  if (save_failed) return std::unexpected(*save_failed);
  preview.backup = std::move(*backup);
  return preview;
}

}  // namespace trovalen::tik360
