#include "overlay_store/export.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/json.h"
#include "commands/chosen_file_for_test.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "overlay_store/export_commands.h"
#include "overlay_store/store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::string_view kNotAnOverlay = "Ce fichier n'est pas un overlay Trovalen.";
constexpr std::string_view kNewer =
    "Cet overlay vient d'une version plus récente de Trovalen ZEZA : mettez l'application à jour.";
constexpr std::string_view kUnknownKind = "Type d'overlay inconnu.";

// A document nested `depth` levels deep: the top object and arrays in its style.
std::string nested_document(std::size_t depth) {
  const std::string style = std::string(depth - 2, '[') + "0" + std::string(depth - 2, ']');
  return R"({"format": "trovalen-overlay", "kind": "viewers", "style": {"x": )" + style + "}}";
}

// A document padded with spaces to exactly `size` bytes.
std::string document_of_size(std::size_t size) {
  std::string text = R"({"format": "trovalen-overlay", "kind": "viewers"})";
  text.insert(1, size - text.size(), ' ');
  return text;
}

TEST(OverlayExportDocument, IsSortedAndPrettyWithoutIdOrCreationTime) {
  OverlayInstance instance = new_overlay_instance(OverlayKind::viewers, "Mes viewers", 5);
  instance.design = 12;
  instance.style = parse_overlay_style(json::parse_strict(R"({"scale": 120, "accent": "#00e5ff",
      "elements": {"nick": {"y": 2, "x": 1}}})")
                                           .value());
  instance.settings =
      parse_overlay_settings(OverlayKind::viewers, json::parse_strict(R"({"show_peak": false})").value()).value();
  EXPECT_EQ(build_overlay_export(instance), R"({
  "design": 12,
  "dv": 2,
  "format": "trovalen-overlay",
  "kind": "viewers",
  "name": "Mes viewers",
  "settings": {
    "compact": false,
    "show_icon": true,
    "show_peak": false
  },
  "style": {
    "accent": "#00e5ff",
    "elements": {
      "nick": {
        "x": 1,
        "y": 2
      }
    },
    "scale": 120
  },
  "version": 1
})");
}

TEST(OverlayExportDocument, ReadsBackToTheSameOverlay) {
  OverlayInstance instance = new_overlay_instance(OverlayKind::leaderboard, "Top", 5);
  instance.design = 66;
  instance.style.radius = 18;
  instance.settings = leaderboard_settings(default_board_settings(LeaderboardMetric::likes));
  auto read = read_overlay_export(build_overlay_export(instance));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->name, "Top");
  EXPECT_EQ(read->design, 66) << "dv 2: the design is already in the current numbering";
  EXPECT_EQ(read->style, instance.style);
  EXPECT_EQ(read->settings, instance.settings);
}

// The import's checks, in their order: each case fails the one named and passes every earlier one.
TEST(OverlayImportReading, RefusalsComeInTheirOrderWordForWord) {
  struct Case {
    std::string bytes;
    std::string_view error;
  };
  const Case cases[] = {
      {document_of_size(kImportLimitBytes + 1), "Fichier trop volumineux (256 Ko maximum)."},
      {std::string(kImportLimitBytes + 1, '\xFF'), "Fichier trop volumineux (256 Ko maximum)."},
      {"{\"format\": \"trovalen-overlay\", \"name\": \"\xC3\x28\"}", "Fichier d'overlay illisible."},
      {"\xFF", "Fichier d'overlay illisible."},
      {"", kNotAnOverlay},
      {R"({"format": "trovalen-overlay", "kind": "viewers"} x)", kNotAnOverlay},
      {R"([{"format": "trovalen-overlay", "kind": "viewers"}])", kNotAnOverlay},
      {R"({"kind": "viewers"})", kNotAnOverlay},
      {R"({"format": "TROVALEN-OVERLAY", "kind": "viewers"})", kNotAnOverlay},
      {R"({"format": "trovalen-overlay ", "kind": "viewers"})", kNotAnOverlay},
      {R"({"format": "trovalen-overlay", "version": 0, "kind": "viewers"})", kNotAnOverlay},
      {R"({"format": "trovalen-overlay", "version": -1, "kind": "viewers"})", kNotAnOverlay},
      {R"({"format": "trovalen-overlay", "version": "1", "kind": "viewers"})", kNotAnOverlay},
      {R"({"format": "trovalen-overlay", "version": 1.0, "kind": "viewers"})", kNotAnOverlay},
      {R"({"format": "trovalen-overlay", "version": 1e0, "kind": "viewers"})", kNotAnOverlay},
      {R"({"format": "trovalen-overlay", "version": 2, "kind": "audio"})", kNewer},
      {R"({"format": "trovalen-overlay", "version": 18446744073709551615, "kind": "viewers"})", kNewer},
      {R"({"format": "trovalen-overlay", "version": 1, "kind": "audio"})", kUnknownKind},
      {R"({"format": "trovalen-overlay", "kind": "score_card"})", kUnknownKind},
      {R"({"format": "trovalen-overlay"})", kUnknownKind},
      {R"({"format": "trovalen-overlay", "kind": "Viewers"})", kUnknownKind},
      {R"({"format": "trovalen-overlay", "kind": {"viewers": null}})", kUnknownKind},
      {R"({"format": "trovalen-overlay", "kind": "leaderboard", "settings": {"lignes": 999}})",
       "Réglages invalides : lignes : entier de 0 à 255 attendu, 999 trouvé"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 80));
    auto read = read_overlay_export(c.bytes);
    ASSERT_FALSE(read);
    if (c.error.starts_with("Réglages invalides : ")) {
      EXPECT_TRUE(read.error().starts_with("Réglages invalides : lignes")) << read.error();
    } else {
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

// Imported files come from other people and had no nesting limit: a deep document went on to
// the recursive walks of the reading, sorting and writing.
TEST(OverlayImportReading, ADocumentNestedDeeperThanSixtyFourLevelsIsRefused) {
  EXPECT_TRUE(read_overlay_export(nested_document(kImportMaxDepth)));
  EXPECT_EQ(read_overlay_export(nested_document(kImportMaxDepth + 1)).error(), kNotAnOverlay);
  EXPECT_EQ(read_overlay_export(nested_document(100'000)).error(), kNotAnOverlay);
}

TEST(OverlayImportReading, TheLimitAndTheByteOrderMarkLetAGoodFileThrough) {
  auto at_limit = read_overlay_export(document_of_size(kImportLimitBytes));
  ASSERT_TRUE(at_limit) << at_limit.error();
  const std::string text = R"({"format": "trovalen-overlay", "version": 1, "kind": "chat", "name": "Mon chat"})";
  auto plain = read_overlay_export(text);
  auto marked = read_overlay_export("\xEF\xBB\xBF" + text);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(marked);
  EXPECT_EQ(*plain, *marked);
}

TEST(OverlayImportReading, TheRestIsTakenWithoutRefusingTheDocument) {
  struct Case {
    const char* members;
    std::function<void(const OverlayInstance&)> check;
  };
  const Case cases[] = {
      {R"("design": 65, "dv": 1)", [](const OverlayInstance& i) { EXPECT_EQ(i.design, 43); }},
      {R"("design": 65, "dv": 2)", [](const OverlayInstance& i) { EXPECT_EQ(i.design, 65); }},
      {R"("design": 66)", [](const OverlayInstance& i) { EXPECT_EQ(i.design, 58); }},
      {R"("design": 65, "dv": "2")", [](const OverlayInstance& i) { EXPECT_EQ(i.design, 43); }},
      {R"("design": 300)", [](const OverlayInstance& i) { EXPECT_EQ(i.design, 1); }},
      {R"("design": 3.0)", [](const OverlayInstance& i) { EXPECT_EQ(i.design, 1); }},
      {R"("name": 5)", [](const OverlayInstance& i) { EXPECT_EQ(i.name, ""); }},
      {R"("style": "x", "settings": null)",
       [](const OverlayInstance& i) {
         EXPECT_EQ(i.style, OverlayStyle{});
         EXPECT_EQ(i.settings, default_overlay_settings(OverlayKind::score));
       }},
      {R"("style": {"shadow": true}, "settings": {"duration_s": "x", "command": "!pts"})",
       [](const OverlayInstance& i) {
         EXPECT_EQ(i.style.shadow_mode, ShadowMode::soft);
         const auto* score = i.settings.get_if<ScoreSettings>();
         ASSERT_NE(score, nullptr);
         EXPECT_EQ(score->duration_s, ScoreSettings{}.duration_s);
         EXPECT_EQ(score->command, "!pts");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    auto read = read_overlay_export(fmt::format(R"({{"format": "trovalen-overlay", "kind": "score", {}}})", c.members));
    ASSERT_TRUE(read) << read.error();
    c.check(*read);
  }
}

// Two installations: each its own data folder, store and command table.
struct Installation {
  TempDir dir;
  std::shared_ptr<OverlayInstanceStore> store = load_overlay_instances(dir.path(), 1).store;
  commands::CommandTable table;
  std::size_t changes = 0;

  Installation() {
    store->set_change_listener([this](const InstanceList&) { ++changes; });
    auto clock = std::make_shared<ManualClock>(1'700'000'000'000);
    register_instance_commands(table, {store, clock});
    register_export_commands(table, {store, clock});
  }
};

class OverlayExportCommands : public ::testing::Test {
 protected:
  async::Runtime runtime;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  Installation here;
  Installation there;
  TempDir exports;

  OverlayExportCommands() {
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
  }
  ~OverlayExportCommands() override { runtime.stop_and_join(); }

  commands::CommandResult call(Installation& at, std::string_view name, const Json& args) {
    return runtime.run_blocking(at.table.call(ctx, name, args));
  }
  static Json args(boost::json::object members) { return members; }
};

TEST_F(OverlayExportCommands, AnOverlayExportedFromOneDataFolderImportsIntoAnother) {
  const Json made = call(here, "overlays_create", args({{"kind", "score"}, {"name", "Mon score"}})).value();
  Json changed = made;
  changed.as_object()["design"] = 7;
  changed.as_object()["style"] = json::parse_strict(R"({"accent": "#123456", "shadow_mode": "glow"})").value();
  changed.as_object()["settings"] = json::parse_strict(R"({"command": "!pts", "duration_s": 20})").value();
  const Json updated = call(here, "overlays_update", args({{"instance", changed}})).value();

  const fs::path file = exports.path() / "mon score.json";
  commands::testing::choose_in_save_dialog(*ctx, file);
  EXPECT_TRUE(call(here, "overlays_export", args({{"id", made.at("id")}, {"path", file.string()}})).value().is_null());
  const Json imported = call(there, "overlays_import", args({{"path", file.string()}})).value();
  EXPECT_NE(imported.at("id"), made.at("id"));
  EXPECT_EQ(imported.at("created_ms"), 1'700'000'000'000u);
  for (const char* key : {"kind", "name", "design", "style", "settings", "dv"}) {
    EXPECT_EQ(imported.at(key), updated.at(key)) << key;
  }
  // Last in the other list, saved there, announced there; the exporting side is untouched.
  EXPECT_EQ(there.store->snapshot()->size(), 4u);
  EXPECT_EQ(write_overlay_instance(there.store->snapshot()->back()), imported);
  EXPECT_EQ(write_overlay_instances(*load_overlay_instances(there.dir.path(), 2).store->snapshot()),
            write_overlay_instances(*there.store->snapshot()));
  EXPECT_EQ(there.changes, 1u);
  EXPECT_EQ(here.store->snapshot()->size(), 4u);

  // The same file twice gives two overlays; the file itself is only read.
  const std::string file_text = read_file(file);
  const Json again = call(there, "overlays_import", args({{"path", file.string()}})).value();
  EXPECT_NE(again.at("id"), imported.at("id"));
  EXPECT_EQ(read_file(file), file_text);
}

TEST_F(OverlayExportCommands, FailuresLeaveTheListAndTheFilesAsTheyWere) {
  const fs::path file = exports.path() / "o.json";
  write_file(file, R"({"format": "trovalen-overlay", "kind": "viewers"})");
  commands::testing::choose_in_save_dialog(*ctx, file);
  commands::testing::choose_in_save_dialog(*ctx, file / "o.json");
  EXPECT_EQ(call(here, "overlays_export", args({{"id", "absent"}, {"path", file.string()}})).error(),
            "Overlay introuvable.");
  const auto missing = call(here, "overlays_import", args({{"path", (exports.path() / "none.json").string()}}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Fichier introuvable : « none.json ».");
  const auto unwritable = call(here, "overlays_export", args({{"id", "combo"}, {"path", (file / "o.json").string()}}));
  ASSERT_FALSE(unwritable) << "a file stands where the folder would be";
  EXPECT_TRUE(unwritable.error().starts_with("Impossible d'enregistrer « o.json » : ")) << unwritable.error();

  while (here.store->snapshot()->size() < kMaxInstances) {
    ASSERT_TRUE(call(here, "overlays_create", args({{"kind", "viewers"}})));
  }
  const std::string saved = read_file(here.store->path());
  const std::size_t changes = here.changes;
  EXPECT_EQ(call(here, "overlays_import", args({{"path", file.string()}})).error(), "100 overlays au maximum.");
  EXPECT_EQ(read_file(here.store->path()), saved);
  EXPECT_EQ(here.changes, changes);
}

// Importing a named pipe never answered: the read waited for a writer and held a thread of the
// blocking pool. Only a regular file is opened; a link, even to a good export, is refused as by
// every command that reads a file its arguments name.
TEST_F(OverlayExportCommands, ANamedPipeIsRefusedWithoutBeingOpened) {
  const fs::path pipe = exports.path() / "tube.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(call(here, "overlays_import", args({{"path", pipe.string()}})).error(),
            "« tube.json » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier.");
  const fs::path file = exports.path() / "o.json";
  write_file(file, R"({"format": "trovalen-overlay", "kind": "viewers"})");
  fs::create_symlink(file, exports.path() / "lien.json");
  EXPECT_EQ(call(here, "overlays_import", args({{"path", (exports.path() / "lien.json").string()}})).error(),
            "« lien.json » passe par un lien symbolique : choisis le fichier lui-même.");
  EXPECT_TRUE(call(here, "overlays_import", args({{"path", file.string()}})));
}

}  // namespace
}  // namespace trovalen::overlay_store
