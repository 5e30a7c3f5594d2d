#include "base/media_names.h"

#include <array>
#include <utility>

namespace trovalen {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes = {{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
}};

// The stored extension of a media name, or empty when the name is not one.
std::string_view stored_extension(std::string_view name) {
  if (name.size() < 19 || !name.starts_with("f-") || name[18] != '.') return {};
  for (std::size_t i = 2; i < 18; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
  }
  const std::string_view extension = name.substr(19);
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return extension;
  }
  return {};
}

}  // namespace

bool is_screen_media_name(std::string_view name) { return !stored_extension(name).empty(); }

bool is_screen_image_name(std::string_view name) {
  const std::string_view extension = stored_extension(name);
  return extension == "png" || extension == "jpg" || extension == "gif" || extension == "webp";
}

std::string_view mime_for_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return type;
  }
  return "application/octet-stream";
}

}  // namespace trovalen
