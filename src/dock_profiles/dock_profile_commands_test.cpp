#include "dock_profiles/dock_profile_commands.h"

#include "async/runtime.h"
#include "base/json.h"
#include "commands/chosen_file_for_test.h"
#include "commands/command_table.h"
#include "dock_profiles/store.h"
#include "fakes/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::dock_profiles {
namespace {

namespace fs = std::filesystem;
using commands::Json;

// The commands over a store in a fresh folder, with an opener that records what it is given.
struct CommandsRig {
  async::Runtime runtime;
  trovalen::testing::TempDir dir;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();
  std::shared_ptr<DockProfileStore> store = load_dock_profiles(dir.path()).store;
  std::vector<std::string> opened;
  std::optional<std::string> open_failure;

  CommandsRig() {
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    register_dock_profile_commands(table, {.store = store, .open_in_browser = [this](std::string_view address) {
                                             opened.emplace_back(address);
                                             if (open_failure)
                                               return std::expected<void, std::string>(std::unexpected(*open_failure));
                                             return std::expected<void, std::string>();
                                           }});
  }

  commands::CommandResult call(std::string_view name, std::string_view args = "{}") {
    return runtime.run_blocking(table.call(ctx, name, *json::parse_strict(args)));
  }
  std::string ok(std::string_view name, std::string_view args = "{}") {
    auto result = call(name, args);
    EXPECT_TRUE(result) << name << " " << args << ": " << result.error();
    return result ? json::to_compact(*result) : std::string();
  }
  std::string error(std::string_view name, std::string_view args = "{}") {
    auto result = call(name, args);
    EXPECT_FALSE(result) << name << " " << args;
    return result ? std::string() : result.error();
  }
  // The id the save of a profile named `name` gets.
  std::string save(std::string_view name) {
    auto result = call("dock_profile_save", fmt::format(R"({{"profile":{{"name":"{}"}}}})", name));
    EXPECT_TRUE(result) << result.error();
    return std::string(result->as_array().at(1).as_string());
  }
  std::uint64_t rev() { return json::parse_strict(ok("dock_profiles_get"))->at("rev").to_number<std::uint64_t>(); }
};

TEST(DockProfileCommands, AnswerTheFileAndTheirFailuresWordForWord) {
  CommandsRig rig;
  EXPECT_EQ(rig.ok("dock_profiles_get"), R"({"version":1,"rev":0,"obs":null,"float":null,"profiles":[]})");

  // A save answers the file and the new id; the profile comes back normalised.
  auto saved =
      rig.call("dock_profile_save", R"({"profile":{"id":"","name":" <Mon>  dock ","look":{"accent":"#ABCDEF"}}})");
  ASSERT_TRUE(saved) << saved.error();
  const auto& pair = saved->as_array();
  ASSERT_EQ(pair.size(), 2u);
  const std::string id(pair[1].as_string());
  EXPECT_EQ(id.size(), 10u);
  EXPECT_EQ(pair[0].at("profiles").at(0).at("id").as_string(), id);
  EXPECT_EQ(pair[0].at("profiles").at(0).at("name").as_string(), "<Mon> dock");
  EXPECT_EQ(pair[0].at("profiles").at(0).at("look").at("accent").as_string(), "#abcdef");
  EXPECT_EQ(rig.rev(), 1u);

  commands::testing::choose_in_save_dialog(*rig.ctx, "/nowhere/x.json");
  const struct {
    const char* name;
    std::string args;
    const char* error;
  } failures[] = {
      {"dock_profile_apply", R"({"id":"p-99999999"})", "Profil introuvable."},
      {"dock_profile_delete", R"({"id":"p-99999999"})", "Profil introuvable."},
      {"dock_profile_set_float", R"({"id":"p-99999999"})", "Profil introuvable."},
      {"dock_profile_export", R"({"id":"p-99999999","path":"/nowhere/x.json"})", "Profil introuvable."},
      {"dock_open_in_browser", R"({"url":"http://localhost:1/k/x/o/dock"})", "Adresse du dock invalide."},
      // Arguments the dispatch refuses before the command runs.
      {"dock_profile_apply", "{}", "Demande de la page refusée : il manque une valeur."},
      {"dock_profile_save", R"({"profile":{"look":{"radius":8.0}}})",
       "Demande de la page refusée : il faut un nombre entier, pas un nombre à virgule."},
      {"dock_profile_save", R"({"profile":"x"})",
       "Demande de la page refusée : il faut un profil du dock (un objet ou une liste), pas un texte (attendu : struct "
       "DockProfile)."},
      {"dock_profile_read_file", R"({"path":5})",
       "Demande de la page refusée : il faut un texte, pas un nombre entier."},
  };
  for (const auto& f : failures) EXPECT_EQ(rig.error(f.name, f.args), f.error) << f.name << " " << f.args;
  EXPECT_EQ(rig.rev(), 1u) << "no failure changes anything";

  ASSERT_NE(rig.ok("dock_profile_apply", fmt::format(R"({{"id":"{}"}})", id)).find(R"("obs":")" + id),
            std::string::npos);
  EXPECT_EQ(rig.error("dock_profile_delete", fmt::format(R"({{"id":"{}"}})", id)),
            "Ce profil est appliqué au dock OBS : applique un autre profil avant de le supprimer.");
  for (std::size_t i = 1; i < 30; ++i) rig.save(fmt::format("n{}", i));
  EXPECT_EQ(rig.error("dock_profile_save", R"({"profile":{}})"), "30 profils au plus : supprime-en un d'abord.");
}

TEST(DockProfileCommands, RevisionStepsFollowWhatThePagesMayShow) {
  CommandsRig rig;
  const std::string a = rig.save("a");
  const std::string b = rig.save("b");
  const auto id = [](const std::string& id) { return fmt::format(R"({{"id":"{}"}})", id); };
  const struct {
    const char* name;
    std::string args;
    std::uint64_t rev_after;
  } steps[] = {
      {"dock_profile_apply", id(a), 3},
      {"dock_profile_apply", id(a), 4},
      {"dock_profile_set_float", "{}", 5},
      {"dock_profile_set_float", R"({"id":null})", 6},
      {"dock_profile_set_float", id(b), 7},
      {"dock_profile_delete", id(b), 8},
      {"dock_profile_save", fmt::format(R"({{"profile":{{"id":"{}","name":"a2"}}}})", a), 9},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name + std::string(" ") + step.args);
    rig.ok(step.name, step.args);
    EXPECT_EQ(rig.rev(), step.rev_after);
  }
  const std::string c = rig.save("c");
  rig.ok("dock_profile_delete", id(c));
  EXPECT_EQ(rig.rev(), 10u) << "deleting a profile no dock follows raises nothing";
}

TEST(DockProfileCommands, OpensOnlyDockPageAddresses) {
  CommandsRig rig;
  const std::string code(40, 'a');
  const std::string base = "http://127.0.0.1:17910/k/" + code + "/o/dock";
  const struct {
    std::string url;
    bool accepted;
  } cases[] = {
      {base, true},
      {base + "?profil=p-1f3a9c07", true},
      {"http://127.0.0.1:1/k/" + code + "/o/dock", true},
      {"http://127.0.0.1:99999/k/0123456789abcdef0123456789abcdef01234567/o/dock", true},
      {"http://localhost:17910/k/" + code + "/o/dock", false},
      {"https://127.0.0.1:17910/k/" + code + "/o/dock", false},
      {"http://127.0.0.1:179100/k/" + code + "/o/dock", false},
      {"http://127.0.0.1:/k/" + code + "/o/dock", false},
      {"http://127.0.0.1:17910/k/" + std::string(39, 'a') + "A/o/dock", false},
      {"http://127.0.0.1:17910/k/" + std::string(39, 'a') + "/o/dock", false},
      {base + "/", false},
      {base + "?profil=p-1F3A9C07", false},
      {base + "?profil=p-1f3a9c0", false},
      {base + "?profil=p-1f3a9c07&x=1", false},
      {base + "?apercu=1", false},
      {" " + base, false},
      {"http://127.0.0.1:17910/o/dock", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    rig.opened.clear();
    auto result = rig.call("dock_open_in_browser", json::to_compact(boost::json::object{{"url", c.url}}));
    if (c.accepted) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_TRUE(result->is_null());
      EXPECT_EQ(rig.opened, std::vector<std::string>{c.url});
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "Adresse du dock invalide.");
      EXPECT_TRUE(rig.opened.empty());
    }
  }
  rig.open_failure = "Impossible d'ouvrir le navigateur (code 3).";
  EXPECT_EQ(rig.error("dock_open_in_browser", json::to_compact(boost::json::object{{"url", base}})),
            "Impossible d'ouvrir le navigateur (code 3).");
}

TEST(DockProfileCommands, ExportThenReadBackGivesTheProfileWithoutItsId) {
  CommandsRig rig;
  const std::string id = rig.save("Été à Paris");
  const fs::path path = rig.dir / "sous" / "dossier" / "profil.json";
  fs::create_directories(path.parent_path());
  for (const fs::path& chosen : {path, rig.dir / "b.json", rig.dir / "dossier.json"}) {
    commands::testing::choose_in_save_dialog(*rig.ctx, chosen);
  }
  EXPECT_EQ(rig.ok("dock_profile_export", json::to_compact(boost::json::object{{"id", id}, {"path", path.string()}})),
            "null");
  auto back = rig.call("dock_profile_read_file", json::to_compact(boost::json::object{{"path", path.string()}}));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->at("id").as_string(), "");
  EXPECT_EQ(back->at("name").as_string(), "Été à Paris");
  EXPECT_EQ(rig.rev(), 1u) << "reading stores nothing";
  EXPECT_EQ(json::parse_strict(rig.ok("dock_profiles_get"))->at("profiles").as_array().size(), 1u);
  // Another letter case is another id.
  const std::string upper = "P" + id.substr(1);
  EXPECT_EQ(rig.error("dock_profile_export",
                      json::to_compact(boost::json::object{{"id", upper}, {"path", (rig.dir / "b.json").string()}})),
            "Profil introuvable.");
  EXPECT_FALSE(fs::exists(rig.dir / "b.json"));
  fs::create_directories(rig.dir / "dossier.json" / "plein");
  EXPECT_EQ(rig.error("dock_profile_export",
                      json::to_compact(boost::json::object{{"id", id}, {"path", (rig.dir / "dossier.json").string()}})),
            "« dossier.json » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier dans la "
            "fenêtre « Enregistrer sous ».");
}

}  // namespace
}  // namespace trovalen::dock_profiles
