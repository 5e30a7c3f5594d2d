#include "creations/images.h"

#include "base/base64.h"
#include "base/files.h"
#include "base/media_files.h"
#include "base/text.h"
#include "commands/named_file.h"
#include "creation_kit/image_names.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace trovalen::creations {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kTooHeavy = "Image trop lourde (20 Mo maximum).";

std::string unreadable(std::string_view cause) { return fmt::format("Image illisible ({}).", cause); }
std::string not_stored(std::string_view cause) { return fmt::format("Image impossible à enregistrer ({}).", cause); }

// Whether a picture name of `from` may be read or copied: named by its elements or kept for it.
bool belongs_to(const CreationsStore& store, const Creation& creation, std::string_view name) {
  if (creation_image_files(creation.elements).contains(name)) return true;
  return store.is_kept(creation.key, name);
}

// The end of an import: anything but a picture under a creation picture name is removed again. A
// file the import refused is no picture; one it could not read or store is said so with its cause
// (a full or read-only disk is no fault of the picture).
std::expected<std::string, std::string> keep_import(CreationsStore& store, std::string_view key,
                                                    std::expected<ImportedMedia, MediaImportError> imported) {
  if (!imported) {
    switch (imported.error().failure) {
      case MediaImportFailure::unreadable: return std::unexpected(unreadable(imported.error().cause));
      case MediaImportFailure::not_stored: return std::unexpected(not_stored(imported.error().cause));
      case MediaImportFailure::refused: break;
    }
    return std::unexpected(std::string(kNotAPicture));
  }
  if (imported->media_class != MediaClass::picture || !is_creation_image_name(imported->file_name)) {
    std::error_code ignored;
    fs::remove(store.image_folder(key) / imported->file_name, ignored);
    return std::unexpected(std::string(kNotAPicture));
  }
  store.keep_image(key, imported->file_name);
  return imported->file_name;
}

}  // namespace

std::optional<CreationImage> read_creation_image(const CreationsStore& store, std::string_view key,
                                                 std::string_view name) {
  if (!is_creation_image_name(name)) return std::nullopt;
  // The current list is shared, never changed in place: the creation is read without a copy.
  const auto list = store.snapshot();
  auto creation = std::find_if(list->begin(), list->end(), [&](const Creation& c) { return c.key == key; });
  if (creation == list->end() || !belongs_to(store, *creation, name)) return std::nullopt;
  return CreationImage{store.image_folder(key) / std::string(name), std::string(mime_for_file_name(name))};
}

std::expected<std::string, std::string> add_creation_image(CreationsStore& store, std::string_view key,
                                                           const fs::path& source) {
  // Checked, measured and copied through its one opening: the picture kept is the file checked.
  const auto file = commands::open_named_file(source);
  if (!file) return std::unexpected(std::move(file.error()));
  if (file->size_bytes() > kMaxPictureBytes) return std::unexpected(std::string(kTooHeavy));
  if (!store.contains(key)) return std::unexpected(std::string(kNotFound));
  return keep_import(store, key, import_screen_media(store.image_folder(key), *file));
}

std::expected<std::string, std::string> add_creation_png(CreationsStore& store, std::string_view key,
                                                         std::string_view png) {
  return add_creation_image_bytes(store, key, png, "png");
}

std::expected<std::string, std::string> add_creation_image_bytes(CreationsStore& store, std::string_view key,
                                                                 std::string_view bytes, std::string_view extension) {
  if (!store.contains(key)) return std::unexpected(std::string(kNotFound));
  if (bytes.size() > kMaxPictureBytes) return std::unexpected(std::string(kTooHeavy));
  return keep_import(store, key, import_screen_media_bytes(store.image_folder(key), bytes, extension));
}

std::expected<std::string, std::string> decode_png_data(std::string_view png) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!png.empty() && is_space(png.front())) png.remove_prefix(1);
  while (!png.empty() && is_space(png.back())) png.remove_suffix(1);
  auto bytes = decode_base64(png);
  if (!bytes) return std::unexpected(std::string("Image invalide."));
  if (bytes->size() < kPngSignature.size() || !bytes->starts_with(kPngSignature)) {
    return std::unexpected(std::string("Image invalide (PNG attendu)."));
  }
  return std::move(*bytes);
}

std::expected<std::string, std::string> creation_image_data_url(const CreationsStore& store, std::string_view key,
                                                                std::string_view name) {
  auto image = read_creation_image(store, key, name);
  if (!image) return std::unexpected(std::string("Image introuvable."));
  auto bytes = files::read_file(image->path);
  if (!bytes) return std::unexpected(unreadable(bytes.error().detail));
  std::string url = "data:" + image->content_type + ";base64,";
  append_base64(url, *bytes);
  return url;
}

std::expected<std::vector<std::string>, std::string> copy_pictures(CreationsStore& store, std::string_view from,
                                                                   std::string_view to,
                                                                   const std::vector<std::string>& files) {
  if (files.size() > kMaxCopiedPictures)
    return std::unexpected(fmt::format("{} images au maximum.", kMaxCopiedPictures));
  auto source = store.find_creation(from);
  if (!source || !store.contains(to)) return std::unexpected(std::string(kNotFound));
  for (const std::string& name : files) {
    if (is_library_image_name(name)) continue;
    if (!is_creation_image_name(name) || !belongs_to(store, *source, name)) {
      return std::unexpected(std::string("Image inconnue de la création d'origine."));
    }
  }
  std::vector<std::string> out;
  out.reserve(files.size());
  for (const std::string& name : files) {
    if (is_library_image_name(name)) {
      out.push_back(name);
      continue;
    }
    auto copied = add_creation_image(store, to, store.image_folder(from) / name);
    if (!copied) return std::unexpected(std::move(copied.error()));
    out.push_back(std::move(*copied));
  }
  return out;
}

std::expected<void, std::string> copy_creation_images(const CreationsStore& store, std::string_view from,
                                                      std::string_view to, const std::vector<Element>& elements) {
  const auto names = creation_image_files(elements);
  if (names.empty()) return {};
  const fs::path destination = store.image_folder(to);
  auto fail = [&](const std::error_code& ec) -> std::expected<void, std::string> {
    std::error_code ignored;
    fs::remove_all(destination, ignored);
    return std::unexpected(
        fmt::format("Les images de la création n'ont pas pu être copiées ({}).", files::cause_text(ec)));
  };
  std::error_code ec;
  files::make_folders(destination, ec);
  if (ec) return fail(ec);
  for (std::string_view name : names) {
    // Only picture names are joined to a folder: a name read from the file never leads out of it.
    if (!is_creation_image_name(name)) continue;
    const fs::path source = store.image_folder(from) / std::string(name);
    std::error_code missing;
    if (fs::symlink_status(source, missing).type() != fs::file_type::regular) continue;
    files::copy_file_as_own(source, destination / std::string(name), fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(ec);
  }
  return {};
}

void discard_copy_images(const CreationsStore& store, std::string_view key, std::optional<std::string_view> win_key) {
  std::error_code ignored;
  if (is_short_id(key)) fs::remove_all(store.image_folder(key), ignored);
  if (win_key && is_short_id(*win_key)) fs::remove_all(store.image_folder(*win_key), ignored);
}

}  // namespace trovalen::creations
