#include "overlay_store/styles_store.h"

#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "base/text.h"
#include "overlay_store/instance.h"
#include "overlay_store/internal/positional.h"
#include "overlay_store/store.h"

#include <boost/describe/class.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace trovalen::overlay_store {
namespace {

namespace fs = std::filesystem;

constexpr auto styles_store_log = logging::logger<"trovalen_app::overlays_v2::saved_styles">;

constexpr std::string_view kNameRequired = "Nom requis.";
constexpr std::string_view kNotFound = "Style introuvable.";
constexpr std::string_view kNameTaken = "Un style porte déjà ce nom.";

// One stored entry as read, before its checks.
struct SavedStyleRepr {
  std::string id;
  std::string name;
  std::uint8_t design = 1;
  Json style;
  std::uint64_t created_ms = 0;
  std::uint8_t dv = 0;
};
BOOST_DESCRIBE_STRUCT(SavedStyleRepr, (), (id, name, design, style, created_ms, dv))

constexpr std::array<std::string_view, 5> kRequiredKeys = {"id", "name", "design", "style", "created_ms"};
constexpr std::array<std::string_view, 6> kReprKeys = {"id", "name", "design", "style", "created_ms", "dv"};

json::RecordForm json_record_form(json::MapTag, const SavedStyleRepr*) { return {.required = kRequiredKeys}; }

// An object of the six keys (a key given twice is an error) or an array of five or six values.
std::expected<SavedStyleRepr, json::MapError> parse_saved_style_repr(const Json& value, json::MapTag tag) {
  return internal::read_object_or_positional<SavedStyleRepr>(value, tag, kReprKeys, 5,
                                                             "liste de 5 ou 6 valeurs attendue");
}

bool same_name(std::string_view a, std::string_view b) { return to_lower_unicode(a) == to_lower_unicode(b); }

std::uint8_t saved_design(std::uint8_t design) { return design >= 1 && design <= kMaxDesign ? design : 1; }

// The word that starts `text` (which starts with no white space): its bytes up to the first
// white space character, or all of it.
std::string_view first_word(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
    if (trim_white_space(text.substr(i)).data() != text.data() + i) return text.substr(0, i);
  }
  return text;
}

SavedStyleList read_entries(json::Document& document, const fs::path& path) {
  SavedStyleList kept;
  std::size_t rejected = 0;
  const auto& elements = document.value.get_array();
  const json::detail::ReadStep root{.repeated = &document.repeated};
  const json::MapTag tag{document.repeated.empty() ? nullptr : &root};
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto step = tag.element_step(i);
    auto repr = parse_saved_style_repr(elements[i], tag.at(step));
    std::string name = repr ? clean_style_name(repr->name) : std::string();
    const bool accepted = repr && valid_stored_id(repr->id) && !name.empty() && kept.size() < kMaxSavedStyles &&
                          std::none_of(kept.begin(), kept.end(), [&](const SavedStyle& other) {
                            return other.id == repr->id || same_name(other.name, name);
                          });
    if (!accepted) {
      ++rejected;
      continue;
    }
    SavedStyle entry;
    entry.id = std::move(repr->id);
    entry.name = std::move(name);
    entry.design = saved_design(current_design(repr->design, repr->dv));
    entry.style = parse_overlay_style(repr->style);
    entry.created_ms = repr->created_ms;
    kept.push_back(std::move(entry));
  }
  if (rejected > 0) styles_store_log().warn("{}: {} saved style(s) ignored", path.string(), rejected);
  return kept;
}

}  // namespace

Json write_saved_style(const SavedStyle& style) {
  return json::to_json(SavedStyleRepr{.id = style.id,
                                      .name = style.name,
                                      .design = style.design,
                                      .style = write_overlay_style(style.style),
                                      .created_ms = style.created_ms,
                                      .dv = style.dv});
}

Json write_saved_styles(const SavedStyleList& styles) {
  boost::json::array array;
  array.reserve(styles.size());
  for (const auto& style : styles) array.push_back(write_saved_style(style));
  return array;
}

std::string clean_style_name(std::string_view text) {
  std::string joined;
  for (std::string_view rest = trim_white_space(text); !rest.empty();) {
    const std::string_view word = first_word(rest);
    if (!joined.empty()) joined += ' ';
    joined += word;
    rest = trim_white_space(rest.substr(word.size()));
  }
  // A cut at the limit can end on a space.
  return std::string(trim_white_space(sanitize_text(joined, kStyleNameLimitChars)));
}

std::expected<void, std::string> save_saved_styles(const fs::path& path, const SavedStyleList& styles) {
  auto saved = jsonfile::save_json_file(path, json::to_pretty(write_saved_styles(styles)));
  if (!saved) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

SavedStyleStore::SavedStyleStore(fs::path path, SavedStyleList styles)
    : path_(std::move(path)), list_(std::make_shared<const SavedStyleList>(std::move(styles))) {}

SavedStyleSnapshot SavedStyleStore::snapshot() const {
  std::lock_guard lock(list_mutex_);
  return list_;
}

std::optional<SavedStyle> SavedStyleStore::find(std::string_view id) const {
  const auto list = snapshot();
  auto found = std::find_if(list->begin(), list->end(), [&](const SavedStyle& style) { return style.id == id; });
  if (found == list->end()) return std::nullopt;
  return *found;
}

// Runs `edit` on a copy of the list under the writers' lock; `edit` changes the copy and gives
// the answer, or a refusal. The copy is saved, then put in place.
template <class T, class Edit>
std::expected<T, std::string> SavedStyleStore::change(Edit&& edit) {
  std::lock_guard writer(writer_mutex_);
  SavedStyleList copy = *snapshot();
  std::expected<T, std::string> answer = std::forward<Edit>(edit)(copy);
  if (!answer) return answer;
  if (auto saved = save_saved_styles(path_, copy); !saved) {
    return std::unexpected(fmt::format("Impossible d'enregistrer les styles : {}", saved.error()));
  }
  auto next = std::make_shared<const SavedStyleList>(std::move(copy));
  std::lock_guard lock(list_mutex_);
  list_ = std::move(next);
  return answer;
}

std::expected<SavedStyle, std::string> SavedStyleStore::save(std::string_view name, std::uint8_t design,
                                                             OverlayStyle style, std::uint64_t now_ms) {
  std::string cleaned = clean_style_name(name);
  if (cleaned.empty()) return std::unexpected(std::string(kNameRequired));
  design = saved_design(design);
  return change<SavedStyle>([&](SavedStyleList& list) -> std::expected<SavedStyle, std::string> {
    auto same = std::find_if(list.begin(), list.end(), [&](const SavedStyle& s) { return same_name(s.name, cleaned); });
    if (same != list.end()) {
      same->name = std::move(cleaned);
      same->design = design;
      same->style = std::move(style);
      same->dv = kDesignVersion;
      return *same;
    }
    if (list.size() >= kMaxSavedStyles) return std::unexpected(fmt::format("{} styles au maximum.", kMaxSavedStyles));
    list.push_back(SavedStyle{.id = new_overlay_id(),
                              .name = std::move(cleaned),
                              .design = design,
                              .style = std::move(style),
                              .created_ms = now_ms,
                              .dv = kDesignVersion});
    return list.back();
  });
}

std::expected<SavedStyle, std::string> SavedStyleStore::rename(std::string_view id, std::string_view name) {
  std::string cleaned = clean_style_name(name);
  if (cleaned.empty()) return std::unexpected(std::string(kNameRequired));
  return change<SavedStyle>([&](SavedStyleList& list) -> std::expected<SavedStyle, std::string> {
    // The clash is looked for first: it answers even for an id that no entry has.
    for (const auto& other : list) {
      if (other.id != id && same_name(other.name, cleaned)) return std::unexpected(std::string(kNameTaken));
    }
    auto found = std::find_if(list.begin(), list.end(), [&](const SavedStyle& s) { return s.id == id; });
    if (found == list.end()) return std::unexpected(std::string(kNotFound));
    found->name = std::move(cleaned);
    return *found;
  });
}

std::expected<void, std::string> SavedStyleStore::remove(std::string_view id) {
  auto removed = change<bool>([&](SavedStyleList& list) -> std::expected<bool, std::string> {
    auto found = std::find_if(list.begin(), list.end(), [&](const SavedStyle& s) { return s.id == id; });
    if (found == list.end()) return std::unexpected(std::string(kNotFound));
    list.erase(found);
    return true;
  });
  if (!removed) return std::unexpected(std::move(removed.error()));
  return {};
}

LoadedStyles load_saved_styles(const fs::path& data_folder) {
  const fs::path path = data_folder / kStylesFileName;
  LoadedStyles result;
  auto outcome = jsonfile::load_array_store(path);
  result.notice = std::move(outcome.notice);
  SavedStyleList styles = outcome.value ? read_entries(*outcome.value, path) : SavedStyleList{};
  result.store = std::make_shared<SavedStyleStore>(path, std::move(styles));
  // The damaged file was set aside: without a write the next start would find no file at all.
  if (outcome.value && outcome.from_backup) {
    if (auto saved = save_saved_styles(path, *result.store->snapshot()); !saved) {
      styles_store_log().warn("{}: styles repris non enregistrés : {}", path.string(), saved.error());
    }
  }
  return result;
}

std::expected<std::size_t, std::string> apply_style_to_all(const SavedStyleStore& styles,
                                                           OverlayInstanceStore& instances, std::string_view id) {
  // The saved style as it is now; its lock is released before the instances' locks are taken.
  auto saved = styles.find(id);
  if (!saved) return std::unexpected(std::string(kNotFound));
  return instances.change<std::size_t>(
      [&](InstanceList list) -> std::expected<OverlayInstanceStore::Changed<std::size_t>, std::string> {
        for (auto& instance : list) {
          instance.design = saved->design;
          instance.style = saved->style;
        }
        const std::size_t count = list.size();
        return OverlayInstanceStore::Changed<std::size_t>{std::move(list), count};
      });
}

}  // namespace trovalen::overlay_store
