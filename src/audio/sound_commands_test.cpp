// The sound commands over a real library folder, a real settings file, a scenes store, a
// recording trigger-sound queue and the player over a fake output.
#include "audio/sound_commands.h"

#include "async/runtime.h"
#include "audio/audio_setup.h"
#include "audio/command_harness_test.h"
#include "audio/test_sounds.h"
#include "base/clock.h"
#include "base/files.h"
#include "base/json.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "presets/scene_store.h"
#include "settings/settings.h"
#include "startup/exit_entries.h"
#include "startup/live_consumers.h"
#include "startup/startup_context.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>

namespace trovalen::audio {
namespace {

namespace fs = std::filesystem;
using commands::CommandResult;
using commands::Json;
using trovalen::testing::TempDir;

// The trigger-sound queue of the overlay engine, recorded.
class RecordingTriggerQueue final : public TriggerSoundQueue {
 public:
  bool queue_rule_sound(const presets::RuleSound& sound) override {
    std::lock_guard lock(mutex);
    queued.push_back(sound.file);
    return true;
  }
  TriggerCounts counts() const override {
    std::lock_guard lock(mutex);
    return TriggerCounts{queued.size(), 0, 3};
  }
  void on_audio_event(std::uint64_t id) override {
    std::lock_guard lock(mutex);
    ended.push_back(id);
  }
  void clear() override {
    std::lock_guard lock(mutex);
    queued.clear();
    ++clears;
  }
  mutable std::mutex mutex;
  std::vector<std::string> queued;
  std::vector<std::uint64_t> ended;
  int clears = 0;
};

class FakeOverlayUsers final : public OverlaySoundUsers {
 public:
  std::vector<OverlaySoundUse> find(std::string_view file) override {
    return file == used ? std::vector<OverlaySoundUse>{{"o1", "Alertes", "Follow"}} : std::vector<OverlaySoundUse>{};
  }
  std::expected<bool, std::string> clear_sound(std::string_view file) override {
    if (fail) return std::unexpected(std::string("Impossible d'enregistrer les overlays : disque plein"));
    if (ui) (void)ui->emit("overlays_changed", nullptr);
    cleared.emplace_back(file);
    if (on_blocking_pool) cleared_on_pool.push_back(on_blocking_pool());
    return true;
  }
  std::string used;
  bool fail = false;
  UiEvents* ui = nullptr;
  std::vector<std::string> cleared;
  std::function<bool()> on_blocking_pool;
  std::vector<bool> cleared_on_pool;
};

class FixedClock final : public Clock {
 public:
  std::uint64_t now_ms() const override { return 1'000'000; }
};

struct SoundCommands : ::testing::Test, testing::CommandHarness {
  TempDir dir;
  ExitEntries exit;
  std::shared_ptr<SettingsStore> settings;
  std::shared_ptr<presets::SceneStore> scenes;
  std::shared_ptr<testing::FakeBackend::State> output = std::make_shared<testing::FakeBackend::State>();
  std::shared_ptr<AudioModule> audio;
  std::shared_ptr<RecordingTriggerQueue> triggers = std::make_shared<RecordingTriggerQueue>();
  std::shared_ptr<FakeOverlayUsers> overlays = std::make_shared<FakeOverlayUsers>();
  int reloads = 0;

  SoundCommands() {
    settings = load_app_settings(dir.path(), nullptr).store;
    presets::SceneStoreParts parts;
    parts.path = dir.path() / "presets.json";
    scenes = std::make_shared<presets::SceneStore>(std::move(parts), presets::PresetsFile{});
    output->devices = {{"Casque", "Casque"}, {"Enceintes", "Enceintes"}};
    StartupContext startup{dir.path(),
                           {},
                           {},
                           {},
                           nullptr,
                           std::make_shared<FixedClock>(),
                           nullptr,
                           &runtime,
                           &ui,
                           {},
                           false,
                           table,
                           exit,
                           std::make_shared<LiveConsumers>(),
                           std::make_shared<StartupWarnings>()};
    AudioSetupOptions options;
    options.backend = std::make_shared<testing::FakeBackend>(output);
    audio = setup_audio(
        startup, settings, scenes,
        [this]() -> boost::asio::awaitable<std::expected<void, std::string>> {
          ++reloads;
          co_return std::expected<void, std::string>{};
        },
        options);
    audio->state->install_trigger_queue(triggers);
    overlays->ui = &ui;
    audio->overlay_sound_users->replace(overlays);
  }
  ~SoundCommands() override {
    for (const auto* entry : exit.pass(ExitPass::last)) entry->step();
  }

  fs::path write(std::string_view name, std::string_view bytes) {
    fs::path path = dir.path() / "picked" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string import(std::string_view name, std::string_view bytes) {
    auto reply = call("sounds_import", boost::json::object{{"path", write(name, bytes).string()}});
    EXPECT_TRUE(reply) << reply.error();
    return reply ? std::string(reply->at("file").as_string()) : std::string();
  }
  static Json sound(std::string_view file) { return boost::json::object{{"file", file}, {"volume", 250}}; }
};

// A good file on a full or read-only data folder: each import into the libraries says the disk's
// cause, leaves nothing in the folder, sends no change, and takes the same file once the disk
// takes it.
TEST_F(SoundCommands, AnImportTheDiskRefusesSaysTheCause) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(60, '\0');
  struct Import {
    std::string_view command;
    fs::path source;
    fs::path folder;
    std::string_view failure;  // before the cause
    std::string_view changed;  // the event of a change
  };
  const Import imports[] = {
      {"sounds_import", write("Alerte.wav", testing::wav_tone(0.1)), audio->sounds->folder(),
       "Impossible de copier le son : ", "sounds_changed"},
      {"media_import", write("Logo.png", png), audio->media->folder(),
       "Impossible de copier le média : ", "media_changed"},
  };
  const std::pair<int, std::string_view> disks[] = {
      {ENOSPC, "plus de place sur le disque"},
      {EROFS, "disque en lecture seule"},
  };
  const auto files_in = [](const fs::path& folder) {
    std::size_t count = 0;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(folder, missing)) count += entry.is_regular_file() ? 1 : 0;
    return count;
  };
  for (const auto& [code, cause] : disks) {
    for (const Import& import : imports) {
      SCOPED_TRACE(fmt::format("{}, {}", import.command, cause));
      const std::size_t before = files_in(import.folder);
      const std::size_t changes = ui.named(import.changed).size();
      {
        files::WriteFailureForTesting refusing(import.folder, std::error_code(code, std::system_category()));
        auto refused = call(import.command, boost::json::object{{"path", import.source.string()}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), std::string(import.failure) + std::string(cause));
      }
      EXPECT_EQ(files_in(import.folder), before) << "nothing left of the refused copy";
      EXPECT_EQ(ui.named(import.changed).size(), changes);
      auto taken = call(import.command, boost::json::object{{"path", import.source.string()}});
      ASSERT_TRUE(taken) << taken.error();
      EXPECT_TRUE(fs::is_regular_file(import.folder / std::string(taken->at("file").as_string())));
    }
  }
}

TEST_F(SoundCommands, ImportChecksTheChosenFile) {
  auto reply =
      call("sounds_import", boost::json::object{{"path", write("Alerte.MP3", testing::mp3_tone(0.5)).string()}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->at("name"), "Alerte");
  ASSERT_EQ(ui.named("sounds_changed").size(), 1U);
  EXPECT_EQ(ui.named("sounds_changed")[0].payload.as_array().size(), 1U);
  EXPECT_EQ(import("   .wav", testing::wav_tone(0.1)).size(), 22U);
  EXPECT_EQ(call("sounds_list")->as_array()[1].at("name"), "Son");

  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  std::vector<Case> cases = {
      {".mp3", "ID3", "Choisissez un fichier son mp3, ogg ou wav."},
      {"sans-extension", "ID3", "Choisissez un fichier son mp3, ogg ou wav."},
      {"clip.flac", "ID3", "Choisissez un fichier son mp3, ogg ou wav."},
      {"gros.mp3", "ID3" + std::string(kMaxSoundBytes - 2, '\0'), "Fichier son trop volumineux (2 Mo maximum)."},
      {"mp3.ogg", testing::mp3_tone(0.1), "Ce fichier n'est pas un son ogg valide."},
  };
  for (const Case& c : cases) {
    auto failed = call("sounds_import", boost::json::object{{"path", write(c.name, c.bytes).string()}});
    EXPECT_EQ(failed.error(), c.error) << c.name;
  }
  fs::create_directories(dir.path() / "dossier.mp3");
  EXPECT_EQ(call("sounds_import", boost::json::object{{"path", (dir.path() / "dossier.mp3").string()}}).error(),
            "« dossier.mp3 » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier.");
  EXPECT_EQ(call("sounds_import", boost::json::object{{"path", (dir.path() / "absent.mp3").string()}}).error(),
            "Fichier introuvable : « absent.mp3 ».");
  EXPECT_TRUE(
      call("sounds_import",
           boost::json::object{{"path", write("exact.mp3", "ID3" + std::string(kMaxSoundBytes - 3, '\0')).string()}}));
  EXPECT_EQ(ui.named("sounds_changed").size(), 3U);  // failures send nothing
}

// Importing a named pipe never answered: the open waited for a writer. It is refused without
// waiting; a link, even to a good sound, is refused as by every command that reads a named file.
TEST_F(SoundCommands, ANamedPipeIsRefusedWithoutBeingOpened) {
  const fs::path picked = dir.path() / "picked";
  fs::create_directories(picked);
  ASSERT_EQ(::mkfifo((picked / "tube.mp3").c_str(), 0600), 0);
  EXPECT_EQ(call("sounds_import", boost::json::object{{"path", (picked / "tube.mp3").string()}}).error(),
            "« tube.mp3 » n'est pas un fichier (un dossier, un périphérique ?) : choisis un fichier.");
  fs::create_symlink(write("vrai.wav", testing::wav_tone(0.1)), picked / "lien.wav");
  EXPECT_EQ(call("sounds_import", boost::json::object{{"path", (picked / "lien.wav").string()}}).error(),
            "« lien.wav » passe par un lien symbolique : choisis le fichier lui-même.");
}

// Deleting a sound saves the scenes and the overlays and removes a file: that work runs on the
// blocking pool, never on the runtime's threads.
TEST_F(SoundCommands, DeletionDoesItsFileWorkOnTheBlockingPool) {
  std::string file = import("a.mp3", testing::mp3_tone(0.2));
  overlays->used = file;
  overlays->on_blocking_pool = [pool = runtime.blocking_pool()] { return pool.running_in_this_thread(); };
  auto deleted = call("sounds_delete", boost::json::object{{"file", file}, {"force", true}});
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(overlays->cleared_on_pool, std::vector<bool>{true});
  EXPECT_FALSE(fs::exists(audio->sounds->folder() / file));
}

TEST_F(SoundCommands, RenameAndDataUrl) {
  std::string wav_bytes = testing::wav_tone(0.1);
  std::string file = import("a.wav", wav_bytes);
  EXPECT_EQ(call("sounds_rename", boost::json::object{{"file", file}, {"name", "   "}}).error(),
            "Donnez un nom au son.");
  for (const std::string& bad :
       std::vector<std::string>{"S-0123456789ABCDEF.wav", "s-0123456789abcdef.wav", "x/" + file}) {
    EXPECT_EQ(call("sounds_rename", boost::json::object{{"file", bad}, {"name", ""}}).error(), "Son introuvable.");
    EXPECT_EQ(call("sounds_data_url", boost::json::object{{"file", bad}}).error(), "Son introuvable.");
  }
  auto renamed = call("sounds_rename", boost::json::object{{"file", file}, {"name", "  Mon   son  "}});
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->at("name"), "Mon son");
  EXPECT_EQ(renamed->at("duration_ms"), 100);
  std::string url(call("sounds_data_url", boost::json::object{{"file", file}})->as_string());
  EXPECT_TRUE(url.starts_with("data:audio/wav;base64,UklGR")) << url.substr(0, 40);
  EXPECT_EQ(url.size(), std::string("data:audio/wav;base64,").size() + 4 * ((wav_bytes.size() + 2) / 3));
}

TEST_F(SoundCommands, UsersAndDeletion) {
  std::string file = import("a.mp3", testing::mp3_tone(0.2));
  std::string other = import("b.mp3", testing::mp3_tone(0.2));
  ASSERT_TRUE(scenes->change([&](presets::PresetsFile& f) -> std::expected<bool, std::string> {
    presets::Rule r1{.id = "r1", .name = "Un"};
    r1.sound = presets::RuleSound{.file = file};
    presets::Rule r2{.id = "r2", .name = "Deux", .enabled = false};
    r2.sound = presets::RuleSound{.file = file};
    f.presets.push_back(presets::Preset{.id = "s", .name = "Scène", .game = "g", .rules = {r1, r2}});
    return true;
  }));
  overlays->used = file;
  auto users = call("sounds_users", boost::json::object{{"file", file}});
  EXPECT_EQ(json::to_compact(*users),
            R"([{"kind":"trigger","scene_id":"s","scene":"Scène","rule_id":"r1","rule":"Un"},)"
            R"({"kind":"trigger","scene_id":"s","scene":"Scène","rule_id":"r2","rule":"Deux"},)"
            R"({"kind":"overlay","overlay_id":"o1","overlay":"Alertes","alert":"Follow"}])");

  auto kept = call("sounds_delete", boost::json::object{{"file", file}, {"force", nullptr}});
  EXPECT_EQ(kept->at("deleted"), false);
  EXPECT_EQ(kept->at("users").as_array().size(), 3U);
  EXPECT_TRUE(fs::exists(audio->sounds->folder() / file));
  EXPECT_EQ(call("sounds_delete", boost::json::object{{"file", "S-0123456789abcdef.mp3"}}).error(), "Son inconnu.");

  ui.events();
  std::size_t before = ui.events().size();
  auto deleted = call("sounds_delete", boost::json::object{{"file", file}, {"force", true}});
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(deleted->at("deleted"), true);
  EXPECT_FALSE(fs::exists(audio->sounds->folder() / file));
  EXPECT_FALSE(scenes->presets_snapshot().presets[0].rules[0].sound);
  EXPECT_EQ(reloads, 1);
  std::vector<std::string> names;
  for (std::size_t i = before; i < ui.events().size(); ++i) names.push_back(ui.events()[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"overlays_changed", "presets_changed", "sounds_changed"}));
  EXPECT_FALSE(load_sound_names(audio->sounds->folder()).contains(file));

  // A well-formed name without a file, used by nobody: deleted all the same.
  auto ghost = call("sounds_delete", boost::json::object{{"file", "s-00000000000000aa.wav"}});
  EXPECT_EQ(json::to_compact(*ghost), R"({"deleted":true,"users":[]})");
}

// Once the scenes are saved, the live task and the pages hear of it even when the overlays
// cannot be saved afterwards.
TEST_F(SoundCommands, SavedScenesAreAnnouncedWhenALaterStepFails) {
  std::string file = import("a.mp3", testing::mp3_tone(0.2));
  ASSERT_TRUE(scenes->change([&](presets::PresetsFile& f) -> std::expected<bool, std::string> {
    presets::Rule rule{.id = "r1", .name = "Un"};
    rule.sound = presets::RuleSound{.file = file};
    f.presets.push_back(presets::Preset{.id = "s", .name = "Scène", .game = "g", .rules = {rule}});
    return true;
  }));
  overlays->used = file;
  overlays->fail = true;
  auto failed = call("sounds_delete", boost::json::object{{"file", file}, {"force", true}});
  EXPECT_EQ(failed.error(), "Impossible d'enregistrer les overlays : disque plein");
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(ui.named("presets_changed").size(), 1U);
  EXPECT_TRUE(fs::exists(audio->sounds->folder() / file));
}

TEST_F(SoundCommands, TestPreviewAndMute) {
  std::string file = import("a.wav", testing::wav_tone(0.2));
  EXPECT_EQ(call("sounds_test", boost::json::object{{"sound", sound(file)}}), Json(true));
  EXPECT_EQ(call("sounds_test", boost::json::object{{"sound", sound("s-0000000000000000.mp3")}}).error(),
            "Son introuvable : importez-le à nouveau.");
  Json late = boost::json::object{{"file", file}, {"start_ms", 600000}};
  EXPECT_EQ(call("sounds_test", boost::json::object{{"sound", late}}).error(),
            "Le début du son doit être avant 10 minutes.");
  EXPECT_EQ(json::to_compact(*call("sounds_status")), R"({"muted":false,"playing":true,"pending":1,"dropped":3})");

  EXPECT_EQ(call("sounds_preview", boost::json::object{{"sound", sound(file)}}), Json(1));
  EXPECT_FALSE(call("sounds_preview", boost::json::object{{"sound", sound("bad")}}));  // takes no id
  EXPECT_EQ(call("sounds_preview", boost::json::object{{"sound", sound(file)}}), Json(2));

  auto muted = call("sounds_set_muted", boost::json::object{{"muted", true}});
  EXPECT_EQ(json::to_compact(*muted), R"({"muted":true,"playing":false,"pending":0,"dropped":3})");
  EXPECT_TRUE(settings->snapshot().sounds_muted);
  EXPECT_EQ(ui.named("sounds_muted").back().payload, Json(true));
  EXPECT_EQ(call("sounds_test", boost::json::object{{"sound", sound(file)}}), Json(false));
  EXPECT_EQ(call("sounds_preview", boost::json::object{{"sound", sound(file)}}), Json(3));  // previews ignore mute
  EXPECT_EQ(call("sounds_preview_stop"), Json(nullptr));

  // The settings file cannot be written: the switch stays as it was, in memory and in the player.
  fs::remove(dir.path() / "settings.json");
  fs::create_directories(dir.path() / "settings.json" / "x");
  auto failed = call("sounds_set_muted", boost::json::object{{"muted", false}});
  EXPECT_FALSE(failed);
  EXPECT_TRUE(audio->state->muted());
  EXPECT_TRUE(settings->snapshot().sounds_muted);
}

TEST_F(SoundCommands, OutputChoice) {
  auto devices = call("sounds_output_devices");
  EXPECT_EQ(
      json::to_compact(*devices),
      R"([{"id":"Casque","name":"Casque","default":false},{"id":"Enceintes","name":"Enceintes","default":false}])");
  EXPECT_EQ(call("sounds_set_output_device", boost::json::object{{"id", " Casque"}}).error(),
            "Sortie audio introuvable : branchez-la puis réessayez.");
  auto chosen = call("sounds_set_output_device", boost::json::object{{"id", "Casque"}});
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(chosen->at("sound_output_device"), "Casque");
  EXPECT_EQ(settings->snapshot().sound_output_device, "Casque");

  // Spaces choose the default output, but only once the list could be read.
  {
    std::lock_guard lock(output->mutex);
    output->list_error = "pilote absent";
  }
  EXPECT_EQ(call("sounds_set_output_device", boost::json::object{{"id", "  "}}).error(),
            "Impossible de lister les sorties audio : pilote absent");
  EXPECT_EQ(call("sounds_output_devices").error(), "Impossible de lister les sorties audio : pilote absent");
  auto by_null = call("sounds_set_output_device", boost::json::object{{"id", nullptr}});
  ASSERT_TRUE(by_null);
  EXPECT_TRUE(by_null->at("sound_output_device").is_null());

  // Saved only after settings.json is written.
  {
    std::lock_guard lock(output->mutex);
    output->list_error.reset();
  }
  fs::remove(dir.path() / "settings.json");
  fs::create_directories(dir.path() / "settings.json" / "x");
  EXPECT_FALSE(call("sounds_set_output_device", boost::json::object{{"id", "Enceintes"}}));
  EXPECT_EQ(settings->snapshot().sound_output_device, std::nullopt);
  EXPECT_EQ(call("sounds_output_test"), Json(nullptr));
}

}  // namespace
}  // namespace trovalen::audio
