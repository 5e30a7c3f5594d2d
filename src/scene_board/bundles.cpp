#include "scene_board/bundles.h"

#include "base/json.h"
#include "board_view/board_store.h"
#include "board_view/view.h"
#include "presets/scene_file.h"
#include "presets/scene_store.h"
#include "scene_board/creation_section.h"
#include "webhook_address/address.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <map>

namespace trovalen::scene_board {

namespace bj = boost::json;

namespace {

std::string rule_reference(std::size_t position) { return fmt::format("r{}", position); }

std::optional<std::string> resolve(std::string_view reference, const std::vector<presets::Rule>& rules) {
  return resolve_rule_reference(reference, rules);
}

constexpr std::string_view kBoardNotTaken = "Overlay de la scène non repris ({}).";
constexpr std::string_view kCreationNotAdded = "Création d'overlay de la scène non ajoutée ({}).";
constexpr std::string_view kCreationAdded =
    "Création d'overlay « {} » ajoutée avec la scène (onglet Création d'overlay).";
// The main page is kept when its WIN page cannot be added: the note says so rather than "non ajoutée".
constexpr std::string_view kCreationAddedWithoutWin =
    "Création d'overlay « {} » ajoutée avec la scène, sans sa page WIN ({}).";
constexpr std::string_view kDefaultCreationName = "Overlay de la scène";

std::string board_pictures_note(std::size_t count) {
  const bool one = count == 1;
  const std::string_view s = one ? "" : "s";
  return fmt::format(
      "Overlay de la scène : {} image{} personnalisée{} (importée{} depuis ce PC) ne voyage{} pas avec la scène ; le "
      "reste de son design, oui.",
      count, s, s, s, one ? "" : "nt");
}

std::string creation_pictures_note(std::string_view name, std::size_t count) {
  const bool one = count == 1;
  const std::string_view s = one ? "" : "s";
  return fmt::format(
      "« {} » : {} image{} importée{} depuis ce PC ne voyage{} pas avec la scène (les images de la Bibliothèque "
      "d'images, oui). {}",
      name, count, s, s, one ? "" : "nt", one ? "Remets-la après l'import." : "Remets-les après l'import.");
}

// Web-hook addresses often carry a token: the hosts they call, named before the file leaves the PC.
std::optional<std::string> webhook_hosts_note(const bj::object& document) {
  const bj::value* game = document.if_contains("custom_game");
  const bj::object* fields = game ? game->if_object() : nullptr;
  const bj::value* actions = fields ? fields->if_contains("actions") : nullptr;
  if (!actions || !actions->is_array()) return std::nullopt;
  std::vector<std::string> hosts;
  for (const bj::value& action : actions->get_array()) {
    const bj::object* object = action.if_object();
    if (!object) continue;
    const bj::value* type = object->if_contains("type");
    const bj::value* url = object->if_contains("url");
    if (!type || !type->is_string() || type->get_string() != "webhook" || !url || !url->is_string()) continue;
    std::string host = webhook_address::webhook_host_label(std::string_view(url->get_string()));
    if (host.empty()) host = "une adresse illisible";
    if (std::ranges::find(hosts, host) == hosts.end()) hosts.push_back(std::move(host));
  }
  if (hosts.empty()) return std::nullopt;
  const bj::value* name = fields->if_contains("name");
  const std::string game_name = name && name->is_string() ? std::string(name->get_string()) : std::string();
  return fmt::format(
      "Jeu « {} » : ses web hooks appellent {} ; leurs adresses complètes (et les jetons qu'elles contiennent) partent "
      "avec la scène.",
      game_name, fmt::join(hosts, ", "));
}

}  // namespace

std::optional<std::uint64_t> rule_reference_index(std::string_view reference) {
  if (!reference.starts_with('r')) return std::nullopt;
  std::string_view digits = reference.substr(1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t index = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return index;
}

std::optional<std::string> resolve_rule_reference(std::string_view reference, const std::vector<presets::Rule>& rules) {
  std::optional<std::uint64_t> index = rule_reference_index(reference);
  if (!index || *index >= rules.size()) return std::nullopt;
  return rules[static_cast<std::size_t>(*index)].id;
}

Json bundle_board_settings(const boards::SceneOverlay& settings, const std::vector<presets::Rule>& rules) {
  const auto positions = rule_positions(rules);
  Json written = json::to_json(settings);
  bj::object& object = written.as_object();
  object.erase("key");
  object.erase("win_id");
  bj::object items;
  for (const auto& [rule, card] : settings.items) {
    auto own = positions.find(rule);
    if (own == positions.end()) continue;
    Json value = json::to_json(card);
    bj::object& fields = value.as_object();
    fields.erase("image");
    if (const bj::value* second = fields.if_contains("gift2")) {
      auto other = second->is_string() ? positions.find(std::string_view(second->get_string())) : positions.end();
      if (other != positions.end()) {
        fields["gift2"] = rule_reference(other->second);
      } else {
        fields.erase("gift2");
      }
    }
    items[rule_reference(own->second)] = std::move(value);
  }
  object["items"] = std::move(items);
  return written;
}

std::expected<boards::SceneOverlay, std::string> read_bundle_board_settings(const Json& overlay,
                                                                            const std::vector<presets::Rule>& rules,
                                                                            std::string_view key) {
  const bj::object* given = overlay.if_object();
  if (!given) return std::unexpected(std::string("illisible"));
  bj::object object = *given;
  bj::object items;
  if (const bj::value* stored = object.if_contains("items"); stored && stored->is_object()) {
    std::vector<std::pair<std::string, bj::value>> sorted;
    for (const auto& member : stored->get_object()) sorted.emplace_back(std::string(member.key()), member.value());
    std::ranges::sort(sorted, {}, &std::pair<std::string, bj::value>::first);
    for (auto& [reference, card] : sorted) {
      std::optional<std::string> rule = resolve(reference, rules);
      if (!rule) continue;
      if (bj::object* fields = card.if_object()) {
        // Case pictures never travel: a name from a file is never kept as one of this board's.
        fields->erase("image");
        if (bj::value* second = fields->if_contains("gift2"); second && second->is_string()) {
          if (std::optional<std::string> other = resolve(std::string_view(second->get_string()), rules)) {
            *second = *other;
          } else {
            fields->erase("gift2");
          }
        }
      }
      items[*rule] = std::move(card);
    }
  }
  object["items"] = std::move(items);
  object["key"] = key;
  object.erase("win_id");
  auto read = json::from_json<boards::SceneOverlay>(Json(std::move(object)));
  if (!read) return std::unexpected(std::string("illisible"));
  read->key = std::string(key);
  return boards::normalize_board_settings(std::move(*read));
}

BoardBundles::BoardBundles(std::shared_ptr<presets::SceneStore> scenes, std::shared_ptr<presets::SceneBundles> base,
                           creations::EditContext creations)
    : scenes_(std::move(scenes)), base_(std::move(base)), creations_(std::move(creations)) {}

std::expected<std::string, std::string> BoardBundles::export_scene_bundle(
    std::string_view scene_id, std::optional<std::string_view> creation) const {
  auto exported = export_scene_bundle_with_notes(scene_id, creation);
  if (!exported) return std::unexpected(std::move(exported.error()));
  return std::move(exported->text);
}

std::expected<presets::ExportedSceneBundle, std::string> BoardBundles::export_scene_bundle_with_notes(
    std::string_view scene_id, std::optional<std::string_view> creation) const {
  std::vector<std::string> notes;
  // One copy of the scene: its name, game, rules and board all come from it.
  presets::PresetsFile file = scenes_->presets_snapshot();
  auto scene = std::ranges::find(file.presets, scene_id, &presets::Preset::id);
  if (scene == file.presets.end()) return std::unexpected(std::string("Scène introuvable"));
  if (creation && creation->empty()) creation.reset();
  // The creation and its WIN page, from two copies of the creations store.
  std::optional<creations::Creation> main;
  std::optional<creations::Creation> win;
  if (creation && creations_.store) {
    main = creations_.store->find_creation(*creation);
    if (!main) return std::unexpected(std::string(creations::kNotFound));
    if (!main->win_of.empty())
      return std::unexpected(std::string("Choisis la création elle-même (sa page principale)."));
    const creations::CreationList all = creations_.store->list_creations();
    auto page = std::ranges::find(all, main->key, &creations::Creation::win_of);
    if (page != all.end()) win = *page;
  }
  auto base = base_->export_scene_bundle(scene_id, main ? std::nullopt : creation);
  if (!base) return std::unexpected(std::move(base.error()));
  auto parsed = json::parse_strict(*base, {.max_depth = presets::kMaxSceneFileDepth});
  if (!parsed || !parsed->is_object()) return std::unexpected(std::string("Fichier de scène illisible"));
  bj::object document = std::move(parsed->as_object());
  bj::object body;
  body["name"] = scene->name;
  body["game"] = scene->game;
  body["rules"] = json::to_json(scene->rules);
  if (scene->overlay) {
    std::optional<boards::SceneOverlay> board = board_view::board_settings_of(*scene);
    if (board) {
      body["overlay"] = bundle_board_settings(*board, scene->rules);
      const auto pictured = std::ranges::count_if(board->items, [](const auto& c) { return !c.second.image.empty(); });
      if (pictured > 0) notes.push_back(board_pictures_note(static_cast<std::size_t>(pictured)));
    }
  }
  if (main) {
    std::size_t emptied = 0;
    body["creation"] = bundle_creation_section(*main, win ? &*win : nullptr, scene->id, scene->rules, emptied);
    if (emptied > 0) notes.push_back(creation_pictures_note(main->name, emptied));
  }
  if (std::optional<std::string> hooks = webhook_hosts_note(document)) notes.push_back(std::move(*hooks));
  document["scene"] = std::move(body);
  // Every object of the document lists its members in byte order of their names.
  const Json sorted = presets::sorted_params(Json(std::move(document)));
  auto text = presets::importable_scene_text(sorted.as_object());
  if (!text) return std::unexpected(std::move(text.error()));
  return presets::ExportedSceneBundle{.text = std::move(*text), .notes = std::move(notes)};
}

std::vector<std::string> BoardBundles::import_scene_bundle(const presets::ImportedPreset& imported,
                                                           std::string_view text) {
  std::vector<std::string> notes = base_->import_scene_bundle(imported, text);
  // The scene import read the same text under the same depth limit; nothing deeper is walked.
  auto parsed = json::parse_strict(text, {.max_depth = presets::kMaxSceneFileDepth});
  if (!parsed || !parsed->is_object()) return notes;
  const bj::value* body = parsed->as_object().if_contains("scene");
  if (!body || !body->is_object()) return notes;
  if (const bj::value* overlay = body->as_object().if_contains("overlay"); overlay && overlay->is_object()) {
    const std::string& id = imported.preset.id;
    auto current = board_view::scene_board_settings(*scenes_, id);
    std::expected<void, std::string> taken;
    if (!current) {
      taken = std::unexpected(current.error());
    } else if (auto settings = read_bundle_board_settings(*overlay, imported.preset.rules, current->key); !settings) {
      taken = std::unexpected(settings.error());
    } else if (auto stored = board_view::update_preset_and_save(*scenes_, id, std::move(*settings)); !stored) {
      taken = std::unexpected(stored.error());
    }
    if (!taken) notes.push_back(fmt::format(fmt::runtime(kBoardNotTaken), taken.error()));
  }
  if (const bj::value* creation = body->as_object().if_contains("creation"); creation && creation->is_object()) {
    notes.push_back(import_creation(creation->get_object(), imported.preset));
  }
  return notes;
}

std::string BoardBundles::import_creation(const bj::object& section, const presets::Preset& scene) const {
  auto not_added = [](std::string_view cause) { return fmt::format(fmt::runtime(kCreationNotAdded), cause); };
  if (!creations_.store) return not_added("les créations ne sont pas disponibles");
  const bj::value* name = section.if_contains("name");
  const std::string title =
      name && name->is_string() ? std::string(name->get_string()) : std::string(kDefaultCreationName);
  const bj::value* format = section.if_contains("format");
  const creations::PageFormat page_format = format && format->is_string() && format->get_string() == "portrait"
                                                ? creations::PageFormat::portrait
                                                : creations::PageFormat::paysage;
  const bj::value* elements = section.if_contains("elements");
  std::optional<std::vector<creations::Element>> main_elements;
  if (elements) main_elements = read_bundle_elements(*elements, scene.id, scene.rules);
  if (!main_elements) return not_added("création illisible");
  std::optional<std::vector<creations::Element>> win_elements;
  if (const bj::value* win = section.if_contains("win"))
    win_elements = read_bundle_elements(*win, scene.id, scene.rules);
  const creations::PageLook look = read_bundle_page_look(section, "look");
  const creations::PageLook win_look = read_bundle_page_look(section, "win_look");

  auto created = creations::create_creation(creations_, title, page_format);
  if (!created) return not_added(created.error());
  creations::Creation filled = *created;
  filled.elements = std::move(*main_elements);
  filled.look = look;
  auto saved = creations::save_creation(creations_, std::move(filled));
  if (!saved) {
    (void)creations::delete_creation(creations_, created->key);
    return not_added(saved.error());
  }
  if (win_elements) {
    auto page = creations::add_win_page(creations_, saved->key, std::move(*win_elements));
    if (!page) return fmt::format(fmt::runtime(kCreationAddedWithoutWin), saved->name, page.error());
    if (win_look != creations::PageLook{}) {
      creations::Creation looked = *page;
      looked.look = win_look;
      if (auto stored = creations::save_creation(creations_, std::move(looked)); !stored)
        return not_added(stored.error());
    }
  }
  return fmt::format(fmt::runtime(kCreationAdded), saved->name);
}

}  // namespace trovalen::scene_board
