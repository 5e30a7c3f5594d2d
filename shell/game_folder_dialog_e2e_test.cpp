// The folder a page hands to set_game_folder counts only when this shell's own folder dialog
// returned it to that window: the real shell on the offscreen platform, the real back end on a
// fresh data folder, the dialog answered as the streamer would.
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <filesystem>
#include <optional>
#include <string>

namespace trovalen::shell {
namespace game_folder_dialog_e2e {
namespace {

using testing::ProgramRun;
using testing::wait_until;
using trovalen::testing::TempDir;

std::string not_picked(const std::string& folder) {
  return "Dossier non choisi dans la fenêtre de sélection : « " + folder + " ».";
}

// Opens the shell's open dialog for `window` with `options`, then accepts it in `folder` (or
// cancels it without one): the dialog's answer.
std::optional<commands::CommandResult> pick(ProgramRun& run, const std::string& window, boost::json::object options,
                                            const std::optional<std::filesystem::path>& folder) {
  auto answer = std::make_shared<std::optional<commands::CommandResult>>();
  run.shell().run_shell_operation(
      window, ShellOperation::dialog_open, std::move(options),
      [answer](commands::CommandResult r) { *answer = std::move(r); }, [](boost::json::value) {});
  QFileDialog* dialog = nullptr;
  const bool opened = wait_until([&] {
    ShellWindow* w = run.shell().window(window);
    if (!w) return false;
    for (QFileDialog* d : w->findChildren<QFileDialog*>())
      if (d->isVisible()) dialog = d;
    return dialog != nullptr;
  });
  if (!opened) return std::nullopt;
  // As the buttons end it (QDialog's own ending, which the file dialog's answer follows).
  QDialog* ending = dialog;
  if (folder) {
    dialog->setDirectory(QString::fromStdString(folder->string()));
    ending->done(QDialog::Accepted);
  } else {
    ending->done(QDialog::Rejected);
  }
  if (!wait_until([&] { return answer->has_value(); })) return std::nullopt;
  return std::move(**answer);
}

commands::CommandResult choose(ProgramRun& run, const std::string& window, const std::string& folder) {
  auto answer = std::make_shared<std::optional<commands::CommandResult>>();
  run.shell().run_command(window, "set_game_folder", boost::json::object{{"game", "inconnu"}, {"folder", folder}},
                          [answer](commands::CommandResult r) { *answer = std::move(r); });
  if (!wait_until([&] { return answer->has_value(); })) return std::unexpected(std::string("no answer"));
  return std::move(**answer);
}

TEST(GameFolderDialog, OnlyAFolderTheWindowsOwnFolderDialogReturnedReachesTheChoice) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  const std::filesystem::path ferme = dir / "Jeux" / "Ferme";
  const std::filesystem::path autre = dir / "Jeux" / "Autre";
  std::filesystem::create_directories(ferme);
  std::filesystem::create_directories(autre);

  // Before any dialog, no folder is taken.
  const std::string ferme_text = QDir(QString::fromStdString(ferme.string())).absolutePath().toStdString();
  EXPECT_EQ(choose(run, "main", ferme_text).error(), not_picked(ferme_text));

  // A cancelled folder dialog records nothing.
  const auto cancelled = pick(run, "main", {{"directory", true}, {"title", "Dossier du jeu"}}, std::nullopt);
  ASSERT_TRUE(cancelled.has_value() && cancelled->has_value());
  EXPECT_TRUE((*cancelled)->is_null());
  EXPECT_EQ(choose(run, "main", ferme_text).error(), not_picked(ferme_text));

  // The folder the dialog returned passes on to the choice's own checks (here: the game).
  const auto picked = pick(run, "main", {{"directory", true}, {"title", "Dossier du jeu"}}, ferme);
  ASSERT_TRUE(picked.has_value() && picked->has_value());
  ASSERT_TRUE((*picked)->is_string());
  const std::string answered((*picked)->as_string());
  EXPECT_EQ(answered, ferme_text);
  EXPECT_EQ(choose(run, "main", answered).error(), "Jeu inconnu : « inconnu ».");
  EXPECT_EQ(choose(run, "main", " \"" + answered + "\" ").error(), "Jeu inconnu : « inconnu ».");

  // Another folder, and the same folder sent from another window, are refused.
  const std::string autre_text = QDir(QString::fromStdString(autre.string())).absolutePath().toStdString();
  EXPECT_EQ(choose(run, "main", autre_text).error(), not_picked(autre_text));
  EXPECT_EQ(choose(run, "dock-float", answered).error(), not_picked(answered));
}

}  // namespace
}  // namespace game_folder_dialog_e2e
}  // namespace trovalen::shell
