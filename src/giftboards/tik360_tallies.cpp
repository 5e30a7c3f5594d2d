#include "giftboards/tik360_tallies.h"

#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/saturating.h"
#include "base/text.h"
#include "giftboards/boards.h"
#include "giftboards/giftboards_setup.h"

#include <fmt/format.h>

#include <mutex>
#include <set>
#include <system_error>

namespace trovalen::giftboards {
namespace {

namespace fs = std::filesystem;
constexpr auto tik360_tallies_log = logging::logger<"trovalen_app::giftboards::tik360">;

// A day file's name: 15 characters, a day key's shape then ".json" (the date itself unchecked).
bool is_day_file_name(const std::string& name) {
  if (name.size() != 15 || !name.ends_with(".json") || utf8_lossy(name) != name) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    const char c = name[i];
    if (i == 4 || i == 7 ? c != '-' : (c < '0' || c > '9')) return false;
  }
  return true;
}

bool has_gift(const Tally& tally) {
  for (const auto& [gift, viewers] : tally.gifts) {
    if (!viewers.empty()) return true;
  }
  return false;
}

}  // namespace

std::expected<void, std::string> record_imported_gift_rows(GiftBoardsState& state,
                                                           const std::vector<Tik360GiftRow>& rows) {
  Tally tally;
  std::map<std::string, Tik360HistoryViewer> viewers;
  for (const Tik360GiftRow& row : rows) {
    GiftTotals& totals = tally.gifts[row.gift_id][row.user_id];
    totals.count = add_saturating(totals.count, row.count);
    totals.coins = add_saturating(totals.coins, row.coins);
    if (!viewers.contains(row.user_id)) {
      viewers.emplace(
          row.user_id,
          Tik360HistoryViewer{trim_white_space(row.nickname).empty() ? row.unique_id : row.nickname, row.avatar});
    }
  }
  std::expected<void, std::string> written;
  {
    const std::lock_guard pass(state.pass_lock);
    const fs::path path = state.tallies.with([&](TallyState& tallies) {
      for (const auto& [key, viewer] : viewers) note_viewer_if_unknown(tallies, key, viewer.nick, viewer.avatar);
      tallies.imported = tally;
      tallies.all_time_sums.clear();
      return tallies.base / "imported.json";
    });
    if (auto saved = jsonfile::save_json_file(path, tally_to_json(tally)); !saved) {
      tik360_tallies_log().warn("classement des cadeaux : import non enregistré : {}", saved.error().message());
      written = std::unexpected(
          fmt::format("Classement des cadeaux importé mais non enregistré : {}", files::cause_text(saved.error())));
    }
  }
  flush_tallies(state);
  tik360_tallies_log().info("classement des cadeaux : {} lignes importées depuis TIK360", rows.size());
  bump_gift_boards_revision(state);
  return written;
}

std::expected<Tik360HistoryReport, std::string> store_tik360_history(GiftBoardsState& state, Tik360History history) {
  Tik360HistoryReport report;
  report.checked = history.checked;
  report.mismatches = history.mismatches;
  {
    const std::lock_guard pass(state.pass_lock);
    std::set<std::string> own_days;
    fs::path base;
    state.tallies.with([&](const TallyState& tallies) {
      base = tallies.base;
      for (const auto& [key, tally] : tallies.days) {
        if (has_gift(tally)) own_days.insert(key);
      }
    });
    std::set<std::uint64_t> gifts;
    std::set<std::string> senders;
    std::map<std::string, Tally> kept;
    for (auto& [key, tally] : history.days) {
      if (own_days.contains(key)) {
        ++report.own_days;
      } else {
        ++report.days;
        if (report.first_day.empty()) report.first_day = key;
        report.last_day = key;
        for (const auto& [gift, viewers] : tally.gifts) {
          gifts.insert(gift);
          for (const auto& [viewer, totals] : viewers) {
            senders.emplace(viewer.view());
            report.sent = add_saturating(report.sent, totals.count);
            report.coins = add_saturating(report.coins, totals.coins);
          }
        }
      }
      if (is_day_key(key) && has_gift(tally)) kept.emplace(key, std::move(tally));
    }
    report.gifts = gifts.size();
    report.viewers = senders.size();

    // The new folder is made whole beside the old one, then swapped in: a failure on the way
    // leaves the previous history in place, never a mix of the two.
    const fs::path folder = base / "tik360-days";
    const fs::path staged = base / "tik360-days.new";
    const fs::path old = base / "tik360-days.old";
    std::error_code ignored;
    fs::remove_all(staged, ignored);
    fs::remove_all(old, ignored);
    const auto failed = [&](const std::string& cause) -> std::expected<Tik360HistoryReport, std::string> {
      std::error_code ignore;
      fs::remove_all(staged, ignore);
      return std::unexpected(fmt::format("Historique TIK360 non enregistré : {}", cause));
    };
    std::error_code made;
    files::make_folders(staged, made);
    if (made) return failed(fmt::format("dossier non créé : {}", files::cause_text(made)));
    for (const auto& [key, tally] : kept) {
      if (auto saved = jsonfile::save_json_file(staged / (key + ".json"), tally_to_json(tally)); !saved) {
        return failed(fmt::format("jour {} non enregistré : {}", key, files::cause_text(saved.error())));
      }
    }
    // The files of the old folder that are not day files stay: they move into the new one.
    std::error_code listed;
    for (fs::directory_iterator it(folder, listed), end; !listed && it != end; it.increment(listed)) {
      if (is_day_file_name(it->path().filename().string())) continue;
      std::error_code moved;
      fs::rename(it->path(), staged / it->path().filename(), moved);
    }
    std::error_code swapped;
    const bool had_folder = fs::exists(folder, ignored);
    if (had_folder) fs::rename(folder, old, swapped);
    if (swapped) return failed(fmt::format("dossier non remplacé : {}", files::cause_text(swapped)));
    fs::rename(staged, folder, swapped);
    if (swapped) {
      if (had_folder) fs::rename(old, folder, ignored);
      return failed(fmt::format("dossier non remplacé : {}", files::cause_text(swapped)));
    }
    fs::remove_all(old, ignored);

    state.tallies.with([&](TallyState& tallies) {
      tallies.tik360_days = std::move(kept);
      tallies.all_time_sums.clear();
      for (const auto& [key, viewer] : history.viewers)
        note_viewer_if_unknown(tallies, key, viewer.nick, viewer.avatar);
    });
  }
  flush_tallies(state);
  tik360_tallies_log().info(
      "classement des cadeaux : historique TIK360 importé ({} jours, {} cadeaux, {} pièces, {} jours déjà comptés par "
      "Trovalen, contrôle {}/{} sans écart)",
      report.days, report.sent, report.coins, report.own_days,
      report.checked - std::min(report.mismatches, report.checked), report.checked);
  bump_gift_boards_revision(state);
  return report;
}

}  // namespace trovalen::giftboards
