#include "base/media_files.h"

#include "base/files.h"
#include "base/text.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <array>
#include <system_error>
#include <variant>

namespace trovalen {
namespace {

namespace fs = std::filesystem;

// The first 16 lower-case hexadecimal digits of a new random version-4 UUID.
std::string new_name_digits() {
  thread_local boost::uuids::random_generator generator;
  const boost::uuids::uuid id = generator();
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(16);
  for (std::size_t i = 0; i < 8; ++i) {
    out.push_back(kDigits[id.data[i] >> 4]);
    out.push_back(kDigits[id.data[i] & 0x0F]);
  }
  return out;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A stored extension exactly (lower case, "jpeg" and "m4v" are not stored ones).
bool media_kind_of_stored(std::string_view extension) {
  return extension == "png" || extension == "jpg" || extension == "webp" || extension == "gif" || extension == "mp4" ||
         extension == "webm";
}
bool sound_format_of_stored(std::string_view extension) {
  return extension == "mp3" || extension == "ogg" || extension == "wav";
}

// The format an extension names, as the import knows them.
using AnyFormat = std::variant<MediaFormat, SoundFormat>;
std::optional<AnyFormat> format_of_extension(std::string_view extension) {
  if (auto media = media_kind_of(extension)) return AnyFormat(*media);
  if (auto sound = sound_format_of(extension)) return AnyFormat(*sound);
  return std::nullopt;
}

bool content_matches(const AnyFormat& format, std::string_view head) {
  if (const auto* media = std::get_if<MediaFormat>(&format)) return sniff_media_format(head) == *media;
  return sniff_sound_format(head) == std::get<SoundFormat>(format);
}

std::string_view canonical_extension(const AnyFormat& format) {
  if (const auto* media = std::get_if<MediaFormat>(&format)) return media_extension(*media);
  return sound_extension(std::get<SoundFormat>(format));
}

MediaClass class_of(const AnyFormat& format) {
  if (const auto* media = std::get_if<MediaFormat>(&format)) {
    return is_video(*media) ? MediaClass::video : MediaClass::picture;
  }
  return MediaClass::sound;
}

constexpr std::string_view kUnsupported = "format non pris en charge (PNG, JPG, WebP, GIF, MP4, WebM, MP3, WAV ou OGG)";
// The refusal of a content that is not what its extension says; the sounds named in lower case.
std::string mismatch_text(const AnyFormat& format) {
  if (const auto* media = std::get_if<MediaFormat>(&format)) {
    return "ce n'est pas un fichier " + std::string(media_label(*media)) + " valide";
  }
  return "ce n'est pas un fichier " + std::string(sound_extension(std::get<SoundFormat>(format))) + " valide";
}

std::optional<std::string> extension_of(const fs::path& source) {
  std::string name = utf8_lossy(source.filename().native());
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return name.substr(dot + 1);
}

using ImportResult = std::expected<ImportedMedia, MediaImportError>;
// What a copy into the new file gives: the bytes copied.
using CopyResult = std::expected<std::uint64_t, MediaImportError>;

MediaImportError refusal(std::string text) { return {MediaImportFailure::refused, std::move(text), {}}; }
MediaImportError unreadable(std::string cause) {
  return {MediaImportFailure::unreadable, "illisible (" + cause + ")", cause};
}
MediaImportError not_copied(std::string cause) {
  return {MediaImportFailure::not_stored, "copie impossible (" + cause + ")", cause};
}

// Writes what `write` puts in a new file of `folder` under ".tmp-<name>", then renames it to
// the name; nothing is left on a failure.
template <class Write>
ImportResult place_new_file(const fs::path& folder, const AnyFormat& format, Write&& write) {
  std::error_code ec;
  files::make_folders(folder, ec);
  if (ec) {
    const std::string cause = files::cause_text(ec);
    return std::unexpected(
        MediaImportError{MediaImportFailure::not_stored, "dossier impossible à créer (" + cause + ")", cause});
  }
  const std::string name = "f-" + new_name_digits() + "." + std::string(canonical_extension(format));
  const fs::path temporary = folder / (".tmp-" + name);
  auto fail = [&](MediaImportError error) -> ImportResult {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(std::move(error));
  };
  auto writer = files::FileWriter::create(temporary);
  if (!writer) return fail(not_copied(writer.error().detail));
  auto size = write(*writer);
  if (!size) return fail(std::move(size.error()));
  if (auto finished = writer->finish(); !finished) return fail(not_copied(finished.error().detail));
  if (auto renamed = files::rename_no_replace(temporary, folder / name); !renamed) {
    return fail(not_copied(renamed.error().detail));
  }
  return ImportedMedia{name, class_of(format), *size};
}

}  // namespace

std::string_view media_extension(MediaFormat format) {
  static constexpr std::array<std::string_view, 6> names = {"png", "jpg", "webp", "gif", "mp4", "webm"};
  return names[static_cast<std::size_t>(format)];
}

std::string_view media_label(MediaFormat format) {
  static constexpr std::array<std::string_view, 6> labels = {"PNG", "JPG", "WebP", "GIF", "MP4", "WebM"};
  return labels[static_cast<std::size_t>(format)];
}

bool is_video(MediaFormat format) { return format == MediaFormat::mp4 || format == MediaFormat::webm; }

std::optional<MediaFormat> media_kind_of(std::string_view extension) {
  std::string e = ascii_lower(extension);
  if (e == "png") return MediaFormat::png;
  if (e == "jpg" || e == "jpeg") return MediaFormat::jpg;
  if (e == "webp") return MediaFormat::webp;
  if (e == "gif") return MediaFormat::gif;
  if (e == "mp4" || e == "m4v") return MediaFormat::mp4;
  if (e == "webm") return MediaFormat::webm;
  return std::nullopt;
}

std::optional<MediaFormat> sniff_media_format(std::string_view h) {
  static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  static constexpr std::string_view kEbml("\x1a\x45\xdf\xa3", 4);
  if (h.size() >= 8 && h.starts_with(kPng)) return MediaFormat::png;
  if (h.size() < 3) return std::nullopt;
  if (h.starts_with("\xFF\xD8\xFF")) return MediaFormat::jpg;
  if (h.size() >= 12 && h.starts_with("RIFF") && h.substr(8, 4) == "WEBP") return MediaFormat::webp;
  if (h.size() < 6) {
    if (h.size() < 4) return std::nullopt;
    return h.starts_with(kEbml) ? std::optional(MediaFormat::webm) : std::nullopt;
  }
  if (h.starts_with("GIF87a") || h.starts_with("GIF89a")) return MediaFormat::gif;
  if (h.size() >= 8 && h.substr(4, 4) == "ftyp") {
    if (h.size() < 12) return std::nullopt;
    static constexpr std::array<std::string_view, 16> brands = {"isom", "iso2", "iso3", "iso4", "iso5", "iso6",
                                                                "mp41", "mp42", "mmp4", "avc1", "M4V ", "M4VH",
                                                                "M4VP", "f4v ", "MSNV", "dash"};
    std::string_view brand = h.substr(8, 4);
    if (std::find(brands.begin(), brands.end(), brand) != brands.end()) return MediaFormat::mp4;
    return std::nullopt;
  }
  if (h.starts_with(kEbml)) return MediaFormat::webm;
  return std::nullopt;
}

std::string_view sound_extension(SoundFormat format) {
  switch (format) {
    case SoundFormat::mp3: return "mp3";
    case SoundFormat::ogg: return "ogg";
    case SoundFormat::wav: break;
  }
  return "wav";
}

std::string_view sound_mime_type(SoundFormat format) {
  switch (format) {
    case SoundFormat::mp3: return "audio/mpeg";
    case SoundFormat::ogg: return "audio/ogg";
    case SoundFormat::wav: break;
  }
  return "audio/wav";
}

std::optional<SoundFormat> sound_format_of(std::string_view extension) {
  std::string lower = ascii_lower(extension);
  if (lower == "mp3") return SoundFormat::mp3;
  if (lower == "ogg") return SoundFormat::ogg;
  if (lower == "wav") return SoundFormat::wav;
  return std::nullopt;
}

std::optional<SoundFormat> sniff_sound_format(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.starts_with("ID3")) return SoundFormat::mp3;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF) {
    auto second = static_cast<unsigned char>(bytes[1]);
    if (second == 0xFB || second == 0xFA || second == 0xF3 || second == 0xF2) return SoundFormat::mp3;
  }
  if (bytes.size() >= 4 && bytes.starts_with("OggS")) return SoundFormat::ogg;
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WAVE") return SoundFormat::wav;
  return std::nullopt;
}

bool is_screen_media_name(std::string_view name) {
  if (name.size() < 22 || !name.starts_with("f-") || name[18] != '.') return false;
  if (!std::all_of(name.begin() + 2, name.begin() + 18, is_lower_hex)) return false;
  const std::string_view extension = name.substr(19);
  return media_kind_of_stored(extension) || sound_format_of_stored(extension);
}

bool is_screen_image_name(std::string_view name) {
  if (name.size() < 22 || !name.starts_with("f-") || name[18] != '.') return false;
  if (!std::all_of(name.begin() + 2, name.begin() + 18, is_lower_hex)) return false;
  const std::string_view extension = name.substr(19);
  return extension == "png" || extension == "jpg" || extension == "gif" || extension == "webp";
}

std::string_view mime_for_file_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes = {{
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
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return type;
  }
  return "application/octet-stream";
}

ImportResult import_screen_media(const fs::path& folder, const files::NamedFile& source) {
  // Its size, its head and its copy come from the file that was opened and checked, whatever
  // its name leads to by now.
  if (source.size_bytes() > kMaxScreenMediaBytes) {
    return std::unexpected(refusal("fichier trop volumineux (200 Mo maximum)"));
  }
  const auto extension = extension_of(source.path());
  const auto format = extension ? format_of_extension(*extension) : std::nullopt;
  if (!format) return std::unexpected(refusal(std::string(kUnsupported)));
  auto head = source.head(64);
  if (!head) return std::unexpected(unreadable(head.error().detail));
  if (!content_matches(*format, *head)) return std::unexpected(refusal(mismatch_text(*format)));
  return place_new_file(folder, *format, [&](files::FileWriter& writer) -> CopyResult {
    std::uint64_t copied = 0;
    std::optional<std::string> write_error;
    auto read = source.read_pieces(65'536, [&](std::string_view piece) {
      copied += piece.size();
      if (copied > kMaxScreenMediaBytes) return false;
      if (auto written = writer.append(piece); !written) {
        write_error = written.error().detail;
        return false;
      }
      return true;
    });
    if (!read) return std::unexpected(unreadable(read.error().detail));
    if (write_error) return std::unexpected(not_copied(*write_error));
    if (copied > kMaxScreenMediaBytes) return std::unexpected(refusal("fichier trop volumineux (200 Mo maximum)"));
    return copied;
  });
}

ImportResult import_screen_media_bytes(const fs::path& folder, std::string_view bytes, std::string_view extension) {
  if (bytes.size() > kMaxScreenMediaBytes) {
    return std::unexpected(refusal("fichier trop volumineux (200 Mo maximum)"));
  }
  const auto format = format_of_extension(extension);
  if (!format) return std::unexpected(refusal(std::string(kUnsupported)));
  if (!content_matches(*format, bytes.substr(0, 64))) return std::unexpected(refusal(mismatch_text(*format)));
  return place_new_file(folder, *format, [&](files::FileWriter& writer) -> CopyResult {
    if (auto written = writer.append(bytes); !written) return std::unexpected(not_copied(written.error().detail));
    return bytes.size();
  });
}

}  // namespace trovalen
