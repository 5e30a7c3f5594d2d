#include "scene_board/commands.h"

#include "async/runtime.h"
#include "base/files.h"
#include "base/media_files.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "presets/scene_store.h"
#include "screens/store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <set>
#include <thread>

namespace trovalen::scene_board::command_tests {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::TempDir;

constexpr std::string_view kPngHead = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A PNG file of `size` bytes (a valid head, then zeros).
fs::path png_file(const fs::path& path, std::size_t size = 64) {
  std::string bytes(kPngHead);
  bytes.resize(std::max(size, bytes.size()), '\0');
  write_bytes(path, bytes);
  return path;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    out.insert(it->path().filename().string());
  return out;
}

presets::Rule rule_of(std::string id) {
  presets::Rule rule;
  rule.id = std::move(id);
  rule.name = rule.id;
  rule.trigger = presets::Follow{};
  return rule;
}

// A scene store over a throw-away folder: scene "s1" with the rules r1 and r2, scene "s2"
// without rules; the case pictures in "scene-images".
struct Fixture {
  TempDir dir;
  fs::path data = dir / "data";
  std::shared_ptr<presets::SceneStore> scenes;
  SceneBoardDeps deps;

  explicit Fixture(std::optional<presets::SceneOverlay> overlay = std::nullopt) {
    fs::create_directories(data);
    presets::PresetsFile file;
    presets::Preset s1{.id = "s1", .name = "Scène", .game = "minecraft", .rules = {rule_of("r1"), rule_of("r2")}};
    s1.overlay = std::move(overlay);
    file.presets = {s1, presets::Preset{.id = "s2", .name = "Vide", .game = "minecraft"}};
    presets::SceneStoreParts parts;
    parts.path = data / "presets.json";
    scenes = std::make_shared<presets::SceneStore>(std::move(parts), std::move(file));
    deps = {.scenes = scenes, .images_dir = dir / "scene-images"};
  }

  boards::SceneOverlay stored() const {
    presets::PresetsFile file = scenes->presets_snapshot();
    return *board_view::board_settings_of(file.presets[0]);
  }
  fs::path folder() const { return deps.images_dir / stored().key; }
  // The folder that holds presets.json becomes a file: every save fails.
  void break_saves() {
    fs::remove_all(data);
    write_bytes(data, "not a folder");
  }
};

TEST(SceneBoardCommands, FirstReadStoresTheDefaultsWithANewKey) {
  Fixture f;
  auto view = scene_board(f.deps, "s1");
  ASSERT_TRUE(view) << view.error();
  EXPECT_TRUE(boards::is_short_id(view->settings.key));
  EXPECT_EQ(view->items.size(), 2u);
  const std::string written = read_text(f.data / "presets.json");
  EXPECT_NE(written.find("\"overlay\""), std::string::npos);
  EXPECT_NE(written.find(view->settings.key), std::string::npos);
  // Read again: the same key, nothing made anew.
  EXPECT_EQ(scene_board(f.deps, "s1")->settings.key, view->settings.key);
  EXPECT_EQ(scene_board(f.deps, "nope").error(), "Scène introuvable");
}

TEST(SceneBoardCommands, SaveKeepsTheKeyAndEveryCasePicture) {
  Fixture f;
  ASSERT_TRUE(scene_board_set_image(f.deps, "s1", "r1", png_file(f.dir / "a.png")));
  const boards::SceneOverlay before = f.stored();
  const std::string picture = before.items.at("r1").image;

  boards::SceneOverlay incoming = boards::default_board_settings();
  incoming.key = "ffffffff";
  incoming.title = "Nouveau titre";
  incoming.items["r2"].image = "f-0000000000000000.png";  // not the board's: dropped
  incoming.items["r2"].text = "Deux";
  // r1 left out: it comes back as a default case with its picture.
  auto saved = scene_board_save(f.deps, "s1", incoming);
  ASSERT_TRUE(saved) << saved.error();
  const boards::SceneOverlay after = f.stored();
  EXPECT_EQ(after.key, before.key);
  EXPECT_EQ(after.title, "Nouveau titre");
  EXPECT_EQ(after.items.at("r1").image, picture);
  EXPECT_EQ(after.items.at("r2").image, "");
  EXPECT_EQ(after.items.at("r2").text, "Deux");
  EXPECT_EQ(saved->items[0].custom, "/o/scene-image/" + before.key + "/" + picture);
}

TEST(SceneBoardCommands, SetImageRefusalsComeInOrderAndLeaveNothing) {
  Fixture f;
  ASSERT_TRUE(scene_board(f.deps, "s1"));
  const fs::path png = png_file(f.dir / "ok.png");
  const fs::path heavy = png_file(f.dir / "heavy.png", kMaxCaseImageBytes + 1);
  write_bytes(f.dir / "note.txt", "hello");
  write_bytes(f.dir / "fake.png", "not a png at all");
  struct Case {
    const char* what;
    std::string scene;
    std::string rule;
    fs::path path;
    std::string error;  // a prefix
  };
  const std::vector<Case> cases = {
      {"no scene", "nope", "r1", png, "Scène introuvable"},
      {"no rule", "s1", "zz", png, "Déclencheur introuvable."},
      // The file named by the arguments is judged first, as by every command that reads one.
      {"a missing file before the rule", "s1", "zz", f.dir / "missing.png", "Fichier introuvable : « missing.png »."},
      {"missing file", "s1", "r1", f.dir / "missing.png", "Fichier introuvable : « missing.png »."},
      {"a heavy file before the scene", "nope", "r1", heavy, "Image trop lourde (20 Mo au maximum)."},
      {"one byte over 20 Mo", "s1", "r1", heavy, "Image trop lourde (20 Mo au maximum)."},
      {"unknown extension", "s1", "r1", f.dir / "note.txt", "Image refusée : format non pris en charge"},
      {"content that is not the extension's", "s1", "r1", f.dir / "fake.png", "Image refusée : "},
  };
  for (const Case& c : cases) {
    auto answer = scene_board_set_image(f.deps, c.scene, c.rule, c.path);
    ASSERT_FALSE(answer) << c.what;
    EXPECT_TRUE(answer.error().starts_with(c.error)) << c.what << ": " << answer.error();
    EXPECT_TRUE(files_in(f.folder()).empty()) << c.what;
    EXPECT_TRUE(f.stored().items.empty()) << c.what;
  }
}

// A good picture on a full or read-only data folder: the refusal says the disk's cause, the case
// keeps nothing, and the same picture is taken once the disk takes it.
TEST(SceneBoardCommands, APictureTheDiskRefusesSaysTheCause) {
  Fixture f;
  ASSERT_TRUE(scene_board(f.deps, "s1"));
  const fs::path png = png_file(f.dir / "ok.png");
  const std::pair<int, std::string_view> disks[] = {
      {ENOSPC, "plus de place sur le disque"},
      {EROFS, "disque en lecture seule"},
  };
  for (const auto& [code, cause] : disks) {
    SCOPED_TRACE(cause);
    {
      files::WriteFailureForTesting refusing(f.folder(), std::error_code(code, std::system_category()));
      auto refused = scene_board_set_image(f.deps, "s1", "r2", png);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), "Image refusée : copie impossible (" + std::string(cause) + ").");
      EXPECT_FALSE(f.stored().items.contains("r2"));
    }
    ASSERT_TRUE(scene_board_set_image(f.deps, "s1", "r2", png));
    EXPECT_EQ(files_in(f.folder()), std::set<std::string>{f.stored().items.at("r2").image});
    ASSERT_TRUE(scene_board_clear_image(f.deps, "s1", "r2"));
  }
}

TEST(SceneBoardCommands, SetImageTakesExactly20MoAndNamesJpegAsJpg) {
  Fixture f;
  auto exact = scene_board_set_image(f.deps, "s1", "r1", png_file(f.dir / "exact.png", kMaxCaseImageBytes));
  ASSERT_TRUE(exact) << exact.error();
  write_bytes(f.dir / "photo.JPEG", std::string("\xff\xd8\xff\xe0", 4) + std::string(60, '\0'));
  auto jpeg = scene_board_set_image(f.deps, "s1", "r2", f.dir / "photo.JPEG");
  ASSERT_TRUE(jpeg) << jpeg.error();
  const std::string name = f.stored().items.at("r2").image;
  EXPECT_TRUE(is_screen_image_name(name) && name.ends_with(".jpg")) << name;
  EXPECT_EQ(files_in(f.folder()).size(), 2u);
}

// The size read first is only a hint: a file that grows after it was measured is still held to
// 20 Mo by what the copy actually reads.
TEST(SceneBoardCommands, RegressionTheCapHoldsOnTheBytesCopied) {
  TempDir dir;
  const fs::path file = png_file(dir / "grown.png", 1000);
  auto opened = files::NamedFile::open(file);
  ASSERT_TRUE(opened);
  auto under = read_capped(*opened, 1000);
  ASSERT_TRUE(under);
  EXPECT_FALSE(under->over_cap);
  EXPECT_EQ(under->bytes.size(), 1000u);
  auto over = read_capped(*opened, 999);
  ASSERT_TRUE(over);
  EXPECT_TRUE(over->over_cap);
  // Grown by a byte once opened and measured: the bytes read are over the cap.
  std::ofstream(file, std::ios::binary | std::ios::app) << 'x';
  auto grown = read_capped(*opened, 1000);
  ASSERT_TRUE(grown);
  EXPECT_TRUE(grown->over_cap);
  EXPECT_FALSE(files::NamedFile::open(dir / "missing.png"));
}

TEST(SceneBoardCommands, AVideoIsCopiedThenRefusedAndTheCaseKeepsItsPicture) {
  Fixture f;
  ASSERT_TRUE(scene_board_set_image(f.deps, "s1", "r1", png_file(f.dir / "a.png")));
  const std::string first = f.stored().items.at("r1").image;
  std::string mp4(
      "\0\0\0\x18"
      "ftypisom",
      12);
  mp4.resize(4096, '\0');
  write_bytes(f.dir / "clip.mp4", mp4);
  auto refused = scene_board_set_image(f.deps, "s1", "r1", f.dir / "clip.mp4");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Image refusée : seules les images PNG, JPG, WebP et GIF conviennent.");
  EXPECT_EQ(f.stored().items.at("r1").image, first);
  EXPECT_EQ(files_in(f.folder()), std::set<std::string>{first});
}

TEST(SceneBoardCommands, ASecondPictureReplacesTheFirstOnlyOnceSaved) {
  Fixture f;
  ASSERT_TRUE(scene_board_set_image(f.deps, "s1", "r1", png_file(f.dir / "a.png")));
  const std::string first = f.stored().items.at("r1").image;
  ASSERT_TRUE(scene_board_set_image(f.deps, "s1", "r1", png_file(f.dir / "b.png")));
  const std::string second = f.stored().items.at("r1").image;
  EXPECT_NE(first, second);
  EXPECT_EQ(files_in(f.folder()), std::set<std::string>{second});

  const fs::path folder = f.folder();
  f.break_saves();
  auto failed = scene_board_set_image(f.deps, "s1", "r1", png_file(f.dir / "c.png"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Impossible d'enregistrer les scènes : ")) << failed.error();
  EXPECT_EQ(files_in(folder), std::set<std::string>{second}) << "the new copy goes, the stored picture stays";
  EXPECT_EQ(f.stored().items.at("r1").image, second);
}

TEST(SceneBoardCommands, AHandEditedPictureNameDeletesNothing) {
  presets::SceneOverlay hand;
  hand.fields["key"] = "0a1b2c3d";
  hand.fields["items"] = boost::json::object{
      {"r1", boost::json::object{{"text", ""}, {"hidden", false}, {"image", "../../presets.json"}}}};
  Fixture f(hand);
  write_bytes(f.deps.images_dir / "0a1b2c3d" / "keep.png", "x");
  ASSERT_TRUE(scene_board_set_image(f.deps, "s1", "r1", png_file(f.dir / "a.png")));
  EXPECT_TRUE(fs::exists(f.data / "presets.json"));
  EXPECT_TRUE(fs::exists(f.deps.images_dir / "0a1b2c3d" / "keep.png"));
  EXPECT_EQ(f.stored().key, "0a1b2c3d");
}

// A key edited by hand into a path ("..\x") never becomes a folder: the board gets a key of
// its own form instead, and its pictures go into that key's folder.
TEST(SceneBoardCommands, RegressionAHandEditedKeyNeverNamesAFolder) {
  for (const char* key : {"..\\x", "../../ab", "0A1B2C3D", ""}) {
    presets::SceneOverlay hand;
    hand.fields["key"] = key;
    Fixture f(hand);
    auto set = scene_board_set_image(f.deps, "s1", "r1", png_file(f.dir / "a.png"));
    ASSERT_TRUE(set) << key << ": " << set.error();
    const std::string stored = f.stored().key;
    EXPECT_TRUE(boards::is_short_id(stored)) << key;
    EXPECT_NE(stored, key);
    EXPECT_EQ(files_in(f.deps.images_dir), std::set<std::string>{stored}) << key;
    EXPECT_EQ(files_in(f.dir.path()), (std::set<std::string>{"a.png", "data", "scene-images"})) << key;
  }
}

TEST(SceneBoardCommands, ClearingDeletesTheFileAndDropsAnEmptyCase) {
  Fixture f;
  auto nothing = scene_board_clear_image(f.deps, "s1", "r2");
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_TRUE(fs::exists(f.data / "presets.json")) << "written even when nothing changed";
  ASSERT_TRUE(scene_board_set_image(f.deps, "s1", "r1", png_file(f.dir / "a.png")));
  ASSERT_FALSE(files_in(f.folder()).empty());
  auto cleared = scene_board_clear_image(f.deps, "s1", "r1");
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_TRUE(files_in(f.folder()).empty());
  EXPECT_FALSE(f.stored().items.contains("r1"));
  EXPECT_FALSE(cleared->items[0].custom);
  EXPECT_EQ(scene_board_clear_image(f.deps, "nope", "r1").error(), "Scène introuvable");
}

// A save and a picture change running side by side once lost one another (the save read the
// board before the picture was stored and wrote it back without it; the picture was then pruned
// as an orphan). Each change now reads, changes and saves in one step of the store.
TEST(SceneBoardCommands, RegressionTwoConcurrentChangesAreBothKept) {
  Fixture f;
  ASSERT_TRUE(scene_board(f.deps, "s1"));
  for (int round = 0; round < 20; ++round) {
    const std::string title = "Titre " + std::to_string(round);
    const fs::path png = png_file(f.dir / ("p" + std::to_string(round) + ".png"));
    std::thread picture([&] { ASSERT_TRUE(scene_board_set_image(f.deps, "s1", "r1", png)); });
    std::thread save([&] {
      boards::SceneOverlay settings = f.stored();
      settings.title = title;
      ASSERT_TRUE(scene_board_save(f.deps, "s1", settings));
    });
    picture.join();
    save.join();
    const boards::SceneOverlay stored = f.stored();
    EXPECT_EQ(stored.title, title) << round;
    ASSERT_TRUE(stored.items.contains("r1")) << round;
    EXPECT_EQ(files_in(f.folder()), std::set<std::string>{stored.items.at("r1").image}) << round;
  }
}

// The commands through the entry the shell uses: the arguments the shell hands over live only for
// the call, while the board work runs later on the pool for blocking work. A handler that kept a
// temporary of its awaited expression crashed there in the real program.
TEST(SceneBoardCommands, RegressionTheCommandsOwnTheirArgumentsUntilTheWorkRuns) {
  Fixture f;
  async::Runtime runtime;
  commands::CommandTable table;
  register_scene_board_commands(table, f.deps);
  auto ctx = std::make_shared<commands::CommandContext>();
  ctx->executor = runtime.executor();
  ctx->blocking = runtime.blocking_pool();
  auto invoke = [&](std::string_view name, boost::json::object args) {
    auto promise = std::make_shared<std::promise<commands::CommandResult>>();
    auto future = promise->get_future();
    EXPECT_TRUE(table.invoke(ctx, name, Json(std::move(args)),
                             [promise](commands::CommandResult r) { promise->set_value(std::move(r)); }));
    return future.get();
  };
  for (int round = 0; round < 5; ++round) {
    auto board = invoke("scene_board", {{"id", "s1"}});
    ASSERT_TRUE(board) << board.error();
    EXPECT_EQ(board->at("items").as_array().size(), 2u);
    boost::json::object settings = board->at("settings").as_object();
    settings["title"] = "Titre " + std::to_string(round);
    auto saved = invoke("scene_board_save", {{"id", "s1"}, {"settings", settings}});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->at("settings").at("title"), settings["title"]);
  }
  EXPECT_EQ(invoke("scene_board", {{"id", "nope"}}).error(), "Scène introuvable.");
  EXPECT_FALSE(invoke("scene_board", {}));
  EXPECT_TRUE(table.main_window_only("scene_board_set_image"));
}

// ---- Legends -------------------------------------------------------------------------------------

TEST(ScreenLegendCommands, ReadSaveAndUnknownScreens) {
  TempDir dir;
  screens::Screen screen{.id = "0000000a", .name = "Écran"};
  screens::Item item;
  item.id = "i1";
  item.name = "Intro.mp4";
  item.file = "f-0000000000000000.mp4";
  item.kind = screens::MediaKind::video;
  item.enabled = true;
  item.trigger.value = screens::ScreenTrigger::Follow{};
  screen.items = {item};
  auto store = screens::ScreensStore::create({screen}, {.path = dir / "screens.json", .media_dir = dir / "screens"});
  SceneBoardDeps deps{.screens = store};

  auto view = screen_legend_of(deps, "0000000a");
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->settings, board_view::default_legend_settings());
  EXPECT_EQ(view->items.at(0).text, "Intro");

  boards::SceneOverlay settings = board_view::default_legend_settings();
  settings.items["i1"].image = "f-0123456789abcdef.png";  // a legend has no card pictures
  settings.items["i1"].text = "Coucou";
  settings.items["only-image"].image = "f-0123456789abcdef.png";
  auto saved = screen_legend_save(deps, "0000000a", settings);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->items.at(0).text, "Coucou");
  const std::optional<boards::SceneOverlay> legend = store->find("0000000a")->legend;
  ASSERT_TRUE(legend);
  EXPECT_TRUE(boards::is_short_id(legend->key));
  EXPECT_EQ(legend->items.size(), 1u);
  EXPECT_EQ(legend->items.at("i1").image, "");

  const std::string before = read_text(dir / "screens.json");
  EXPECT_EQ(screen_legend_save(deps, "ffffffff", settings).error(), "Écran introuvable.");
  EXPECT_EQ(read_text(dir / "screens.json"), before);
  EXPECT_EQ(screen_legend_of(deps, "ffffffff").error(), "Écran introuvable.");
}

}  // namespace
}  // namespace trovalen::scene_board::command_tests
