#include "async/runtime.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/json.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "creation_kit/image_names.h"
#include "creations/creations_commands.h"
#include "creations/images.h"
#include "creations/load.h"
#include "creations/routes.h"
#include "fakes/temp_dir.h"
#include "overlay/file_responder.h"
#include "overlay/later_answer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <thread>

namespace trovalen::creations {
namespace commands_test {

namespace fs = std::filesystem;
namespace bj = boost::json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kPngHead("\x89PNG\r\n\x1a\n", 8);
const std::string kJpegHead("\xFF\xD8\xFF\xE0", 4);

// Keys drawn from a queue the test fills, then counting.
class Ids {
 public:
  void queue(std::string id) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(id));
  }
  NewShortId source() {
    return [this] {
      std::lock_guard lock(mutex_);
      if (!queued_.empty()) {
        std::string id = queued_.front();
        queued_.pop_front();
        return id;
      }
      return fmt::format("{:08x}", next_++);
    };
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> queued_;
  std::uint32_t next_ = 0x10000000;
};

class CreationCommands : public ::testing::Test {
 protected:
  CreationCommands() {
    ctx_->ui = &ui_;
    ctx_->executor = runtime_.executor();
    ctx_->blocking = runtime_.blocking_pool();
    store_ = load_creations(dir_.path(), ids_.source()).store;
    store_->set_change_hook([this](const CreationList& list) {
      emit_json_text_or_log(ui_, "creations_changed", write_creations_compact(list));
    });
    register_creation_commands(table_, {.edit = {.store = store_, .clock = clock_, .new_id = ids_.source()},
                                        .scenes = [this] { return scenes_; },
                                        .cutout = std::make_shared<CutoutService>(no_engine_loader(), clock_),
                                        .packs = packs_not_available(dir_.path() / "jeux", dir_.path() / "voix")});
  }
  ~CreationCommands() override { runtime_.stop_and_join(); }

  commands::CommandResult call(std::string_view name, bj::object args = {}) {
    return runtime_.run_blocking(table_.call(ctx_, name, std::move(args)));
  }
  bj::value ok(std::string_view name, bj::object args = {}) {
    auto result = call(name, std::move(args));
    EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error());
    return result ? *result : bj::value();
  }
  std::string refused(std::string_view name, bj::object args = {}) {
    auto result = call(name, std::move(args));
    EXPECT_FALSE(result) << name << " answered " << (result ? json::to_compact(*result) : "");
    return result ? std::string() : result.error();
  }
  std::string create(std::string_view name = "Page") {
    return std::string(ok("creations_create", {{"name", name}, {"format", "paysage"}}).at("key").as_string());
  }
  Creation stored(std::string_view key) { return store_->find_creation(key).value(); }
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const Creation& c : *store_->snapshot()) out.push_back(c.key);
    return out;
  }
  fs::path folder(std::string_view key) const { return dir_.path() / "creation-images" / key; }
  // A picture file of `bytes` bytes in the test's own folder.
  fs::path picture_file(std::string_view name, std::string_view head, std::size_t bytes = 64) {
    std::string content(head);
    content.resize(std::max(bytes, content.size()), 'x');
    const fs::path path = dir_.path() / "source" / name;
    write_file(path, content);
    return path;
  }
  std::string add_picture(const std::string& key) {
    auto name = ok("creations_add_image", {{"key", key}, {"path", picture_file("p.png", kPngHead).string()}});
    return std::string(name.as_string());
  }
  // Saves the creation with one image element naming `file`.
  void save_with_image(const std::string& key, std::string_view file) {
    bj::object creation = json::to_json(stored(key)).as_object();
    creation["elements"] =
        bj::parse(fmt::format(R"([{{"id":"aaaaaaaa","kind":{{"type":"image","file":"{}","fit":"remplir"}}}}])", file));
    ok("creations_save", {{"creation", creation}});
  }

  TempDir dir_;
  async::Runtime runtime_;
  RecordingUiEvents ui_;
  commands::CommandTable table_;
  std::shared_ptr<commands::CommandContext> ctx_ = std::make_shared<commands::CommandContext>();
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(1'000);
  Ids ids_;
  presets::PresetsFile scenes_;
  std::shared_ptr<CreationsStore> store_;
};

// ---- Pages, tiles and WIN pages -------------------------------------------------------------

TEST_F(CreationCommands, FiftyPagesAtMostWinPagesNotCounted) {
  std::string first;
  for (int i = 0; i < 49; ++i) first = create();
  ok("creations_add_win", {{"key", first}, {"elements", bj::array{}}});
  const std::string last = create("  ");
  EXPECT_EQ(keys().back(), last);
  EXPECT_EQ(stored(last).name, "Mon overlay");
  EXPECT_EQ(refused("creations_create", {{"name", "x"}, {"format", "portrait"}}), "50 créations au maximum.");
  EXPECT_EQ(refused("creations_duplicate", {{"key", first}}), "50 créations au maximum.");
  EXPECT_EQ(refused("creations_add_page", {{"key", first}}), "50 pages au maximum en tout (toutes tuiles comprises).");
  EXPECT_EQ(store_->snapshot()->size(), 51u);
}

TEST_F(CreationCommands, TwentyPagesInATileAtMost) {
  const std::string head = create("Tuile");
  ok("creations_set_game", {{"key", head}, {"game", " minecraft "}});
  std::string page;
  for (int i = 0; i < 19; ++i)
    page = std::string(ok("creations_add_page", {{"key", i ? page : head}}).at("key").as_string());
  const Creation added = stored(page);
  EXPECT_EQ(added.tile_of, head);
  EXPECT_EQ(added.name, "Tuile");
  EXPECT_EQ(added.game, "minecraft");
  EXPECT_EQ(refused("creations_add_page", {{"key", page}}), "20 pages au maximum dans une tuile.");
}

TEST_F(CreationCommands, WinPagesFollowTheirRules) {
  const std::string page = create("Scène");
  auto win = ok("creations_add_win",
                {{"key", page}, {"elements", bj::parse(R"([{"id":"zz","kind":{"type":"text","text":"Gagné"}}])")}});
  const std::string win_key(win.at("key").as_string());
  EXPECT_EQ(stored(win_key).win_of, page);
  EXPECT_EQ(stored(win_key).name, "Scène");
  EXPECT_TRUE(is_short_id(stored(win_key).elements.at(0).id)) << "the WIN page's elements are normalised";
  EXPECT_EQ(refused("creations_add_win", {{"key", win_key}, {"elements", bj::array{}}}),
            "Cette page est déjà une page WIN.");
  EXPECT_EQ(refused("creations_add_win", {{"key", page}, {"elements", bj::array{}}}),
            "Cette création a déjà sa page WIN.");
  EXPECT_EQ(refused("creations_add_win", {{"key", "99999999"}, {"elements", bj::array{}}}), "Création introuvable.");
  EXPECT_EQ(refused("creations_duplicate", {{"key", win_key}}),
            "Une page WIN se duplique avec sa création : duplique la création.");
  // Naming the WIN page renames its page too; the game goes to pages only.
  ok("creations_rename", {{"key", win_key}, {"name", "Nouveau"}});
  EXPECT_EQ(stored(page).name, "Nouveau");
  EXPECT_EQ(stored(win_key).name, "Nouveau");
  ok("creations_set_game", {{"key", win_key}, {"game", "gta"}});
  EXPECT_EQ(stored(page).game, "gta");
  EXPECT_EQ(stored(win_key).game, "");
  EXPECT_EQ(refused("creations_set_game", {{"key", page}, {"game", "Minecraft"}}), "Jeu inconnu.");
}

TEST_F(CreationCommands, DeletingAFirstPagePromotesTheNextAndTakesItsWinPage) {
  const std::string other = create("Autre");
  const std::string a = create("A");
  const std::string b = std::string(ok("creations_add_page", {{"key", a}}).at("key").as_string());
  const std::string c = std::string(ok("creations_add_page", {{"key", a}}).at("key").as_string());
  const std::string w =
      std::string(ok("creations_add_win", {{"key", a}, {"elements", bj::array{}}}).at("key").as_string());
  const std::string bw =
      std::string(ok("creations_add_win", {{"key", b}, {"elements", bj::array{}}}).at("key").as_string());
  const std::string picture = add_picture(a);
  ASSERT_TRUE(fs::exists(folder(a) / picture));

  auto list = ok("creations_delete", {{"key", a}});
  EXPECT_EQ(list.as_array().size(), 4u);
  EXPECT_EQ(keys(), (std::vector<std::string>{other, b, c, bw}));
  EXPECT_EQ(stored(b).tile_of, "");
  EXPECT_EQ(stored(c).tile_of, b);
  EXPECT_EQ(stored(bw).win_of, b);
  EXPECT_FALSE(store_->find_creation(w));
  EXPECT_FALSE(fs::exists(folder(a)));
  EXPECT_FALSE(read_creation_image(*store_, a, picture));
  EXPECT_EQ(refused("creations_delete", {{"key", "99999999"}}), "Création introuvable.");
  // A WIN page alone, then a whole tile from any of its pages.
  ok("creations_delete", {{"key", bw}});
  EXPECT_EQ(keys(), (std::vector<std::string>{other, b, c}));
  ok("creations_delete_tile", {{"key", c}});
  EXPECT_EQ(keys(), (std::vector<std::string>{other}));
}

TEST_F(CreationCommands, SavingNormalisesKeepsLinksAndGameAndKeepsDroppedPicturesReadable) {
  const std::string head = create();
  const std::string page = std::string(ok("creations_add_page", {{"key", head}}).at("key").as_string());
  ok("creations_set_game", {{"key", head}, {"game", "gta"}});
  const std::string picture = add_picture(page);
  save_with_image(page, picture);
  clock_->set(5'000);
  bj::object edited = json::to_json(stored(page)).as_object();
  edited["tile_of"] = "";
  edited["game"] = "autre";
  edited["win_of"] = head;
  edited["name"] = "   ";
  edited["elements"] = bj::array{};
  auto saved = ok("creations_save", {{"creation", edited}});
  const Creation now = stored(page);
  EXPECT_EQ(now.tile_of, head);
  EXPECT_EQ(now.game, "gta");
  EXPECT_EQ(now.win_of, "");
  EXPECT_EQ(now.name, "Mon overlay");
  EXPECT_EQ(now.updated_ms, 5'000u);
  EXPECT_EQ(json::to_json(now), saved);
  EXPECT_TRUE(read_creation_image(*store_, page, picture)) << "a dropped picture stays readable until restart";
  EXPECT_TRUE(fs::exists(folder(page) / picture));
  edited["key"] = "99999999";
  const auto before = read_file(dir_.path() / "creations.json");
  EXPECT_EQ(refused("creations_save", {{"creation", edited}}), "Création introuvable.");
  EXPECT_EQ(read_file(dir_.path() / "creations.json"), before);
  EXPECT_NE(refused("creations_save", {{"creation", bj::parse(R"({"elements": [{"kind": {"type": "throne"}}]})")}}),
            "");
}

TEST_F(CreationCommands, SavingDropsTheEditsOfRulesThatLeftTheirScene) {
  presets::Preset scene;
  scene.id = "s1";
  scene.rules.push_back(presets::Rule{.id = "r1"});
  scenes_.presets.push_back(scene);
  const std::string key = create();
  bj::object creation = json::to_json(stored(key)).as_object();
  creation["elements"] = bj::parse(
      R"([{"kind":{"type":"grid","scene":"s1","cases":{"r1":{"text":"a"},"r9":{"text":"b"}}}},
          {"kind":{"type":"grid","scene":"s2","cases":{"r1":{"text":"a"},"r9":{"text":"b"}}}}])");
  ok("creations_save", {{"creation", creation}});
  const Creation now = stored(key);
  EXPECT_EQ(std::get<GridKind>(now.elements[0].kind.value).cases.size(), 1u);
  EXPECT_EQ(std::get<GridKind>(now.elements[1].kind.value).cases.size(), 2u) << "a scene that no longer exists";
}

// The cases come from the scenes as they are at each call; a scene that is not there is null and
// an argument that is not text is refused before anything runs.
TEST_F(CreationCommands, GridCasesFollowTheScenes) {
  EXPECT_TRUE(ok("creations_grid_cases", {{"scene", "s1"}}).is_null());
  presets::Preset scene;
  scene.id = "s1";
  scene.rules.push_back(presets::Rule{.id = "r1", .enabled = true, .trigger = presets::Follow{}});
  scenes_.presets.push_back(scene);
  EXPECT_EQ(bj::serialize(ok("creations_grid_cases", {{"scene", "s1"}})),
            R"([{"rule":"r1","icon":"follow","gift_id":null,"name":"Follow","coins":null,"text":"Follow",)"
            R"("custom":null,"hidden":false}])");
  scenes_.presets[0].rules[0].enabled = false;
  EXPECT_EQ(bj::serialize(ok("creations_grid_cases", {{"scene", "s1"}})), "[]");
  EXPECT_NE(refused("creations_grid_cases", {{"scene", 12}}), "");
}

TEST_F(CreationCommands, DuplicatingCopiesTheWinPageAndThePictures) {
  const std::string head = create("Mon overlay");
  ok("creations_set_game", {{"key", head}, {"game", "gta"}});
  const std::string page = std::string(ok("creations_add_page", {{"key", head}}).at("key").as_string());
  const std::string win =
      std::string(ok("creations_add_win", {{"key", page}, {"elements", bj::array{}}}).at("key").as_string());
  const std::string picture = add_picture(page);
  save_with_image(page, picture);
  const std::string win_picture = add_picture(win);
  save_with_image(win, win_picture);

  auto copy = ok("creations_duplicate", {{"key", page}});
  const std::string copy_key(copy.at("key").as_string());
  const Creation made = stored(copy_key);
  EXPECT_EQ(made.name, "Mon overlay (copie)");
  EXPECT_EQ(made.tile_of, "") << "a copy is the first page of a tile of its own";
  EXPECT_EQ(made.game, "gta");
  EXPECT_EQ(made.elements, stored(page).elements);
  EXPECT_TRUE(fs::exists(folder(copy_key) / picture));
  const Creation& win_copy = store_->snapshot()->back();
  EXPECT_EQ(win_copy.win_of, copy_key);
  EXPECT_EQ(win_copy.name, made.name);
  EXPECT_TRUE(fs::exists(folder(win_copy.key) / win_picture));
  EXPECT_EQ(copy_name("abcdefghijklmnopqrstuvwxyz012345  6789"), "abcdefghijklmnopqrstuvwxyz012345 (copie)");
  EXPECT_EQ(copy_name("abcdefghijklmnopqrstuvwxyz01234   "), "abcdefghijklmnopqrstuvwxyz01234 (copie)");
}

TEST_F(CreationCommands, ADuplicateWhosePicturesCannotBeCopiedLeavesNothingBehind) {
  const std::string page = create();
  const std::string win =
      std::string(ok("creations_add_win", {{"key", page}, {"elements", bj::array{}}}).at("key").as_string());
  save_with_image(page, add_picture(page));
  save_with_image(win, add_picture(win));
  const auto before = keys();
  // The WIN page copy's folder cannot be made: a file holds its name.
  ids_.queue("c0c0c0c0");
  ids_.queue("d0d0d0d0");
  write_file(folder("d0d0d0d0"), "in the way");
  const std::string error = refused("creations_duplicate", {{"key", page}});
  EXPECT_TRUE(error.starts_with("Les images de la création n'ont pas pu être copiées (")) << error;
  EXPECT_EQ(keys(), before);
  EXPECT_FALSE(fs::exists(folder("c0c0c0c0")));
}

TEST_F(CreationCommands, ListingAndEventsAfterARestart) {
  const std::string key = create("Persistée");
  ok("creations_add_win", {{"key", key}, {"elements", bj::array{}}});
  const std::string picture = add_picture(key);
  save_with_image(key, picture);
  auto events = ui_.named("creations_changed");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().payload, ok("creations_list"));
  auto restarted = load_creations(dir_.path(), ids_.source());
  EXPECT_FALSE(restarted.warning);
  EXPECT_EQ(*restarted.store->snapshot(), *store_->snapshot());
  sweep_creation_images(*restarted.store, 1'700'000'000);
  EXPECT_TRUE(read_creation_image(*restarted.store, key, picture));
  EXPECT_TRUE(fs::exists(folder(key) / picture));
}

TEST_F(CreationCommands, EightConcurrentCommandsLoseNone) {
  const std::string key = create();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, key] {
      auto page = runtime_.run_blocking(table_.call(ctx_, "creations_add_page", bj::object{{"key", key}}));
      EXPECT_TRUE(page) << page.error();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(store_->snapshot()->size(), 9u);
  EXPECT_EQ(read_creations_file(read_file(dir_.path() / "creations.json")).value().creations.size(), 9u);
}

// ---- Pictures -------------------------------------------------------------------------------

TEST(CreationPictureNames, TheTwoFormsOfName) {
  struct Case {
    const char* name;
    bool library;
    bool creation;
  };
  const Case cases[] = {
      {"b-0123456789ab.png", true, false},       {"b-0123456789ab.webp", true, false},
      {"b-0123456789ab.jpg", true, false},       {"b-0123456789AB.png", false, false},
      {"b-0123456789ab.gif", false, false},      {"b-0123456789ab.jpeg", false, false},
      {"b-0123456789a.png", false, false},       {"b-0123456789ab.png.png", false, false},
      {"f-0123456789abcdef.gif", false, true},   {"f-0123456789abcdef.webp", false, true},
      {"f-0123456789abcdef.mp4", false, false},  {"f-0123456789ABCDEF.png", false, false},
      {"f-0123456789abcdef.png/", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_library_image_name(c.name), c.library) << c.name;
    EXPECT_EQ(is_creation_image_name(c.name), c.creation) << c.name;
  }
}

TEST(CreationPictureNames, TheFilesThatElementsCount) {
  auto elements = read_elements(bj::parse(R"([
      {"kind":{"type":"image","file":"b-0123456789ab.png","fit":"remplir"}},
      {"kind":{"type":"image","file":"f-b000000000000000.png","fit":"remplir"}},
      {"kind":{"type":"image","file":"f-b000000000000000.png","fit":"remplir"}},
      {"kind":{"type":"case","look":{"kind":"cadre","file":"f-c000000000000000.png"},"text":"","picture":"",
               "background":{"kind":"image","file":"f-d000000000000000.png","blur":0,"fit":"remplir"}}},
      {"kind":{"type":"case","look":{"kind":"forme","shape":"cercle"},"text":""}},
      {"kind":{"type":"grid","look":{"kind":"cadre","file":"f-e000000000000000.png"},
               "cases":{"r1":{"image":"b-0123456789ab.png"},"r2":{"image":""}}}},
      {"kind":{"type":"gift","gift_id":1}}])"))
                      .value();
  EXPECT_EQ(list_creation_images(elements),
            (std::vector<std::string>{"b-0123456789ab.png", "f-b000000000000000.png", "f-c000000000000000.png",
                                      "f-d000000000000000.png", "f-e000000000000000.png"}));
}

TEST_F(CreationCommands, AddingPictureFiles) {
  const std::string key = create();
  struct Case {
    std::string file;
    std::string head;
    std::size_t bytes;
    std::string answer;  // the error, or the extension of the new name
  };
  const Case cases[] = {
      {"a.png", kPngHead, kMaxPictureBytes, ".png"},
      {"b.png", kPngHead, kMaxPictureBytes + 1, "Image trop lourde (20 Mo maximum)."},
      {"photo.JPEG", kJpegHead, 100, ".jpg"},
      {"fake.gif", kPngHead, 100, std::string(kNotAPicture)},
      {"clip.mp4",
       std::string("\0\0\0\x18"
                   "ftypisom",
                   12),
       100, std::string(kNotAPicture)},
      {"noext", kPngHead, 100, std::string(kNotAPicture)},
  };
  for (const Case& c : cases) {
    auto result = call("creations_add_image", {{"key", key}, {"path", picture_file(c.file, c.head, c.bytes).string()}});
    if (c.answer.starts_with(".")) {
      ASSERT_TRUE(result) << c.file << ": " << result.error();
      const std::string name(result->as_string());
      EXPECT_TRUE(is_creation_image_name(name) && name.ends_with(c.answer)) << name;
      EXPECT_TRUE(read_creation_image(*store_, key, name)) << "readable before any save";
    } else {
      ASSERT_FALSE(result) << c.file;
      EXPECT_EQ(result.error(), c.answer) << c.file;
    }
  }
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder(key))) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u) << "the refused copies (the video) are gone again";
  EXPECT_EQ(refused("creations_add_image", {{"key", key}, {"path", (dir_.path() / "missing.png").string()}}),
            "Fichier introuvable : « missing.png ».");
  EXPECT_EQ(refused("creations_add_image", {{"key", key}, {"path", dir_.path().string()}}),
            "« " + dir_.path().filename().string() +
                " » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier.");
  EXPECT_EQ(refused("creations_add_image", {{"key", "99999999"}, {"path", picture_file("c.png", kPngHead).string()}}),
            "Création introuvable.");
  EXPECT_FALSE(fs::exists(folder("99999999")));
}

// Regression: a good picture on a full or read-only data folder was answered « Ce fichier n'est pas
// une image (PNG, JPG, WebP ou GIF). »: each way a picture comes in says the disk's cause, leaves
// no file behind, and takes the same picture once the disk takes it.
TEST_F(CreationCommands, RegressionAPictureTheDiskRefusesSaysTheCause) {
  const std::string from = create("Origine");
  const std::string shared = add_picture(from);
  save_with_image(from, shared);
  const std::string key = create();
  const fs::path source = picture_file("photo.png", kPngHead);
  const std::string bytes = read_file(source);
  struct Way {
    std::string_view command;
    bj::object args;
  };
  const Way ways[] = {
      {"creations_add_image", {{"key", key}, {"path", source.string()}}},
      {"creations_add_image_data", {{"key", key}, {"png", encode_base64(bytes)}}},
      {"creations_copy_pictures", {{"from", from}, {"to", key}, {"files", bj::array{bj::string(shared)}}}},
  };
  const std::pair<int, std::string_view> disks[] = {
      {ENOSPC, "plus de place sur le disque"},
      {EROFS, "disque en lecture seule"},
  };
  const auto files_in = [&] {
    std::size_t count = 0;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(folder(key), missing)) count += entry.is_regular_file() ? 1 : 0;
    return count;
  };
  for (const auto& [code, cause] : disks) {
    for (const Way& way : ways) {
      SCOPED_TRACE(fmt::format("{}, {}", way.command, cause));
      const std::size_t before = files_in();
      {
        files::WriteFailureForTesting refusing(folder(key), std::error_code(code, std::system_category()));
        EXPECT_EQ(refused(way.command, way.args), fmt::format("Image impossible à enregistrer ({}).", cause));
      }
      EXPECT_EQ(files_in(), before) << "nothing left of the refused copy";
      const bj::value taken = ok(way.command, way.args);
      const bj::value& name = taken.is_array() ? taken.as_array().at(0) : taken;
      ASSERT_TRUE(name.is_string()) << json::to_compact(taken);
      EXPECT_EQ(read_file(folder(key) / std::string(name.as_string())), bytes);
      EXPECT_TRUE(read_creation_image(*store_, key, name.as_string())) << "kept for the creation";
    }
  }
}

// Regression: PNG data went through a predictable file of the shared temporary folder, replaced
// when present; it is now imported from memory.
TEST_F(CreationCommands, AddingPngDataGoesThroughNoSharedTemporaryFile) {
  const std::string key = create();
  const std::string png = kPngHead + std::string(40, 'p');
  const fs::path planted = fs::temp_directory_path() / fmt::format("trovalen-detourage-{}-0.png", ::getpid());
  auto name = ok("creations_add_image_data", {{"key", key}, {"png", encode_base64(png) + "\n"}});
  EXPECT_EQ(read_file(folder(key) / std::string(name.as_string())), png);
  EXPECT_FALSE(fs::exists(planted));
  struct Case {
    std::string png;
    const char* error;
  };
  const Case cases[] = {
      {"data:image/png;base64," + encode_base64(png), "Image invalide."},
      {encode_base64(png).substr(0, encode_base64(png).size() - 1), "Image invalide."},
      {encode_base64(kJpegHead + "xxxxxxx"), "Image invalide (PNG attendu)."},
      {encode_base64("\x89PNG"), "Image invalide (PNG attendu)."},
  };
  for (const Case& c : cases) EXPECT_EQ(refused("creations_add_image_data", {{"key", key}, {"png", c.png}}), c.error);
}

TEST_F(CreationCommands, PicturesAsDataUrls) {
  const std::string key = create();
  const std::string name = add_picture(key);
  auto url = ok("creations_image_data", {{"key", key}, {"file", name}});
  EXPECT_EQ(url.as_string(), "data:image/png;base64," + encode_base64(read_file(folder(key) / name)));
  EXPECT_EQ(refused("creations_image_data", {{"key", key}, {"file", "b-0123456789ab.png"}}), "Image introuvable.");
  EXPECT_EQ(refused("creations_image_data", {{"key", key}, {"file", "f-0000000000000000.png"}}), "Image introuvable.");
  fs::remove(folder(key) / name);
  EXPECT_TRUE(refused("creations_image_data", {{"key", key}, {"file", name}}).starts_with("Image illisible ("));
}

TEST_F(CreationCommands, CopyingPicturesBetweenCreations) {
  const std::string from = create();
  const std::string to = create();
  const std::string uploaded = add_picture(from);
  bj::array twenty_one;
  for (int i = 0; i < 21; ++i) twenty_one.emplace_back("b-0123456789ab.png");
  EXPECT_EQ(refused("creations_copy_pictures", {{"from", "99999999"}, {"to", to}, {"files", twenty_one}}),
            "20 images au maximum.");
  auto names = ok("creations_copy_pictures",
                  {{"from", from}, {"to", to}, {"files", bj::array{"b-0123456789ab.png", bj::string(uploaded)}}});
  ASSERT_EQ(names.as_array().size(), 2u);
  EXPECT_EQ(names.as_array()[0], "b-0123456789ab.png");
  const std::string copied(names.as_array()[1].as_string());
  EXPECT_NE(copied, uploaded);
  EXPECT_TRUE(fs::exists(folder(to) / copied));
  EXPECT_TRUE(read_creation_image(*store_, to, copied));
  EXPECT_EQ(refused("creations_copy_pictures",
                    {{"from", from}, {"to", to}, {"files", bj::array{bj::string(uploaded), "f-0000000000000000.png"}}}),
            "Image inconnue de la création d'origine.");
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder(to))) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "nothing copied by the refused request";
}

// ---- Routes ---------------------------------------------------------------------------------

class RecordingSharedImages final : public SharedImages {
 public:
  std::optional<PictureBytes> library_image(std::string_view name) const override {
    return PictureBytes{"lib:" + std::string(name), "image/png"};
  }
  std::optional<PictureBytes> shared_creation_image(std::string_view key, std::string_view name) const override {
    return PictureBytes{"shared:" + std::string(key) + "/" + std::string(name), "image/webp"};
  }
};

// What the server answers for a route's answer that it awaits.
overlay::Response awaited(overlay::Response response) {
  if (!response.later) return response;
  boost::asio::io_context io;
  auto answered = boost::asio::co_spawn(io, response.later->answer(), boost::asio::use_future);
  io.run();
  return answered.get();
}

TEST_F(CreationCommands, PictureRoutesServeLocalFilesWithRangesThenSharedOnesThen404) {
  const std::string key = create();
  const std::string name = add_picture(key);
  overlay::Headers range;
  range.add("Range", "bytes=2-5");
  overlay::Response local = serve_creation_image(store_.get(), nullptr, key, name, range);
  ASSERT_TRUE(local.file_request) << "a kept picture is served before any save";
  overlay::Response part = overlay::serve_file(*local.file_request);
  EXPECT_EQ(part.status, 206u);
  EXPECT_EQ(part.headers.get("Content-Type"), "image/png");

  const auto shared = std::make_shared<const RecordingSharedImages>();
  const char* refused_names[] = {"../creations.json", "f-0123456789abcdef.png/x", "a/b", ".."};
  for (const char* bad : refused_names) {
    EXPECT_EQ(awaited(serve_creation_image(store_.get(), shared, key, bad, {})).status, 404u) << bad;
  }
  EXPECT_EQ(awaited(serve_creation_image(store_.get(), shared, "ABCDEF12", "f-0123456789abcdef.png", {})).status, 404u);
  EXPECT_EQ(serve_creation_image(store_.get(), nullptr, "aaaaaaaa", "f-0123456789abcdef.png", {}).status, 404u)
      << "no share service";
  overlay::Response remote =
      awaited(serve_creation_image(store_.get(), shared, "aaaaaaaa", "f-0123456789abcdef.png", {}));
  EXPECT_EQ(remote.status, 200u);
  EXPECT_EQ(remote.body, "shared:aaaaaaaa/f-0123456789abcdef.png");
  EXPECT_EQ(remote.headers.get("Cache-Control"), "no-store");
  EXPECT_EQ(remote.headers.get("X-Content-Type-Options"), "nosniff");

  EXPECT_EQ(serve_library_image(nullptr, "b-0123456789ab.png").status, 404u);
  EXPECT_EQ(awaited(serve_library_image(shared, "b-0123456789AB.png")).status, 404u);
  overlay::Response library = awaited(serve_library_image(shared, "b-0123456789ab.png"));
  EXPECT_EQ(library.body, "lib:b-0123456789ab.png");
  EXPECT_EQ(library.headers.get("Cache-Control"), "private, max-age=86400");
  EXPECT_EQ(awaited(serve_library_image(std::make_shared<const NoSharedImages>(), "b-0123456789ab.png")).status, 404u);
}

// ---- Background removal through its commands ------------------------------------------------

TEST_F(CreationCommands, CutoutCommandsWithoutPacks) {
  auto status = ok("cutout_status");
  EXPECT_EQ(status.at("installed"), false);
  EXPECT_EQ(status.at("engine"), false);
  EXPECT_EQ(status.at("in_build"), false) << "a start-up without the runtime never gets the engine";
  EXPECT_EQ(status.at("pack").at("game"), "ia-detourage");
  EXPECT_FALSE(refused("cutout_install", {{"duringZeza", false}}).empty());
  EXPECT_EQ(refused("cutout_mask", {{"rgb", "AAA"}}), "Image préparée invalide.");
  EXPECT_EQ(refused("cutout_mask", {{"rgb", "AAAA\n"}}), "Image préparée invalide.");
  EXPECT_EQ(refused("cutout_mask", {{"rgb", ""}}), "Image préparée invalide (0 octets au lieu de 3145728).");
  EXPECT_EQ(refused("cutout_mask", {{"rgb", encode_base64(std::string(kPreparedPictureBytes - 1, '\0'))}}),
            "Image préparée invalide (3145727 octets au lieu de 3145728).");
  EXPECT_EQ(refused("cutout_mask", {{"rgb", encode_base64(std::string(kPreparedPictureBytes, '\0'))}}),
            "Le détourage n'est pas installé.");
}

}  // namespace commands_test
}  // namespace trovalen::creations
