#include "shell/bridge_requests.h"

#include "base/json.h"
#include "fakes/temp_dir.h"
#include "shell/shell_ui_events.h"
#include "shell/test_support.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace trovalen::shell {
namespace {

using testing::ManualDispatcher;

TEST(BridgeRequests, EventNames) {
  for (const char* ok : {"tray_notice", "zeza-status", "a/b:c_1", "X"}) EXPECT_TRUE(valid_event_name(ok)) << ok;
  for (const char* bad : {"", "a b", "é", "a.b", "a\"b", "a\nb"}) EXPECT_FALSE(valid_event_name(bad)) << bad;
}

TEST(BridgeRequests, OpenDialogOptions) {
  auto r = parse_open_dialog(boost::json::parse(
      R"({"multiple": true, "directory": null, "title": "Choisir", "defaultPath": "/home",
          "filters": [{"name": "Sons", "extensions": ["mp3", "OGG", ".wav"]}, {"name": "Tout", "extensions": ["*"]}]})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->multiple);
  EXPECT_FALSE(r->directory);
  EXPECT_EQ(r->title, "Choisir");
  EXPECT_EQ(r->default_path, "/home");
  ASSERT_EQ(r->filters.size(), 2u);
  EXPECT_EQ(dialog_name_filter(r->filters[0]), "Sons (*.mp3 *.OGG *.wav)");
  EXPECT_EQ(dialog_name_filter(r->filters[1]), "Tout (*)");

  auto defaults = parse_open_dialog(boost::json::value(nullptr));
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->multiple);
  EXPECT_TRUE(defaults->filters.empty());

  auto bad = parse_open_dialog(boost::json::parse(R"({"multiple": "oui"})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Options de la boîte de dialogue invalides : clé « multiple » : un booléen est attendu");
  EXPECT_FALSE(parse_save_dialog(boost::json::parse(R"({"filters": {}})")));
  EXPECT_FALSE(parse_save_dialog(boost::json::parse(R"([1])")));
}

// A page's arguments that do not read: the refusal in French, never the reader's English; a half of
// an emoji (a lone surrogate, which JSON.stringify escapes) reads, as the replacement character.
TEST(BridgeRequests, ArgumentsThatDoNotReadAreRefusedInFrench) {
  auto broken = json::parse_strict(R"({"a": )");
  ASSERT_FALSE(broken);
  EXPECT_EQ(unreadable_arguments("la commande points_reset", broken.error()),
            "Arguments illisibles pour la commande points_reset : ce n'est pas un texte JSON (ligne 1, colonne 7).");
  auto half = json::parse_strict(json::without_lone_surrogates(R"({"periode": "jour\ud83d"})"));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->at("periode").as_string(), "jour\uFFFD");
}

TEST(BridgeRequests, FilterTextsCannotBreakTheNativeSyntax) {
  EXPECT_EQ(dialog_name_filter({"Images (png)", {"png;*", "we bp"}}), "Images png (*.png* *.webp)");
  EXPECT_EQ(dialog_name_filter({"", {}}), "(*)");
}

// A name typed in the save dialog without a suffix was saved so (« mes-fans »), and the import of
// its kind, which lists « *.json » only, then hid it: the dialog gives it its filter's suffix.
TEST(BridgeRequests, TheSaveDialogsSuffixIsItsFiltersFirstExtension) {
  struct Case {
    DialogFilter filter;
    std::string suffix;
  };
  const Case cases[] = {
      {{"Overlay Trovalen", {"json"}}, "json"}, {{"Profil de dock Trovalen", {".json"}}, "json"},
      {{"CSV", {"csv", "txt"}}, "csv"},         {{"Tout", {"*"}}, ""},
      {{"Images", {"png*", "webp"}}, ""},       {{"Vide", {}}, ""},
      {{"Espaces", {" ", "t x t"}}, "txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(dialog_default_suffix(c.filter), c.suffix) << c.filter.name;
}

// The fault was: a dialog without a start opened in the program's working folder, and a proposed
// file name ("mes-alertes.overlay.json") was taken from there too.
TEST(BridgeRequests, TheFileDialogStartsInTheMusicOrHomeFolderNeverTheWorkingFolder) {
  const trovalen::testing::TempDir existing;
  const std::string folder = existing.path().string();
  const DialogFolders both{"/home/lea/Musique", "/home/lea"};
  const DialogFolders no_music{"", "/home/lea"};
  struct Case {
    const char* options;
    bool save;
    DialogFolders folders;
    std::string folder;
    std::string file;
  };
  const Case cases[] = {
      {R"({"filters": [{"name": "Son", "extensions": ["mp3", "ogg", "wav"]}]})", false, both, "/home/lea/Musique", ""},
      {R"({"filters": [{"name": "Son", "extensions": ["MP3", "Flac"]}]})", false, both, "/home/lea/Musique", ""},
      {R"({"filters": [{"name": "Son", "extensions": ["mp3"]}]})", false, no_music, "/home/lea", ""},
      {R"({"filters": [{"name": "Images", "extensions": ["png", "webp"]}]})", false, both, "/home/lea", ""},
      {R"({"filters": [{"name": "Son", "extensions": ["mp3"]}, {"name": "Tout", "extensions": ["*"]}]})", false, both,
       "/home/lea", ""},
      {R"({})", false, both, "/home/lea", ""},
      {R"({"directory": true, "filters": [{"name": "Son", "extensions": ["mp3"]}]})", false, both, "/home/lea", ""},
      {R"({"defaultPath": "mes-alertes.overlay.json"})", true, both, "/home/lea", "mes-alertes.overlay.json"},
      {R"({"defaultPath": "/tmp/export/points.csv"})", true, both, "/tmp/export", "points.csv"},
      {R"({"directory": true, "defaultPath": "/opt/jeux/absent"})", false, both, "/opt/jeux/absent", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    auto request =
        c.save ? parse_save_dialog(boost::json::parse(c.options)) : parse_open_dialog(boost::json::parse(c.options));
    ASSERT_TRUE(request) << request.error();
    const DialogStart start = dialog_start(*request, c.folders);
    EXPECT_EQ(start.folder.string(), c.folder);
    EXPECT_EQ(start.file, c.file);
  }
  // An existing folder named as the start is opened, with no file proposed.
  auto request = parse_open_dialog(boost::json::value(boost::json::object{{"defaultPath", folder}}));
  ASSERT_TRUE(request);
  const DialogStart start = dialog_start(*request, both);
  EXPECT_EQ(start.folder.string(), folder);
  EXPECT_EQ(start.file, "");
}

TEST(ShellUiEvents, EventsArePostedAsJsonTextAndBadNamesRefused) {
  auto ui = std::make_shared<ManualDispatcher>();
  std::vector<std::pair<std::string, std::string>> delivered;
  ShellUiEvents events(ui, [&](const std::string& n, const std::string& p) { delivered.emplace_back(n, p); });

  ASSERT_TRUE(events.emit("tray_notice", nullptr));
  ASSERT_TRUE(events.emit("sound_preview_ended", 42));
  ASSERT_TRUE(events.emit("tts_status", boost::json::object{{"pending", 1}, {"speaking", true}}));
  // A payload already written as text is handed on as it is.
  ASSERT_TRUE(events.emit_json_text("creations_changed", R"([{"key":"a1","name":"é\u0001"}])"));
  for (auto bad : {events.emit("bad name", nullptr), events.emit_json_text("bad name", "[]")}) {
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "nom d'événement refusé : « bad name »");
  }
  EXPECT_TRUE(delivered.empty()) << "delivered on the UI thread only";
  ui->run_pending();
  EXPECT_EQ(delivered, (std::vector<std::pair<std::string, std::string>>{
                           {"tray_notice", "null"},
                           {"sound_preview_ended", "42"},
                           {"tts_status", R"({"pending":1,"speaking":true})"},
                           {"creations_changed", R"([{"key":"a1","name":"é\u0001"}])"}}));

  ui->close();
  EXPECT_FALSE(events.emit("tray_notice", nullptr));
}

}  // namespace
}  // namespace trovalen::shell
