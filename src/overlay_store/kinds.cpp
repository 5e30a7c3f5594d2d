#include "overlay_store/kinds.h"

namespace trovalen::overlay_store {
namespace {

constexpr std::array<std::string_view, kKindCount> kDefaultNames = {"Alertes",
                                                                    "Chat à l'écran",
                                                                    "Derniers événements",
                                                                    "Spectateurs",
                                                                    "Score !score",
                                                                    "Carte tapotages",
                                                                    "Carte d'identité",
                                                                    "Classement",
                                                                    "Barre d'objectif",
                                                                    "Bocal à cadeaux",
                                                                    "Canon à cadeaux",
                                                                    "Fontaine de cœurs",
                                                                    "Afficher un média",
                                                                    "Roue",
                                                                    "Loup & Louve",
                                                                    "Machine à sous",
                                                                    "Battle",
                                                                    "Course",
                                                                    "Roi du trône",
                                                                    "Enchères",
                                                                    "Timer",
                                                                    "Fil des actions",
                                                                    "WIN",
                                                                    "Valorant",
                                                                    "Classement de mots"};

}  // namespace

namespace detail {

json::MapError unknown_name(std::string_view found, const std::string_view* names, std::size_t count) {
  return json::unknown_value(found, std::span<const std::string_view>(names, count));
}

std::expected<std::string_view, json::MapError> enum_form_name(const Json& json) {
  if (const auto* text = json.if_string()) return std::string_view(*text);
  if (const auto* object = json.if_object()) {
    if (object->size() == 1 && object->begin()->value().is_null()) return std::string_view(object->begin()->key());
    return std::unexpected(json::MapError{"il faut un texte ou un objet d'une seule clé, de valeur vide", {}});
  }
  return std::unexpected(json::kind_mismatch("un texte", json));
}

}  // namespace detail

std::optional<OverlayKind> parse_overlay_kind(std::string_view text) { return enum_from_name<OverlayKind>(text); }

std::string_view default_instance_name(OverlayKind kind) { return kDefaultNames[static_cast<std::size_t>(kind)]; }

}  // namespace trovalen::overlay_store
