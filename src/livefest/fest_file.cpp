#include "livefest/fest_file.h"

#include "base/json_mapping.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <initializer_list>
#include <span>
#include <utility>

namespace trovalen::livefest {
namespace {

using json::Json;
using json::MapError;
using json::MapTag;
using json::Status;

// Fields of one record: `read(index, tag, value)` for each value given, by name from an object
// or by position from an array. A field given twice, an array longer than the fields, or a value
// that is neither an object nor an array fails.
using FieldReader = std::function<Status(std::size_t index, MapTag tag, const Json& value)>;

Status read_fields(MapTag tag, const Json& value, std::span<const std::string_view> names, const FieldReader& read) {
  if (const auto* object = value.if_object()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (tag.repeats(names[i])) return std::unexpected(MapError{"clé en double", std::string(names[i])});
      const Json* field = object->if_contains(names[i]);
      if (!field) continue;
      const json::detail::ReadStep step = tag.member_step(names[i]);
      if (auto status = read(i, tag.at(step), *field); !status) {
        status.error().in_key(names[i]);
        return status;
      }
    }
    return {};
  }
  if (const auto* array = value.if_array()) {
    if (array->size() > names.size()) {
      return std::unexpected(
          MapError{fmt::format("au plus {} valeurs attendues, {} trouvées", names.size(), array->size()), {}});
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      const json::detail::ReadStep step = tag.element_step(i);
      if (auto status = read(i, tag.at(step), (*array)[i]); !status) {
        status.error().in_index(i);
        return status;
      }
    }
    return {};
  }
  return std::unexpected(json::kind_mismatch("un objet", value));
}

template <class T>
Status plain(MapTag tag, const Json& value, T& out) {
  return json::read_value(tag, value, out);
}

// A picture: a text, or null for none.
Status read_avatar(const Json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  std::string text;
  if (auto status = json::read_value(value, text); !status) return status;
  out = std::move(text);
  return {};
}

// An enumeration: a word, or an object of one member named by the word whose value is null.
template <class E, std::size_t N>
Status read_enum(const Json& value, const std::array<std::string_view, N>& names, E& out) {
  std::string_view word;
  if (const auto* text = value.if_string()) {
    word = std::string_view(text->data(), text->size());
  } else if (const auto* object = value.if_object();
             object && object->size() == 1 && object->begin()->value().is_null()) {
    word = object->begin()->key();
  } else {
    return std::unexpected(json::kind_mismatch("un texte", value));
  }
  std::size_t index = N - 1;
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == word) index = i;
  }
  out = static_cast<E>(index);
  return {};
}

template <class T, class ReadValue>
Status read_object_map(MapTag tag, const Json& value, ReadValue&& read_entry) {
  const auto* object = value.if_object();
  if (!object) return std::unexpected(json::kind_mismatch("un objet", value));
  for (const auto& member : *object) {
    const json::detail::ReadStep step = tag.member_step(member.key());
    if (auto status = read_entry(member.key(), tag.at(step), member.value()); !status) {
      status.error().in_key(member.key());
      return status;
    }
  }
  return {};
}

// A gift id written as decimal digits, nothing else.
std::optional<std::uint64_t> gift_id_key(std::string_view key) {
  if (key.empty() || !std::ranges::all_of(key, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t id = 0;
  auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return id;
}

constexpr std::array<std::string_view, 24> kOverlayFields = {"key",
                                                             "kind",
                                                             "name",
                                                             "couleur",
                                                             "titre",
                                                             "align",
                                                             "ecart",
                                                             "trait_progression",
                                                             "photos",
                                                             "annonce",
                                                             "annonce_texte",
                                                             "orientation",
                                                             "forme",
                                                             "taille",
                                                             "prix",
                                                             "donateur",
                                                             "seuil",
                                                             "comptes",
                                                             "multiplicateur",
                                                             "anneau",
                                                             "duree_victoire_s",
                                                             "photo_gagnant",
                                                             "message",
                                                             "lots"};

Status read_overlay(MapTag tag, const Json& value, FestOverlay& o) {
  return read_fields(tag, value, kOverlayFields, [&](std::size_t i, MapTag at, const Json& v) -> Status {
    switch (i) {
      case 0: return plain(at, v, o.key);
      case 1: return read_enum(v, kKindNames, o.kind);
      case 2: return plain(at, v, o.name);
      case 3: return read_enum(v, kColourNames, o.couleur);
      case 4: return plain(at, v, o.titre);
      case 5: return read_enum(v, kAlignNames, o.align);
      case 6: return plain(at, v, o.ecart);
      case 7: return plain(at, v, o.trait_progression);
      case 8: return plain(at, v, o.photos);
      case 9: return plain(at, v, o.annonce);
      case 10: return plain(at, v, o.annonce_texte);
      case 11: return read_enum(v, kOrientationNames, o.orientation);
      case 12: return read_enum(v, kShapeNames, o.forme);
      case 13: return plain(at, v, o.taille);
      case 14: return plain(at, v, o.prix);
      case 15: return plain(at, v, o.donateur);
      case 16: return plain(at, v, o.seuil);
      case 17: return read_enum(v, kCountingNames, o.comptes);
      case 18: return plain(at, v, o.multiplicateur);
      case 19: return plain(at, v, o.anneau);
      case 20: return plain(at, v, o.duree_victoire_s);
      case 21: return plain(at, v, o.photo_gagnant);
      case 22: return plain(at, v, o.message);
      default: return plain(at, v, o.lots);
    }
  });
}

constexpr std::array<std::string_view, 3> kSupporterFields = {"nick", "avatar", "points"};

Status read_supporter(MapTag tag, const Json& value, Supporter& s) {
  return read_fields(tag, value, kSupporterFields, [&](std::size_t i, MapTag at, const Json& v) -> Status {
    switch (i) {
      case 0: return plain(at, v, s.nick);
      case 1: return read_avatar(v, s.avatar);
      default: return plain(at, v, s.points);
    }
  });
}

constexpr std::array<std::string_view, 3> kViewerFields = {"id", "nick", "avatar"};

Status read_viewer(MapTag tag, const Json& value, FestViewer& viewer) {
  return read_fields(tag, value, kViewerFields, [&](std::size_t i, MapTag at, const Json& v) -> Status {
    switch (i) {
      case 0: return plain(at, v, viewer.id);
      case 1: return plain(at, v, viewer.nick);
      default: return read_avatar(v, viewer.avatar);
    }
  });
}

Status read_supporters(MapTag tag, const Json& value, SupporterMap& out) {
  out.clear();
  if (const auto* object = value.if_object()) out.reserve(object->size());
  return read_object_map<Supporter>(tag, value, [&](std::string_view key, MapTag at, const Json& v) -> Status {
    Supporter s;
    if (auto status = read_supporter(at, v, s); !status) return status;
    out.insert_or_assign(std::string(key), std::move(s));
    return {};
  });
}

MapError bad_gift_key() { return MapError{"identifiant de cadeau attendu (chiffres décimaux)", {}}; }

constexpr std::array<std::string_view, 2> kBallFields = {"charge", "by"};

Status read_ball(MapTag tag, const Json& value, Ball& ball) {
  return read_fields(tag, value, kBallFields, [&](std::size_t i, MapTag at, const Json& v) -> Status {
    if (i == 0) return plain(at, v, ball.charge);
    return read_supporters(at, v, ball.by);
  });
}

constexpr std::array<std::string_view, 6> kCountsFields = {"total",   "days",       "supporters",
                                                           "senders", "last_donor", "balls"};

Status read_counts(MapTag tag, const Json& value, Counts& c) {
  return read_fields(tag, value, kCountsFields, [&](std::size_t i, MapTag at, const Json& v) -> Status {
    switch (i) {
      case 0: return plain(at, v, c.total);
      case 1: return plain(at, v, c.days);
      case 2: return read_supporters(at, v, c.supporters);
      case 3:
        c.senders.clear();
        return read_object_map<SupporterMap>(at, v, [&](std::string_view key, MapTag in, const Json& e) -> Status {
          auto id = gift_id_key(key);
          if (!id) return std::unexpected(bad_gift_key());
          SupporterMap map;
          if (auto status = read_supporters(in, e, map); !status) return status;
          c.senders.insert_or_assign(*id, std::move(map));
          return {};
        });
      case 4:
        c.last_donor.clear();
        return read_object_map<FestViewer>(at, v, [&](std::string_view key, MapTag in, const Json& e) -> Status {
          auto id = gift_id_key(key);
          if (!id) return std::unexpected(bad_gift_key());
          FestViewer viewer;
          if (auto status = read_viewer(in, e, viewer); !status) return status;
          c.last_donor.insert_or_assign(*id, std::move(viewer));
          return {};
        });
      default:
        c.balls.clear();
        return read_object_map<Ball>(at, v, [&](std::string_view key, MapTag in, const Json& e) -> Status {
          Ball ball;
          if (auto status = read_ball(in, e, ball); !status) return status;
          c.balls.insert_or_assign(std::string(key), std::move(ball));
          return {};
        });
    }
  });
}

constexpr std::array<std::string_view, 2> kFileFields = {"overlays", "counts"};

Status read_file(MapTag tag, const Json& value, FestFile& file) {
  return read_fields(tag, value, kFileFields, [&](std::size_t i, MapTag at, const Json& v) -> Status {
    if (i == 1) return read_counts(at, v, file.counts);
    const auto* array = v.if_array();
    if (!array) return std::unexpected(json::kind_mismatch("une liste", v));
    file.overlays.clear();
    file.overlays.reserve(array->size());
    for (std::size_t k = 0; k < array->size(); ++k) {
      FestOverlay overlay;
      const json::detail::ReadStep step = at.element_step(k);
      if (auto status = read_overlay(at.at(step), (*array)[k], overlay); !status) {
        status.error().in_index(k);
        return status;
      }
      file.overlays.push_back(std::move(overlay));
    }
    return {};
  });
}

void append_u64(std::string& out, std::uint64_t value) {
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

// The separators of a supporter map's pretty text whose members sit `depth` levels deep.
struct SupporterForm {
  explicit SupporterForm(std::size_t depth)
      : before_first("{\n" + std::string(2 * depth, ' ')),
        before_next(",\n" + std::string(2 * depth, ' ')),
        before_nick(": {\n" + std::string(2 * depth + 2, ' ') + "\"nick\": "),
        before_avatar(",\n" + std::string(2 * depth + 2, ' ') + "\"avatar\": "),
        before_points(",\n" + std::string(2 * depth + 2, ' ') + "\"points\": "),
        after_points("\n" + std::string(2 * depth, ' ') + "}"),
        after_last("\n" + std::string(2 * depth - 2, ' ') + "}") {}
  std::string before_first, before_next, before_nick, before_avatar, before_points, after_points, after_last;
};

// A supporter map as the value of the key just written, laid out by hand byte for byte as the
// writer's pretty form lays it out: the maps are nearly all of a full file (40 POP balls of 3,000
// contributors each), and the writer's steps per value were most of its cost. The text is handed
// on between entries as the writer drains.
void write_supporters(json::Writer& out, const SupporterMap& map, const SupporterForm& form) {
  // An empty raw value puts the writer at the value's place after its key; the text appended
  // below is that value.
  out.raw({});
  std::string& text = out.text();
  if (map.empty()) {
    text.append("{}");
    return;
  }
  bool first = true;
  // Each entry's id and picture address are texts of their own elsewhere on the heap: those of
  // an entry a few places on are asked for while this one is written, so the walk seldom waits
  // on memory (the table's own slots come in order).
  constexpr int kTextsAhead = 4;
  auto ahead = map.begin();
  for (int i = 0; i < kTextsAhead && ahead != map.end(); ++i) ++ahead;
  for (const auto& [id, s] : map) {
    if (ahead != map.end()) {
      __builtin_prefetch(ahead->first.data());
      if (ahead->second.avatar) __builtin_prefetch(ahead->second.avatar->data());
      ++ahead;
    }
    out.may_drain();
    text.append(std::exchange(first, false) ? form.before_first : form.before_next);
    json::append_string(text, id);
    text.append(form.before_nick);
    json::append_string(text, s.nick);
    text.append(form.before_avatar);
    if (s.avatar) {
      json::append_string(text, *s.avatar);
    } else {
      text.append("null");
    }
    text.append(form.before_points);
    append_u64(text, s.points);
    text.append(form.after_points);
  }
  text.append(form.after_last);
}

}  // namespace

std::expected<FestFile, std::string> parse_fest_file(std::string_view text) {
  auto document = json::parse_document(text);
  if (!document) return std::unexpected(document.error().to_string());
  const json::detail::ReadStep root{.repeated = &document->repeated};
  const MapTag tag{document->repeated.empty() ? nullptr : &root};
  FestFile file;
  if (auto status = read_file(tag, document->value, file); !status) {
    return std::unexpected(json::ReadError::of_mapping(text, std::move(status.error())).to_string());
  }
  return file;
}

std::expected<FestOverlay, json::MapError> read_fest_overlay(const boost::json::value& value) {
  FestOverlay overlay;
  if (auto status = read_overlay(MapTag{}, value, overlay); !status) return std::unexpected(std::move(status.error()));
  return overlay;
}

void write_overlay(json::Writer& out, const FestOverlay& o) {
  out.begin_object();
  out.field("key", o.key);
  out.field("kind", kind_name(o.kind));
  out.field("name", o.name);
  out.field("couleur", colour_name(o.couleur));
  out.field("titre", o.titre);
  out.field("align", align_name(o.align));
  out.field("ecart", o.ecart);
  out.field("trait_progression", o.trait_progression);
  out.field("photos", o.photos);
  out.field("annonce", o.annonce);
  out.field("annonce_texte", o.annonce_texte);
  out.field("orientation", orientation_name(o.orientation));
  out.field("forme", shape_name(o.forme));
  out.field("taille", o.taille);
  out.field("prix", o.prix);
  out.field("donateur", o.donateur);
  out.field("seuil", o.seuil);
  out.field("comptes", counting_name(o.comptes));
  out.field("multiplicateur", o.multiplicateur);
  out.field("anneau", o.anneau);
  out.field("duree_victoire_s", o.duree_victoire_s);
  out.field("photo_gagnant", o.photo_gagnant);
  out.field("message", o.message);
  out.key("lots").begin_array();
  for (const std::string& lot : o.lots) out.string(lot);
  out.end_array();
  out.end_object();
}

boost::json::object overlay_json(const FestOverlay& o) {
  boost::json::array lots;
  for (const std::string& lot : o.lots) lots.emplace_back(lot);
  return boost::json::object{
      {"key", o.key},
      {"kind", kind_name(o.kind)},
      {"name", o.name},
      {"couleur", colour_name(o.couleur)},
      {"titre", o.titre},
      {"align", align_name(o.align)},
      {"ecart", o.ecart},
      {"trait_progression", o.trait_progression},
      {"photos", o.photos},
      {"annonce", o.annonce},
      {"annonce_texte", o.annonce_texte},
      {"orientation", orientation_name(o.orientation)},
      {"forme", shape_name(o.forme)},
      {"taille", o.taille},
      {"prix", o.prix},
      {"donateur", o.donateur},
      {"seuil", o.seuil},
      {"comptes", counting_name(o.comptes)},
      {"multiplicateur", o.multiplicateur},
      {"anneau", o.anneau},
      {"duree_victoire_s", o.duree_victoire_s},
      {"photo_gagnant", o.photo_gagnant},
      {"message", o.message},
      {"lots", std::move(lots)},
  };
}

std::string fest_file_text(const std::vector<FestOverlay>& overlays, const Counts& counts, std::size_t size_hint) {
  // Members of the root are one level deep, of "counts" two: the maps' members sit one deeper
  // than the key that holds them.
  static const SupporterForm supporters_form(3), senders_form(4), ball_form(5);
  std::string text;
  // Room reserved but never written costs no memory.
  text.reserve(size_hint + size_hint / 8);
  json::Writer out(text, json::Writer::Form::pretty);
  out.begin_object();
  out.key("overlays").begin_array();
  for (const FestOverlay& overlay : overlays) write_overlay(out, overlay);
  out.end_array();
  out.key("counts").begin_object();
  out.field("total", counts.total);
  out.key("days").begin_object();
  for (const auto& [day, points] : counts.days) out.field(day, points);
  out.end_object();
  out.key("supporters");
  write_supporters(out, counts.supporters, supporters_form);
  out.key("senders").begin_object();
  for (const auto& [gift, map] : counts.senders) {
    out.key(std::to_string(gift));
    write_supporters(out, map, senders_form);
  }
  out.end_object();
  out.key("last_donor").begin_object();
  for (const auto& [gift, viewer] : counts.last_donor) {
    out.key(std::to_string(gift)).begin_object();
    out.field("id", viewer.id);
    out.field("nick", viewer.nick);
    out.nullable("avatar", viewer.avatar);
    out.end_object();
  }
  out.end_object();
  out.key("balls").begin_object();
  for (const auto& [key, ball] : counts.balls) {
    out.key(key).begin_object();
    out.field("charge", ball.charge);
    out.key("by");
    write_supporters(out, ball.by, ball_form);
    out.end_object();
  }
  out.end_object();
  out.end_object();
  out.end_object();
  return text;
}

}  // namespace trovalen::livefest
