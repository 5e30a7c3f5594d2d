#include "sharing/scene_codes.h"

#include "async/runtime.h"
#include "commands/command_table.h"
#include "fakes/fake_share_server.h"
#include "fakes/temp_dir.h"
#include "presets/load.h"
#include "presets/scene_commands.h"
#include "presets/scene_store.h"
#include "sharing/codes.h"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::sharing {
namespace scene_codes_test {

namespace bj = boost::json;
using testing::FakeHttpResponse;
using testing::FakeShareServer;
using testing::TempDir;

class SceneCodes : public ::testing::Test {
 protected:
  SceneCodes() {
    ctx_->executor = runtime_.executor();
    ctx_->blocking = runtime_.blocking_pool();
    ShareServerOptions options{.base = fake_.base(), .client = fake_.client_options()};
    auto server = std::make_shared<ShareServer>(net::HttpClient::create(options.client).value(), options,
                                                runtime_.blocking_pool());
    store_ = presets::load_presets({.path = dir_ / "presets.json"}).store;
    // The scene's own import stands in for the scenes' and custom games' (tested with them): it
    // hears the bundle text and answers a scene.
    presets::SceneCommandDeps deps{.store = store_};
    deps.import_scene = [this](std::string_view text,
                               const presets::ImportConsent&) -> std::expected<presets::ImportedPreset, std::string> {
      imported_texts_.emplace_back(text);
      return presets::ImportedPreset{.preset = {.id = "s1", .name = "Reçue"}};
    };
    register_scene_code_commands(table_, server, std::make_shared<const presets::SceneTransfer>(std::move(deps)));
  }
  ~SceneCodes() override { runtime_.stop_and_join(); }

  commands::CommandResult call(std::string_view name, bj::object args) {
    return runtime_.run_blocking(table_.call(ctx_, name, std::move(args)));
  }
  std::size_t scene_count() const { return imported_texts_.size(); }

  // A reply to the code 7K4MQ2XA whose body is `bytes` long: a scene object padded with spaces.
  void reply_of_size(std::size_t bytes) {
    std::string body = R"({"scene":{"format":"trovalen-scene","version":1,"scene":{"name":"Reçue","rules":[]}}})";
    body.resize(bytes, ' ');
    fake_.fail("scenes/7K4MQ2XA", FakeHttpResponse::text(body, 200, "application/json"));
  }

  // A table whose scenes are exported by `bundles` in place of the scene files.
  commands::CommandTable table_with(std::shared_ptr<presets::SceneBundles> bundles) {
    ShareServerOptions options{.base = fake_.base(), .client = fake_.client_options()};
    auto server = std::make_shared<ShareServer>(net::HttpClient::create(options.client).value(), options,
                                                runtime_.blocking_pool());
    commands::CommandTable table;
    register_scene_code_commands(table, server,
                                 std::make_shared<const presets::SceneTransfer>(
                                     presets::SceneCommandDeps{.store = store_, .bundles = std::move(bundles)}));
    return table;
  }

  TempDir dir_;
  FakeShareServer fake_;
  async::Runtime runtime_;
  std::shared_ptr<presets::SceneStore> store_;
  std::vector<std::string> imported_texts_;
  commands::CommandTable table_;
  std::shared_ptr<commands::CommandContext> ctx_ = std::make_shared<commands::CommandContext>();
};

TEST_F(SceneCodes, AFetchedBundleOfOneMebibyteIsTakenAndOneByteMoreIsNot) {
  const std::size_t before = scene_count();
  reply_of_size(kMaxSceneBytes + 1);
  EXPECT_EQ(call("scene_import_code", {{"code", "7k4m-q2xa"}}).error(), kScenesTooLarge);
  EXPECT_EQ(scene_count(), before);
  reply_of_size(kMaxSceneBytes);
  auto imported = call("scene_import_code", {{"code", "7k4m-q2xa"}});
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(imported->at("name"), bj::value("Reçue"));
  EXPECT_EQ(scene_count(), before + 1);
  EXPECT_EQ(fake_.request_targets().back(), "scenes/7K4MQ2XA");
}

TEST_F(SceneCodes, ImportRefusesWhatIsNoBundleBeforeAnythingChanges) {
  const std::size_t before = scene_count();
  EXPECT_EQ(call("scene_import_code", {{"code", "pas un code"}}).error(), kNotASceneCode);
  EXPECT_TRUE(fake_.requests().empty());
  for (std::string_view body : {R"({"scene":"texte"})", R"({"scene":null})", R"({"scene":[]})", R"({})", "{"}) {
    fake_.fail("scenes/7K4MQ2XA", FakeHttpResponse::text(std::string(body), 200, "application/json"));
    EXPECT_EQ(call("scene_import_code", {{"code", "7K4MQ2XA"}}).error(), kScenesUnreadable) << body;
  }
  fake_.fail("scenes/7K4MQ2XA", FakeHttpResponse::text(R"({"error":"Code expiré."})", 410, "application/json"));
  EXPECT_EQ(call("scene_import_code", {{"code", "7K4MQ2XA"}}).error(), "Code expiré.");
  EXPECT_EQ(scene_count(), before);
}

TEST_F(SceneCodes, PublicationWantsACanonicalCode) {
  auto added = store_->change([](presets::PresetsFile& file) -> std::expected<int, std::string> {
    file.presets.push_back({.id = "scene-a", .name = "A", .game = "jeu"});
    return 0;
  });
  ASSERT_TRUE(added) << added.error();
  const std::string scene_id = "scene-a";
  struct Case {
    std::string body;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {R"({"code":"7K4MQ2XA","autre":1})", "7K4MQ2XA"},
      {R"({"code":"7K4M-Q2XA"})", std::nullopt},
      {R"({"code":"7k4mq2xa"})", std::nullopt},
      {R"({"code":"7K4MQ2X"})", std::nullopt},
      {R"({"code":7})", std::nullopt},
  };
  for (const Case& c : cases) {
    fake_.fail("scenes/partager", FakeHttpResponse::text(c.body, 200, "application/json"));
    auto answer = call("scene_share_code", {{"id", scene_id}});
    if (c.code) {
      ASSERT_TRUE(answer) << c.body << ": " << answer.error();
      EXPECT_EQ(*answer, (bj::object{{"code", *c.code}}));
    } else {
      EXPECT_EQ(answer.error(), kScenesUnreadable) << c.body;
    }
  }
  const auto sent = fake_.posted("scenes/partager");
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(sent[0].at("scene").is_object());
  EXPECT_EQ(call("scene_share_code", {{"id", "inconnue"}}).error(), "Scène introuvable.");
}

// Bundles that export a fixed scene with fixed notes, and hear which creation was asked for.
class NotedBundles final : public presets::SceneBundles {
 public:
  explicit NotedBundles(std::vector<std::string> notes) : notes_(std::move(notes)) {}
  std::expected<std::string, std::string> export_scene_bundle(std::string_view scene_id,
                                                              std::optional<std::string_view> creation) const override {
    if (scene_id != "scene-a") return std::unexpected(std::string("Scène introuvable"));
    if (creation && *creation != "c0ffee00") return std::unexpected(std::string("Création introuvable."));
    return std::string(R"({"format":"trovalen-scene","version":1,"scene":{"name":"A","rules":[]}})");
  }
  std::expected<presets::ExportedSceneBundle, std::string> export_scene_bundle_with_notes(
      std::string_view scene_id, std::optional<std::string_view> creation) const override {
    auto text = export_scene_bundle(scene_id, creation);
    if (!text) return std::unexpected(text.error());
    return presets::ExportedSceneBundle{.text = std::move(*text), .notes = notes_};
  }
  std::vector<std::string> import_scene_bundle(const presets::ImportedPreset&, std::string_view) override { return {}; }

 private:
  std::vector<std::string> notes_;
};

TEST_F(SceneCodes, AShareCodeCarriesTheExportNotesInTheirOrderAndNoneWhenThereAreNone) {
  struct Case {
    std::vector<std::string> notes;
    std::optional<std::string> creation;
  };
  const Case cases[] = {
      {{"Les images des cases restent sur ce PC.", "Les webhooks du jeu appellent : hooks.example.org"}, std::nullopt},
      {{"Les images de la création restent sur ce PC."}, "c0ffee00"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    commands::CommandTable table = table_with(std::make_shared<NotedBundles>(c.notes));
    fake_.fail("scenes/partager", FakeHttpResponse::text(R"({"code":"7K4MQ2XA"})", 200, "application/json"));
    bj::object args{{"id", "scene-a"}};
    if (c.creation) args["creation"] = *c.creation;
    auto answer = runtime_.run_blocking(table.call(ctx_, "scene_share_code", std::move(args)));
    ASSERT_TRUE(answer) << answer.error();
    bj::object want{{"code", "7K4MQ2XA"}};
    if (!c.notes.empty()) {
      bj::array notes;
      for (const std::string& note : c.notes) notes.emplace_back(note);
      want["notes"] = std::move(notes);
    }
    EXPECT_EQ(*answer, want);
  }
  // A refusal of the export is the command's, and nothing is sent.
  commands::CommandTable table = table_with(std::make_shared<NotedBundles>(std::vector<std::string>{"note"}));
  const std::size_t sent = fake_.posted("scenes/partager").size();
  auto refused = runtime_.run_blocking(
      table.call(ctx_, "scene_share_code", bj::object{{"id", "scene-a"}, {"creation", "ffffffff"}}));
  EXPECT_EQ(refused.error(), "Création introuvable.");
  EXPECT_EQ(fake_.posted("scenes/partager").size(), sent);
}

}  // namespace scene_codes_test
}  // namespace trovalen::sharing
