// A file a page hands to a command that writes one counts only when this shell's own save dialog
// (« Enregistrer sous ») returned it to that window: the real shell on the offscreen platform, the
// real back end on a fresh data folder, the dialog answered as the streamer would.
#include "fakes/fake_http_server.h"
#include "fakes/temp_dir.h"
#include "shell/program_run_for_test.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::shell {
namespace save_dialog_e2e {
namespace {

using testing::ProgramRun;
using testing::wait_until;
using trovalen::testing::TempDir;

struct Answered {
  commands::CommandResult answer;
  std::string title;  // the dialog's window title
};

// Opens the shell's save dialog for `window`, then accepts it on `file` (or cancels it without
// one): the dialog's answer and its title.
std::optional<Answered> save_as(ProgramRun& run, const std::string& window,
                                const std::optional<std::filesystem::path>& file) {
  auto answer = std::make_shared<std::optional<commands::CommandResult>>();
  run.shell().run_shell_operation(
      window, ShellOperation::dialog_save,
      boost::json::object{
          {"defaultPath", "spectateurs-toujours.csv"},
          {"filters", boost::json::array{boost::json::object{{"name", "CSV"}, {"extensions", {"csv"}}}}}},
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
  const std::string title = dialog->windowTitle().toStdString();
  // As the buttons end it (QDialog's own ending, which the file dialog's answer follows).
  QDialog* ending = dialog;
  if (file) {
    dialog->selectFile(QString::fromStdString(file->string()));
    ending->done(QDialog::Accepted);
  } else {
    ending->done(QDialog::Rejected);
  }
  if (!wait_until([&] { return answer->has_value(); })) return std::nullopt;
  return Answered{std::move(**answer), title};
}

commands::CommandResult export_csv(ProgramRun& run, const std::string& window, const std::string& path) {
  auto answer = std::make_shared<std::optional<commands::CommandResult>>();
  run.shell().run_command(window, "export_viewers_csv", boost::json::object{{"path", path}, {"periode", "toujours"}},
                          [answer](commands::CommandResult r) { *answer = std::move(r); });
  if (!wait_until([&] { return answer->has_value(); })) return std::unexpected(std::string("no answer"));
  return std::move(**answer);
}

std::string not_chosen(const std::string& path) {
  return "Fichier non choisi dans la fenêtre « Enregistrer sous » : « " + path +
         " » ; choisis le fichier dans cette fenêtre.";
}

TEST(SaveDialog, OnlyAFileTheWindowsOwnSaveDialogReturnedIsWritten) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  const std::filesystem::path exports = dir / "Exports";
  std::filesystem::create_directories(exports);
  const std::filesystem::path csv = exports / "spectateurs.csv";

  // Before any dialog, and after a cancelled one, nothing is written.
  EXPECT_EQ(export_csv(run, "main", csv.string()).error(), not_chosen(csv.string()));
  const auto cancelled = save_as(run, "main", std::nullopt);
  ASSERT_TRUE(cancelled.has_value());
  ASSERT_TRUE(cancelled->answer.has_value());
  EXPECT_TRUE(cancelled->answer->is_null());
  EXPECT_EQ(cancelled->title, "Enregistrer sous");
  EXPECT_EQ(export_csv(run, "main", csv.string()).error(), not_chosen(csv.string()));
  EXPECT_FALSE(std::filesystem::exists(csv));

  // The file the dialog returned is written, and nothing else; from another window it is not.
  const auto chosen = save_as(run, "main", csv);
  ASSERT_TRUE(chosen.has_value() && chosen->answer.has_value());
  ASSERT_TRUE(chosen->answer->is_string());
  const std::string answered(chosen->answer->as_string());
  EXPECT_EQ(answered, csv.string());
  EXPECT_EQ(export_csv(run, "dock-float", answered).error(), not_chosen(answered));
  EXPECT_FALSE(std::filesystem::exists(csv));
  const auto written = export_csv(run, "main", answered);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, boost::json::value(0));
  EXPECT_EQ(trovalen::testing::read_file(csv).substr(0, 3), "\xEF\xBB\xBF");

  // Chosen over a private file: it stays private. Chosen on a symbolic link: refused, the link
  // and its target as they were.
  const std::filesystem::path kept = exports / "prive.csv";
  trovalen::testing::write_file(kept, "ancien");
  ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
  const auto over = save_as(run, "main", kept);
  ASSERT_TRUE(over.has_value() && over->answer.has_value() && over->answer->is_string());
  ASSERT_TRUE(export_csv(run, "main", std::string(over->answer->as_string())));
  EXPECT_EQ(trovalen::testing::read_file(kept), trovalen::testing::read_file(csv));
  struct stat info {};
  ASSERT_EQ(::stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  const std::filesystem::path target = dir / "cible.txt";
  trovalen::testing::write_file(target, "cible");
  std::filesystem::create_symlink(target, exports / "lien.csv");
  const auto link = save_as(run, "main", exports / "lien.csv");
  ASSERT_TRUE(link.has_value() && link->answer.has_value() && link->answer->is_string());
  EXPECT_EQ(export_csv(run, "main", std::string(link->answer->as_string())).error(),
            "« lien.csv » est un lien symbolique : choisis le fichier lui-même dans la fenêtre « Enregistrer sous ».");
  EXPECT_EQ(std::filesystem::read_symlink(exports / "lien.csv"), target);
  EXPECT_EQ(trovalen::testing::read_file(target), "cible");

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(exports)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"lien.csv", "prive.csv", "spectateurs.csv"}));
}

// Opens the shell's save dialog with `filters` in `folder`, types `typed` in its name field and
// presses « Enregistrer »: the dialog's answer.
std::optional<commands::CommandResult> save_typed(ProgramRun& run, const std::filesystem::path& folder,
                                                  boost::json::array filters, const std::string& typed) {
  auto answer = std::make_shared<std::optional<commands::CommandResult>>();
  run.shell().run_shell_operation(
      "main", ShellOperation::dialog_save,
      boost::json::object{{"defaultPath", (folder / "export").string()}, {"filters", std::move(filters)}},
      [answer](commands::CommandResult r) { *answer = std::move(r); }, [](boost::json::value) {});
  QFileDialog* dialog = nullptr;
  if (!wait_until([&] {
        for (QFileDialog* d : run.shell().window("main")->findChildren<QFileDialog*>())
          if (d->isVisible()) dialog = d;
        return dialog != nullptr;
      }))
    return std::nullopt;
  dialog->selectFile(QString::fromStdString(typed));
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
  if (!save) return std::nullopt;
  save->click();
  if (!wait_until([&] { return answer->has_value(); })) return std::nullopt;
  return std::move(**answer);
}

boost::json::array one_filter(const char* name, const char* extension) {
  return boost::json::array{boost::json::object{{"name", name}, {"extensions", {extension}}}};
}

// A name typed without a suffix was saved so (« mes-fans »), and the import of its kind, which lists
// its own suffix only, then hid it: the dialog of each export gives it its filter's suffix, returns
// that name, and the export writes that file; a name with its suffix, or a filter of every file,
// is kept as typed.
TEST(SaveDialog, ANameTypedWithoutASuffixTakesItsFiltersAndTheExportWritesThatFile) {
  TempDir dir;
  ProgramRun run(dir, "web", trovalen::testing::closed_loopback_port());
  ASSERT_TRUE(run.ok());
  const std::filesystem::path exports = dir / "Exports";
  std::filesystem::create_directories(exports);
  struct Case {
    const char* filter;
    const char* extension;
    const char* typed;
    const char* saved;
  };
  const Case cases[] = {
      {"Overlay Trovalen", "json", "mes-fans", "mes-fans.json"},
      {"Profil de dock Trovalen", "json", "mon-dock", "mon-dock.json"},
      {"Scène Trovalen", "json", "ma-scene", "ma-scene.json"},
      {"CSV", "csv", "spectateurs", "spectateurs.csv"},
      {"CSV", "csv", "deja.csv", "deja.csv"},
      {"Tout", "*", "sans-suffixe", "sans-suffixe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto answer = save_typed(run, exports, one_filter(c.filter, c.extension), c.typed);
    ASSERT_TRUE(answer.has_value() && answer->has_value());
    ASSERT_TRUE((*answer)->is_string());
    EXPECT_EQ(std::string((*answer)->as_string()), (exports / c.saved).string());
  }
  // What the dialog returned is what the export writes; the name as typed was not returned.
  const std::string csv = (exports / "spectateurs.csv").string();
  ASSERT_TRUE(export_csv(run, "main", csv));
  EXPECT_TRUE(std::filesystem::exists(csv));
  const std::string typed = (exports / "spectateurs").string();
  EXPECT_EQ(export_csv(run, "main", typed).error(), not_chosen(typed));
  EXPECT_FALSE(std::filesystem::exists(typed));
}

}  // namespace
}  // namespace save_dialog_e2e
}  // namespace trovalen::shell
