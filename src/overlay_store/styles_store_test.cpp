#include "overlay_store/styles_store.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/store_contract_test.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "overlay_store/builtin_templates.h"
#include "overlay_store/store.h"
#include "overlay_store/style_commands.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// An entry; `members` replaces the design and creation time.
std::string entry_json(std::string_view id, std::string_view name,
                       std::string_view members = R"("design": 3, "created_ms": 9)") {
  return fmt::format(R"({{"id": "{}", "name": "{}", "style": {{"radius": 4}}, {}}})", id, name, members);
}

std::vector<std::string> names_of(const SavedStyleList& list) {
  std::vector<std::string> names;
  for (const auto& style : list) names.push_back(style.name);
  return names;
}

TEST(SavedStyleNames, AreCleanedToOneSpaceBetweenWordsAndFortyCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"  Mon   style ", "Mon style"},
      {"Mon\t\n\xE2\x80\x83style", "Mon style"},  // tab, line feed and an em space
      {"\xE2\x80\x8B  \xE2\x80\x8B", ""},         // zero-width spaces only
      {"   ", ""},
      {std::string(60, 'a'), std::string(40, 'a')},
      {std::string(39, 'a') + " b", std::string(39, 'a')},
      {"Néon  Pro", "Néon Pro"},
  };
  for (const auto& [input, cleaned] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(clean_style_name(input), cleaned);
  }
}

class SavedStylesLoad : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path path() const { return dir.path() / kStylesFileName; }
};

TEST_F(SavedStylesLoad, EntriesThatCannotBeKeptAreSkippedTheFirstOfAClashWinning) {
  std::vector<std::string> elements = {
      entry_json("a1", "A"),
      entry_json("a2", "a"),  // the same name ignoring case
      entry_json("Abc", "Majuscules"),
      entry_json("", "Vide"),
      entry_json("a1", "Autre"),  // the same id
      entry_json("a3", "  "),
      entry_json("a4", "Fraction", R"("design": 3, "created_ms": 1.5)"),
      R"({"id": "a5", "name": "Sans style", "design": 1, "created_ms": 1})",
      R"(["a6", "Liste", 65, {"uppercase": true}, 7, 1])",
      R"(["a7", "Courte", 1, {}])",
      entry_json("a8", "Double", R"("design": 3, "created_ms": 9, "id": "a9")"),
      entry_json("d1", "Ancien 65", R"("design": 65, "created_ms": 9, "dv": 1)"),
      entry_json("d2", "Actuel 65", R"("design": 65, "created_ms": 9, "dv": 2)"),
      entry_json("d3", "Zéro", R"("design": 0, "created_ms": 9)"),
      entry_json("d4", "Quatre-vingt-dix", R"("design": 90, "created_ms": 9)"),
      entry_json("d5", "Sans dv", R"("design": 66, "created_ms": 9)"),
  };
  std::string text = "[";
  for (const auto& element : elements) text += (text.size() > 1 ? "," : "") + element;
  write_file(path(), text + "]");
  auto loaded = load_saved_styles(dir.path());
  EXPECT_FALSE(loaded.notice);
  const auto list = *loaded.store->snapshot();
  EXPECT_EQ(names_of(list),
            (std::vector<std::string>{"A", "Liste", "Ancien 65", "Actuel 65", "Zéro", "Quatre-vingt-dix", "Sans dv"}));
  EXPECT_EQ(list[1].design, 43);
  EXPECT_EQ(list[1].style.uppercase, true);
  std::vector<int> designs;
  for (std::size_t i = 2; i < list.size(); ++i) designs.push_back(list[i].design);
  EXPECT_EQ(designs, (std::vector<int>{43, 65, 1, 1, 58}));
  for (const auto& style : list) EXPECT_EQ(style.dv, 2);
  EXPECT_EQ(list[0].style.radius, 4);
  EXPECT_EQ(list[0].created_ms, 9u);
  EXPECT_EQ(read_file(path()), text + "]") << "a load alone writes nothing";
}

TEST_F(SavedStylesLoad, TheFiftyFirstEntryIsSkippedAndAByteOrderMarkIsReadOver) {
  std::string text = "\xEF\xBB\xBF[";
  for (int i = 0; i < 51; ++i) text += (i > 0 ? "," : "") + entry_json(fmt::format("s{}", i), fmt::format("S{}", i));
  write_file(path(), text + "]");
  auto loaded = load_saved_styles(dir.path());
  EXPECT_FALSE(loaded.notice);
  ASSERT_EQ(loaded.store->snapshot()->size(), kMaxSavedStyles);
  EXPECT_EQ(loaded.store->snapshot()->back().name, "S49");
}

// A damaged overlay-styles.json gave way to its ".bak", but the backup's entries were never
// written back: the damaged file was set aside, so the next start found no file at all.
TEST_F(SavedStylesLoad, AnObjectInPlaceOfTheListTakesTheBackupAndWritesItBack) {
  write_file(path(), R"({"id": "a1"})");
  write_file(jsonfile::json_backup_path(path()), "[" + entry_json("b1", "Sauvé") + "]");
  auto loaded = load_saved_styles(dir.path());
  EXPECT_EQ(names_of(*loaded.store->snapshot()), (std::vector<std::string>{"Sauvé"}));
  EXPECT_EQ(loaded.notice,
            "Le fichier overlay-styles.json était illisible : sa version précédente a été reprise (le fichier abîmé "
            "est mis de côté).");
  fs::remove(jsonfile::json_backup_path(path()));
  EXPECT_EQ(names_of(*load_saved_styles(dir.path()).store->snapshot()), (std::vector<std::string>{"Sauvé"}));
}

TEST_F(SavedStylesLoad, TheFileHoldsTheEntryKeysInOrder) {
  SavedStyleStore store(path(), {});
  OverlayStyle style;
  style.align = StyleAlign::center;
  style.scale = 120;
  ASSERT_TRUE(store.save("Mon style", 4, style, 77));
  const auto& saved = store.snapshot()->front();
  EXPECT_EQ(read_file(path()), fmt::format(R"([
  {{
    "id": "{}",
    "name": "Mon style",
    "design": 4,
    "style": {{
      "scale": 120,
      "align": "center"
    }},
    "created_ms": 77,
    "dv": 2
  }}
])",
                                           saved.id));
  ASSERT_TRUE(store.remove(saved.id));
  EXPECT_EQ(read_file(path()), "[]");
}

class StyleCommands : public ::testing::Test {
 protected:
  TempDir dir;
  async::Runtime runtime;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'000);
  std::shared_ptr<SavedStyleStore> styles = load_saved_styles(dir.path()).store;
  std::shared_ptr<OverlayInstanceStore> instances = load_overlay_instances(dir.path(), 1).store;
  std::vector<Json> changes;

  StyleCommands() {
    instances->set_change_listener(
        [this](const InstanceList& list) { changes.push_back(write_overlay_instances(list)); });
    register_style_commands(table, {styles, instances, clock});
    ctx->executor = runtime.executor();
  }
  ~StyleCommands() override { runtime.stop_and_join(); }

  commands::CommandResult call(std::string_view name, std::string_view args) {
    return runtime.run_blocking(table.call(ctx, name, json::parse_strict(args).value()));
  }
  Json ok(std::string_view name, std::string_view args) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply) << name << ": " << reply.error();
    return reply ? *reply : Json();
  }
  std::string error(std::string_view name, std::string_view args) {
    auto reply = call(name, args);
    EXPECT_FALSE(reply) << name;
    return reply ? std::string() : reply.error();
  }
  Json save(std::string_view name, int design = 5, std::string_view style = "{}") {
    return ok("overlay_styles_save",
              fmt::format(R"({{"name": "{}", "design": {}, "style": {}}})", name, design, style));
  }
};

TEST_F(StyleCommands, TheTemplateListIsTheBuiltInGalleryInItsExchangedForm) {
  const Json list = ok("overlay_templates_list", "{}");
  ASSERT_EQ(list.as_array().size(), builtin_templates().size());
  for (std::size_t i = 0; i < list.as_array().size(); ++i) {
    EXPECT_EQ(list.at(i), write_style_template(builtin_templates()[i]));
  }
  std::vector<std::string_view> keys;
  for (const auto& member : list.at(0).as_object()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string_view>{"id", "name", "tag", "kinds", "design", "style"}));
  EXPECT_EQ(list.at(51).at("kinds"), json::parse_strict(R"(["wheel", "loup_louve"])").value());
}

TEST_F(StyleCommands, SavingUnderANameThatDiffersInCaseOverwritesInPlace) {
  const Json first = save("Mon Style", 5, R"({"scale": 120, "shadow": true})");
  EXPECT_EQ(json::to_compact(first.at("style")), R"({"scale":120,"shadow_mode":"soft"})");
  EXPECT_EQ(first.at("created_ms"), 1'000u);
  save("Autre");
  clock->set(2'000);
  const Json again = save("  mon   style ", 90, R"({"radius": 3})");
  EXPECT_EQ(again.at("id"), first.at("id"));
  EXPECT_EQ(again.at("created_ms"), 1'000u);
  EXPECT_EQ(again.at("name"), "mon style");
  EXPECT_EQ(again.at("design"), 1);
  EXPECT_EQ(json::to_compact(again.at("style")), R"({"radius":3})");
  const Json list = ok("overlay_styles_list", "{}");
  ASSERT_EQ(list.as_array().size(), 2u);
  EXPECT_EQ(list.at(0), again);
  // What the commands answered is what the next start reads.
  EXPECT_EQ(write_saved_styles(*load_saved_styles(dir.path()).store->snapshot()), list);
}

TEST_F(StyleCommands, ErrorsAreWordForWord) {
  const std::string id = std::string(save("Un").at("id").as_string());
  save("Deux");
  struct Case {
    const char* command;
    std::string args;
    const char* error;
  };
  const Case cases[] = {
      {"overlay_styles_save", R"({"name": " \u200b ", "design": 1, "style": {}})", "Nom requis."},
      {"overlay_styles_rename", fmt::format(R"({{"id": "{}", "name": "   "}})", id), "Nom requis."},
      {"overlay_styles_rename", fmt::format(R"({{"id": "{}", "name": "DEUX"}})", id), "Un style porte déjà ce nom."},
      {"overlay_styles_rename", R"({"id": "absent", "name": "deux"})", "Un style porte déjà ce nom."},
      {"overlay_styles_rename", R"({"id": "absent", "name": "Trois"})", "Style introuvable."},
      {"overlay_styles_delete", R"({"id": "absent"})", "Style introuvable."},
      {"overlay_styles_apply_all", R"({"id": "absent"})", "Style introuvable."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(error(c.command, c.args), c.error);
  }
  EXPECT_FALSE(call("overlay_styles_save", R"({"name": "x", "design": 256, "style": {}})"));
  EXPECT_FALSE(call("overlay_styles_save", R"({"name": "x", "design": 1})"));
  // Renaming to its own name in another case is no clash.
  EXPECT_EQ(ok("overlay_styles_rename", fmt::format(R"({{"id": "{}", "name": "UN"}})", id)).at("name"), "UN");
  EXPECT_TRUE(ok("overlay_styles_delete", fmt::format(R"({{"id": "{}"}})", id)).is_null());
  EXPECT_EQ(error("overlay_styles_delete", fmt::format(R"({{"id": "{}"}})", id)), "Style introuvable.");
}

TEST_F(StyleCommands, TheFiftyFirstNewNameIsRefusedButAnOverwriteStillSaves) {
  for (int i = 0; i < 50; ++i) save(fmt::format("S{}", i));
  const std::string file = read_file(dir.path() / kStylesFileName);
  EXPECT_EQ(error("overlay_styles_save", R"({"name": "Neuf", "design": 1, "style": {}})"), "50 styles au maximum.");
  EXPECT_EQ(read_file(dir.path() / kStylesFileName), file);
  EXPECT_EQ(save("s7", 78).at("design"), 78);
}

TEST_F(StyleCommands, AFailedWriteLeavesTheListAsItWas) {
  save("Un");
  const Json before = ok("overlay_styles_list", "{}");
  fs::remove(dir.path() / kStylesFileName);
  fs::create_directories(dir.path() / kStylesFileName / "occupé");  // a folder where the file goes
  const std::string failed = error("overlay_styles_save", R"({"name": "Deux", "design": 1, "style": {}})");
  EXPECT_TRUE(failed.starts_with("Impossible d'enregistrer les styles : ")) << failed;
  EXPECT_TRUE(
      error("overlay_styles_delete", fmt::format(R"({{"id": "{}"}})", std::string(before.at(0).at("id").as_string())))
          .starts_with("Impossible d'enregistrer les styles : "));
  EXPECT_EQ(ok("overlay_styles_list", "{}"), before);
}

TEST_F(StyleCommands, ApplyingToAllGivesEveryOverlayTheLookAndDesign) {
  const std::string id =
      std::string(save("Néon", 12, R"({"accent": "#00E5FF", "elements": {"nick": {"x": 3}}})").at("id").as_string());
  EXPECT_EQ(ok("overlay_styles_apply_all", fmt::format(R"({{"id": "{}"}})", id)), 3);
  const auto list = *instances->snapshot();
  for (const auto& instance : list) {
    EXPECT_EQ(instance.design, 12);
    EXPECT_EQ(json::to_compact(write_overlay_style(instance.style)),
              R"({"accent":"#00e5ff","elements":{"nick":{"x":3}}})");
  }
  EXPECT_EQ(list[1].name, "Top combo") << "nothing else changes";
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes.back(), write_overlay_instances(*load_overlay_instances(dir.path(), 2).store->snapshot()));
  EXPECT_FALSE(instances->default_boards());
}

TEST_F(StyleCommands, ApplyingToNoOverlayAnswersZeroAndStillWritesTheList) {
  const std::string id = std::string(save("Néon").at("id").as_string());
  auto empty = std::make_shared<OverlayInstanceStore>(dir.path() / kInstancesFileName, InstanceList{}, true);
  std::size_t announced = 0;
  empty->set_change_listener([&](const InstanceList&) { ++announced; });
  commands::CommandTable other;
  register_style_commands(other, {styles, empty, clock});
  EXPECT_EQ(runtime
                .run_blocking(other.call(ctx, "overlay_styles_apply_all",
                                         json::parse_strict(fmt::format(R"({{"id": "{}"}})", id)).value()))
                .value(),
            0);
  EXPECT_EQ(read_file(dir.path() / kInstancesFileName), "[]");
  EXPECT_EQ(announced, 1u);
}

// The store's file contract, through the start-up load.
struct SavedStylesStoreFile {
  using Store = LoadedStyles;
  static fs::path file_name() { return std::string(kStylesFileName); }
  static std::string sample_text() { return "[" + entry_json("a1", "Échantillon") + "]"; }
  static Store load(const fs::path& folder) { return load_saved_styles(folder); }
  static bool holds_defaults(const Store& store) { return store.store->snapshot()->empty(); }
  static bool holds_sample(const Store& store) {
    return names_of(*store.store->snapshot()) == std::vector<std::string>{"Échantillon"};
  }
  static void change_and_save(Store& store) { (void)store.store->save("Autre", 1, {}, 1); }
};

}  // namespace
}  // namespace trovalen::overlay_store

TROVALEN_STORE_FILE_CONTRACT(SavedStyles, trovalen::overlay_store::SavedStylesStoreFile);
