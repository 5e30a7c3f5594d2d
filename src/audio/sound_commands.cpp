#include "audio/sound_commands.h"

#include "async/spawn_blocking.h"
#include "base/base64.h"
#include "base/files.h"
#include "base/json_mapping.h"
#include "base/logging.h"
#include "base/text.h"
#include "base/ui_events.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/named_file.h"
#include "desktop/rules_using_sound.h"
#include "presets/scene_store.h"
#include "settings/settings.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <system_error>

namespace trovalen::audio {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

constexpr auto sound_commands_log = logging::logger<"trovalen_app::overlays_v2">;

constexpr std::string_view kChooseSound = "Choisissez un fichier son mp3, ogg ou wav.";
constexpr std::string_view kSoundNotFound = "Son introuvable.";
constexpr std::string_view kImportAgain = "Son introuvable : importez-le à nouveau.";
constexpr std::string_view kDeviceNotFound = "Sortie audio introuvable : branchez-la puis réessayez.";

// The file chosen by the user, opened under the rule for a file an argument names (a regular file
// whose own name is no symbolic link; a named pipe refused without waiting for a writer), read
// through that opening with the import's size check.
std::string read_chosen_sound(const files::NamedFile& file) {
  auto read = file.prefix(kMaxSoundBytes);
  if (!read) throw CommandError(commands::named_file_error_text(read.error(), file.path()));
  if (read->size_bytes > kMaxSoundBytes || read->bytes.size() > kMaxSoundBytes) {
    throw CommandError(std::string(kTooLargeSound));
  }
  return std::move(read->bytes);
}

presets::RuleSound sound_arg(const boost::json::object& args) {
  const Json* value = args.if_contains("sound");
  if (!value) throw commands::ArgumentError::missing_key("sound");
  auto sound = json::read_json<presets::RuleSound>(*value);
  if (!sound) throw commands::ArgumentError("sound", sound.error());
  return std::move(*sound);
}

// The checks shared by the test and the preview: the record, then the file in the library.
ResolvedSound checked_sound(const SoundLibrary& library, const presets::RuleSound& sound) {
  if (auto checked = check_rule_sound(sound); !checked) throw CommandError(checked.error());
  auto resolved = library.resolve(sound.file);
  if (!resolved) throw CommandError(std::string(kImportAgain));
  return std::move(*resolved);
}

Json users_json(const std::vector<desktop::RuleSoundUse>& rules, const std::vector<OverlaySoundUse>& overlays) {
  boost::json::array out;
  for (const auto& rule : rules) {
    out.push_back(boost::json::object{{"kind", "trigger"},
                                      {"scene_id", rule.scene_id},
                                      {"scene", rule.scene},
                                      {"rule_id", rule.rule_id},
                                      {"rule", rule.rule}});
  }
  for (const auto& overlay : overlays) {
    out.push_back(boost::json::object{{"kind", "overlay"},
                                      {"overlay_id", overlay.overlay_id},
                                      {"overlay", overlay.overlay},
                                      {"alert", overlay.alert}});
  }
  return out;
}

std::vector<desktop::RuleSoundUse> rule_users(const SoundCommandDeps& deps, std::string_view file) {
  if (!deps.scenes) return {};
  presets::PresetsFile scenes = deps.scenes->presets_snapshot();
  return desktop::rule_sound_uses(scenes, file);
}

std::shared_ptr<OverlaySoundUsers> overlay_users(const SoundCommandDeps& deps) {
  if (!deps.overlay_users) return nullptr;
  return deps.overlay_users->snapshot();
}

std::expected<std::vector<OutputDevice>, std::string> list_outputs(const AudioState& audio) {
  auto out = audio.output();
  if (!out) return std::unexpected(std::string("Impossible de lister les sorties audio : lecteur audio non démarré"));
  return out->output_devices();
}

SoundStatus apply_mute(const SoundCommandDeps& deps, UiEvents* ui, bool muted) {
  if (deps.settings) {
    auto saved = deps.settings->update([&](AppSettings& s) { s.sounds_muted = muted; });
    if (!saved) throw CommandError(saved.error());
  }
  deps.audio->set_sounds_muted(muted);
  if (ui) emit_or_log(*ui, "sounds_muted", muted, "trovalen_app::overlays_v2");
  return deps.audio->status();
}

}  // namespace

std::string data_url(std::string_view mime_type, std::string_view bytes) {
  std::string out = "data:";
  out.append(mime_type).append(";base64,");
  append_base64(out, bytes);
  return out;
}

asio::awaitable<void> emit_sounds_changed(UiEvents* ui, std::shared_ptr<SoundLibrary> library,
                                          asio::any_io_executor blocking) {
  if (!ui) co_return;
  std::vector<SoundItem> items;
  try {
    auto list = [library] { return library->list(); };
    items = co_await async::spawn_blocking(blocking, std::move(list));
  } catch (const std::exception&) {
    items.clear();  // a failed listing sends an empty library
  }
  emit_or_log(*ui, "sounds_changed", json::to_json(items), "trovalen_app::overlays_v2");
}

namespace {

// One command's handler: the handles it uses, the caller's context and the page's arguments.
using SoundHandler = asio::awaitable<Json> (*)(const SoundCommandDeps& deps, CommandContext& ctx,
                                               const boost::json::object& args);

// ----- the library ------------------------------------------------------------------------------

asio::awaitable<Json> list_sounds(const SoundCommandDeps& deps, CommandContext& ctx, const boost::json::object&) {
  auto list = [library = deps.library] { return library->list(); };
  std::vector<SoundItem> items = co_await async::spawn_blocking(ctx.blocking, std::move(list));
  co_return json::to_json(items);
}

asio::awaitable<Json> import_sound(const SoundCommandDeps& deps, CommandContext& ctx, const boost::json::object& args) {
  auto path = fs::path(commands::arg<std::string>(args, "path"));
  auto work = [library = deps.library, path] {
    // The file first, as every command that reads a file its arguments name; then read through
    // that same opening.
    auto file = commands::open_named_file(path);
    if (!file) throw CommandError(file.error());
    std::string name = path.filename().string();
    if (path.filename() == "..") name.clear();
    auto extension = file_extension_of(name);
    std::optional<SoundFormat> format;
    if (extension) format = sound_format_of(*extension);
    if (!format) throw CommandError(std::string(kChooseSound));
    std::string bytes = read_chosen_sound(*file);
    std::string title = clean_library_name(utf8_lossy(file_stem_of(name))).value_or("Son");
    auto item = library->import(bytes, *format, title);
    if (!item) throw CommandError(item.error());
    return std::move(*item);
  };
  SoundItem item = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  co_await emit_sounds_changed(ctx.ui, deps.library, ctx.blocking);
  co_return json::to_json(item);
}

asio::awaitable<Json> rename_sound(const SoundCommandDeps& deps, CommandContext& ctx, const boost::json::object& args) {
  auto file = commands::arg<std::string>(args, "file");
  auto name = commands::arg<std::string>(args, "name");
  auto work = [library = deps.library, file, name] {
    if (!library->resolve(file)) throw CommandError(std::string(kSoundNotFound));
    auto display = clean_library_name(name);
    if (!display) throw CommandError("Donnez un nom au son.");
    if (auto renamed = library->rename(file, *display); !renamed) throw CommandError(renamed.error());
    auto item = library->entry(file);
    if (!item) throw CommandError(std::string(kSoundNotFound));
    return std::move(*item);
  };
  SoundItem item = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  co_await emit_sounds_changed(ctx.ui, deps.library, ctx.blocking);
  co_return json::to_json(item);
}

asio::awaitable<Json> sound_data_url(const SoundCommandDeps& deps, CommandContext& ctx,
                                     const boost::json::object& args) {
  auto file = commands::arg<std::string>(args, "file");
  auto work = [library = deps.library, file] {
    auto resolved = library->resolve(file);
    if (!resolved) throw CommandError(std::string(kSoundNotFound));
    auto bytes = read_library_sound(resolved->path);
    if (!bytes) throw CommandError(bytes.error());
    return data_url(resolved->mime_type, *bytes);
  };
  std::string url = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  co_return Json(url);
}

asio::awaitable<Json> sound_users(const SoundCommandDeps& deps, CommandContext&, const boost::json::object& args) {
  auto file = commands::arg<std::string>(args, "file");
  std::vector<OverlaySoundUse> overlays;
  if (auto users = overlay_users(deps)) overlays = users->find(file);
  co_return users_json(rule_users(deps, file), overlays);
}

// Takes the sound out of every rule that plays it and saves the scenes.
void forget_sound_in_scenes(const SoundCommandDeps& deps, const std::string& file) {
  auto changed = deps.scenes->change([&](presets::PresetsFile& presets) -> std::expected<bool, std::string> {
    for (auto& preset : presets.presets) {
      for (auto& rule : preset.rules) {
        if (rule.sound && rule.sound->file == file) rule.sound.reset();
      }
    }
    return true;
  });
  if (!changed) throw CommandError(changed.error());
}

// Empties the overlays' places that play the sound, then removes its file and its entry: the
// first failure's text, if any.
std::optional<std::string> remove_sound(const SoundCommandDeps& deps, OverlaySoundUsers* overlays_side,
                                        bool used_by_overlays, const std::string& file) {
  std::optional<std::string> failure;
  if (used_by_overlays && overlays_side) {
    if (auto cleared = overlays_side->clear_sound(file); !cleared) failure = cleared.error();
  }
  if (!failure) {
    std::error_code ec;
    fs::remove(deps.library->folder() / file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      failure = "Impossible de supprimer le son : " + files::cause_text(ec);
  }
  if (!failure) deps.library->forget(file);
  return failure;
}

// The live task reloads the rules and the pages hear of the changed scenes.
asio::awaitable<void> announce_changed_scenes(const SoundCommandDeps& deps, UiEvents* ui) {
  std::expected<void, std::string> sent = std::unexpected(std::string(presets::kLiveNotStartedText));
  if (deps.send_reload_rules) sent = co_await deps.send_reload_rules();
  if (!sent) sound_commands_log().warn("sound removed, rules not reloaded: {}", sent.error());
  if (ui) {
    if (auto emitted = presets::emit_presets_changed(*ui, deps.scenes->presets_snapshot()); !emitted) {
      sound_commands_log().warn("emit presets_changed: {}", emitted.error());
    }
  }
}

asio::awaitable<Json> delete_sound(const SoundCommandDeps& deps, CommandContext& ctx, const boost::json::object& args) {
  auto file = commands::arg<std::string>(args, "file");
  bool force = commands::opt_arg<bool>(args, "force").value_or(false);
  if (!is_library_sound_name(file)) throw CommandError("Son inconnu.");
  auto rules = rule_users(deps, file);
  auto overlays_side = overlay_users(deps);
  std::vector<OverlaySoundUse> overlays;
  if (overlays_side) overlays = overlays_side->find(file);
  Json users = users_json(rules, overlays);
  if ((!rules.empty() || !overlays.empty()) && !force) {
    co_return boost::json::object{{"deleted", false}, {"users", users}};
  }

  // The scenes first. Once they are saved the live task and the pages must hear of it, even
  // when a later step fails, or the page could put the sound back into a rule.
  // Saving the scenes and the overlays and removing the file are file work: on the blocking pool.
  const bool scenes_changed = !rules.empty() && deps.scenes;
  auto work = [&deps, &file, &overlays_side, scenes_changed, used = !overlays.empty()] {
    if (scenes_changed) forget_sound_in_scenes(deps, file);
    return remove_sound(deps, overlays_side.get(), used, file);
  };
  std::optional<std::string> failure = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  if (scenes_changed) co_await announce_changed_scenes(deps, ctx.ui);
  if (failure) throw CommandError(*failure);
  co_await emit_sounds_changed(ctx.ui, deps.library, ctx.blocking);
  co_return boost::json::object{{"deleted", true}, {"users", users}};
}

// ----- playback ---------------------------------------------------------------------------------

asio::awaitable<Json> sound_status(const SoundCommandDeps& deps, CommandContext&, const boost::json::object&) {
  co_return json::to_json(deps.audio->status());
}

asio::awaitable<Json> set_sounds_muted(const SoundCommandDeps& deps, CommandContext& ctx,
                                       const boost::json::object& args) {
  bool muted = commands::arg<bool>(args, "muted");
  co_return json::to_json(apply_mute(deps, ctx.ui, muted));
}

asio::awaitable<Json> test_sound(const SoundCommandDeps& deps, CommandContext& ctx, const boost::json::object& args) {
  auto sound = sound_arg(args);
  auto work = [deps, sound] {
    checked_sound(*deps.library, sound);
    return deps.audio->queue_rule_sound(sound);
  };
  bool queued = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  co_return Json(queued);
}

asio::awaitable<Json> preview_sound(const SoundCommandDeps& deps, CommandContext& ctx,
                                    const boost::json::object& args) {
  auto sound = sound_arg(args);
  auto work = [deps, sound] {
    ResolvedSound resolved = checked_sound(*deps.library, sound);
    std::uint64_t id = deps.audio->next_preview_id();
    PlayRequest request;
    request.source = FileSource{resolved.path};
    request.start_ms = sound.start_ms;
    request.end_ms = sound.end_ms;
    request.id = id;
    request.volume = std::min<std::uint8_t>(sound.volume, 100);
    if (auto out = deps.audio->output()) {
      out->play(kPreview, std::move(request));
    } else {
      sound_commands_log().warn("lecteur audio arrêté : son ignoré");
    }
    return id;
  };
  std::uint64_t id = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  co_return Json(id);
}

asio::awaitable<Json> stop_preview(const SoundCommandDeps& deps, CommandContext&, const boost::json::object&) {
  if (auto out = deps.audio->output()) out->stop(kPreview);
  co_return Json(nullptr);
}

// ----- the audio output -------------------------------------------------------------------------

asio::awaitable<Json> test_output(const SoundCommandDeps& deps, CommandContext&, const boost::json::object&) {
  if (auto out = deps.audio->output()) {
    out->test_output();
  } else {
    sound_commands_log().warn("lecteur audio arrêté : son ignoré");
  }
  co_return Json(nullptr);
}

asio::awaitable<Json> output_devices(const SoundCommandDeps& deps, CommandContext& ctx, const boost::json::object&) {
  auto work = [audio = deps.audio] { return list_outputs(*audio); };
  auto devices = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  if (!devices) throw CommandError(devices.error());
  co_return to_json(*devices);
}

// Saves the chosen output (none: the system's default) and moves playback to it; the settings'
// view.
Json choose_output_device(const SoundCommandDeps& deps, std::optional<std::string> chosen) {
  if (chosen) {
    auto devices = list_outputs(*deps.audio);
    if (!devices) throw CommandError(devices.error());
    if (trim_white_space(*chosen).empty()) {
      chosen.reset();
    } else if (std::none_of(devices->begin(), devices->end(), [&](const OutputDevice& d) { return d.id == *chosen; })) {
      throw CommandError(std::string(kDeviceNotFound));
    }
  }
  auto saved = deps.settings->update([&](AppSettings& s) { s.sound_output_device = chosen; });
  if (!saved) throw CommandError(saved.error());
  if (auto out = deps.audio->output()) out->set_output_device(chosen);
  return json::to_json(settings_view(*saved));
}

asio::awaitable<Json> set_output_device(const SoundCommandDeps& deps, CommandContext& ctx,
                                        const boost::json::object& args) {
  std::optional<std::string> id = commands::opt_arg<std::string>(args, "id");
  auto work = [deps, id] { return choose_output_device(deps, id); };
  Json view = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  co_return view;
}

}  // namespace

void register_sound_commands(commands::CommandTable& table, SoundCommandDeps deps) {
  static constexpr std::pair<std::string_view, SoundHandler> kHandlers[] = {
      {"sounds_list", list_sounds},
      {"sounds_import", import_sound},
      {"sounds_rename", rename_sound},
      {"sounds_data_url", sound_data_url},
      {"sounds_users", sound_users},
      {"sounds_delete", delete_sound},
      {"sounds_status", sound_status},
      {"sounds_set_muted", set_sounds_muted},
      {"sounds_test", test_sound},
      {"sounds_preview", preview_sound},
      {"sounds_preview_stop", stop_preview},
      {"sounds_output_test", test_output},
      {"sounds_output_devices", output_devices},
      {"sounds_set_output_device", set_output_device},
  };
  for (const auto& [name, handler] : kHandlers) {
    table.add(std::string(name), [deps, handler](CommandContext& ctx, const boost::json::object& args) {
      return handler(deps, ctx, args);
    });
  }
  commands::restrict_file_reading(table, "sounds_import");
}

}  // namespace trovalen::audio
