#include "creation_kit/image_names.h"

#include "base/media_files.h"

#include <algorithm>

namespace trovalen::creations {
namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

void add_look(const CaseLook& look, std::set<std::string_view>& names) {
  if (const auto* frame = std::get_if<FrameLook>(&look.value)) names.insert(frame->file);
}

}  // namespace

bool is_library_image_name(std::string_view name) {
  if (name.size() < 18 || !name.starts_with("b-") || name[14] != '.') return false;
  if (!std::all_of(name.begin() + 2, name.begin() + 14, is_lower_hex)) return false;
  const std::string_view extension = name.substr(15);
  return extension == "png" || extension == "jpg" || extension == "webp";
}

bool is_creation_image_name(std::string_view name) { return is_screen_image_name(name); }

bool is_short_id(std::string_view text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), is_lower_hex);
}

std::set<std::string_view> creation_image_files(const std::vector<Element>& elements) {
  std::set<std::string_view> names;
  for (const Element& element : elements) {
    if (const auto* image = std::get_if<ImageKind>(&element.kind.value)) {
      if (!is_library_image_name(image->file)) names.insert(image->file);
    } else if (const auto* box = std::get_if<CaseKind>(&element.kind.value)) {
      if (!is_library_image_name(box->picture)) names.insert(box->picture);
      add_look(box->look, names);
      if (const auto* picture = std::get_if<PictureBackground>(&box->background.value)) names.insert(picture->file);
    } else if (const auto* grid = std::get_if<GridKind>(&element.kind.value)) {
      add_look(grid->look, names);
      for (const auto& [rule, edit] : grid->cases) names.insert(edit.image);
    }
  }
  names.erase(std::string_view());
  return names;
}

std::vector<std::string> list_creation_images(const std::vector<Element>& elements) {
  std::vector<std::string> out;
  for (std::string_view name : creation_image_files(elements)) out.emplace_back(name);
  return out;
}

}  // namespace trovalen::creations
