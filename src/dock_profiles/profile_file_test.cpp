#include "dock_profiles/profile_file.h"

#include "base/json.h"
#include "commands/chosen_file_for_test.h"
#include "dock_profiles/normalize.h"
#include "fakes/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trovalen::dock_profiles {
namespace {

namespace fs = std::filesystem;
using trovalen::testing::read_file;
using trovalen::testing::TempDir;
using trovalen::testing::write_file;

const std::string kA(kNotAProfileFile);
const std::string kB(kDamagedProfile);

TEST(ProfileFileParsing, TakesAnExportOrABareProfileAndNothingElse) {
  const struct {
    std::string text;
    std::string result;  // the profile's name, or the error text
  } cases[] = {
      {R"({"kind":"trovalen-dock-profile","version":1,"profile":{"design":"studio","name":"Exporté"}})", "Exporté"},
      {R"({"kind":"trovalen-dock-profile","version":"2","profile":{"design":""}})", "Trovalen Modern"},
      {R"({"kind":"trovalen-dock-profile","profile":{"design":"x","name":"sans version"}})", "sans version"},
      {" \r\n\t{\"design\":\"modern\",\"name\":\"nu\",\"kind\":\"autre\",\"version\":9}\n", "nu"},
      {R"({"kind":5,"design":"modern","name":"kind numérique"})", "kind numérique"},
      // The last of a repeated key decides, here the kind.
      {R"({"kind":"trovalen-dock-profile","kind":"autre","design":"modern","name":"nu"})", "nu"},
      {R"({"kind":"autre","kind":"trovalen-dock-profile","profile":{"design":"focus","name":"export"}})", "export"},
      {"", kA},
      {"  \n", kA},
      {"\xEF\xBB\xBF{\"design\":\"modern\"}", kA},
      {R"({"design":"modern"} x)", kA},
      {R"({"design":"modern"}{})", kA},
      {R"({"kind":"trovalen-dock-profile","version":1})", kA},
      {R"({"kind":"trovalen-dock-profile","profile":null})", kA},
      {R"({"kind":"trovalen-dock-profile","profile":[]})", kA},
      {R"({"kind":"trovalen-dock-profile","profile":{"name":"x"}})", kA},
      {R"({"kind":"trovalen-dock-profile","profile":{"design":5}})", kA},
      {R"({"kind":"trovalen-dock-profile","design":"modern"})", kA},
      {R"({"version":1,"rev":0,"obs":null,"float":null,"profiles":[{"design":"modern"}]})", kA},
      {R"(["p-00000001","nom","modern"])", kA},
      {R"({"design":"modern","name":5})", kB},
      {R"({"design":"modern","id":7})", kB},
      {R"({"design":"modern","look":{"radius":8.0}})", kB},
      {R"({"kind":"trovalen-dock-profile","profile":{"design":"modern","stats":{"items":[{"id":"x"}]}}})", kB},
      {std::string(126, '[') + std::string(126, ']'), kA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto profile = parse_dock_profile_file(c.text);
    EXPECT_EQ(profile ? profile->name : profile.error(), c.result);
    if (profile) {
      EXPECT_EQ(profile->id, "");
    }
  }
  // Nesting: 127 levels parse (and are no profile), 128 do not.
  auto nested = [](std::size_t levels) {
    return R"({"design":"modern","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  EXPECT_TRUE(parse_dock_profile_file(nested(127)));
  EXPECT_EQ(parse_dock_profile_file(nested(128)).error(), kA);
  // What is read is normalised.
  auto loud = parse_dock_profile_file(R"({"id":"p-1f3a9c07","design":"Focus","look":{"radius":200}})");
  ASSERT_TRUE(loud);
  EXPECT_EQ(loud->id, "");
  EXPECT_EQ(loud->design, "modern");
  EXPECT_EQ(loud->look.radius, 20);
}

TEST(ProfileFileReading, ReadsOnlySmallRegularUtf8Files) {
  TempDir dir;
  const std::string head = R"({"design":"modern","name":"taille","pad":")";
  auto file_of = [&](std::size_t bytes) { return head + std::string(bytes - head.size() - 2, ' ') + "\"}"; };
  write_file(dir / "max.json", file_of(65'536));
  write_file(dir / "over.json", file_of(65'537));
  EXPECT_EQ(read_profile_file(dir / "max.json")->name, "taille");
  EXPECT_EQ(read_profile_file(dir / "over.json").error(), "Ce fichier est trop gros pour un profil de dock.");

  // A FIFO reports the size 0, and a plain read of it waits for a writer, then reads for ever.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  const std::string not_a_file = " » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier.";
  EXPECT_EQ(read_profile_file(dir / "fifo.json").error(), "« fifo.json" + not_a_file);
  EXPECT_EQ(read_profile_file("/dev/zero").error(), "« zero" + not_a_file);
  EXPECT_EQ(read_profile_file(dir.path()).error(), "« " + dir.path().filename().string() + not_a_file);
  EXPECT_EQ(read_profile_file(dir / "absent.json").error(), "Fichier introuvable : « absent.json ».");
  write_file(dir / "latin1.json", "{\"design\":\"modern\",\"name\":\"\xE9t\xE9\"}");
  EXPECT_EQ(read_profile_file(dir / "latin1.json").error(), "Fichier illisible : le texte n'est pas en UTF-8.");
  write_file(dir / "empty.json", "");
  EXPECT_EQ(read_profile_file(dir / "empty.json").error(), kA);
}

TEST(ProfileFileExport, WritesTheStoredProfileAsItIsAndReadsBackWithAnEmptyId) {
  TempDir dir;
  ProfilesFile file;
  DockProfile stored;
  stored.id = "p-1f3a9c07";
  stored.name = "Été \"rouge\"";
  stored.design = "focus";
  stored.look.accent = "#ff0000";
  file.profiles.push_back(stored);
  DockProfileStore store(dir / "dock-profiles.json", normalize_profiles_file(file));

  const fs::path path = dir / "export.json";
  const auto chosen = [](const fs::path& file) { return commands::testing::chosen_in_save_dialog(file); };
  ASSERT_TRUE(export_profile(store, "p-1f3a9c07", chosen(path)));
  const std::string text = read_file(path);
  EXPECT_TRUE(
      text.starts_with("{\n  \"kind\": \"trovalen-dock-profile\",\n  \"version\": 1,\n  \"profile\": {\n"
                       "    \"id\": \"p-1f3a9c07\",\n    \"name\": \"Été \\\"rouge\\\"\",\n"))
      << text;
  EXPECT_TRUE(text.ends_with("\n  }\n}")) << text;
  EXPECT_FALSE(fs::exists(dir / "export.json.bak"));

  auto back = read_profile_file(path);
  ASSERT_TRUE(back) << back.error();
  DockProfile expected = stored;
  expected.id.clear();
  EXPECT_EQ(*back, expected);

  // Replacing an export, another JSON or a text is not a store's save: nothing is kept beside it.
  ASSERT_TRUE(export_profile(store, "p-1f3a9c07", chosen(path)));
  write_file(path, R"({"autre": true})");
  ASSERT_TRUE(export_profile(store, "p-1f3a9c07", chosen(path)));
  EXPECT_EQ(read_file(path), text);
  write_file(dir / "texte.json", "pas du JSON");
  ASSERT_TRUE(export_profile(store, "p-1f3a9c07", chosen(dir / "texte.json")));
  EXPECT_EQ(read_file(dir / "texte.json"), text);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"export.json", "texte.json"}));

  EXPECT_EQ(export_profile(store, "p-00000000", chosen(dir / "none.json")).error(), "Profil introuvable.");
  EXPECT_FALSE(fs::exists(dir / "none.json"));
  EXPECT_FALSE(fs::exists(dir / "dock-profiles.json")) << "the store's file is never written";
}

}  // namespace
}  // namespace trovalen::dock_profiles
