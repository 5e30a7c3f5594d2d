// The media files the features keep: picture, video and sound formats with their extensions, MIME
// types and the signatures of their first bytes; the screen-media names ("f-" and 16 hexadecimal
// digits) of the files that screens and creations keep in their folders; and the import that
// copies one file into such a folder under a new name once its content matches its extension.
#pragma once

#include "base/files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {

// Pictures and videos; the value order is the one stored and compared.
enum class MediaFormat : std::uint8_t { png = 0, jpg = 1, webp = 2, gif = 3, mp4 = 4, webm = 5 };

[[nodiscard]] std::string_view media_extension(MediaFormat format);  // as stored: png, jpg, webp, …
[[nodiscard]] std::string_view media_label(MediaFormat format);      // in messages: PNG, JPG, WebP, …
[[nodiscard]] bool is_video(MediaFormat format);
// The format of an import's extension, ASCII case ignored (jpeg gives jpg, m4v gives mp4).
[[nodiscard]] std::optional<MediaFormat> media_kind_of(std::string_view extension);
// The format that a file's first bytes show.
[[nodiscard]] std::optional<MediaFormat> sniff_media_format(std::string_view head);

// The sound formats; the value order is the one stored and compared.
enum class SoundFormat : std::uint8_t { mp3 = 0, ogg = 1, wav = 2 };

// "mp3", "ogg" or "wav".
[[nodiscard]] std::string_view sound_extension(SoundFormat format);
// "audio/mpeg", "audio/ogg" or "audio/wav".
[[nodiscard]] std::string_view sound_mime_type(SoundFormat format);
// The format of an extension, ASCII case ignored; none for any other text, the empty one too.
[[nodiscard]] std::optional<SoundFormat> sound_format_of(std::string_view extension);
// The format the content shows by its first bytes ("ID3" or an MP3 frame start, "OggS",
// "RIFF"…"WAVE"); none for anything else.
[[nodiscard]] std::optional<SoundFormat> sniff_sound_format(std::string_view bytes);

// "f-", 16 lower-case hexadecimal digits, ".", then "png", "jpg", "gif", "webp", "mp4", "webm",
// "mp3", "ogg" or "wav"; nothing else. A stored name from a record, a command or a request is
// joined to a folder, served, moved or deleted only once it passes.
[[nodiscard]] bool is_screen_media_name(std::string_view name);

// "f-", 16 lower-case hexadecimal digits, ".", then "png", "jpg", "gif" or "webp"; nothing else.
[[nodiscard]] bool is_screen_image_name(std::string_view name);

// The content type named by the text after a name's last "." (exact): image/png, image/jpeg,
// image/gif, image/webp, video/mp4, video/webm, audio/mpeg, audio/ogg, audio/wav, else
// application/octet-stream.
[[nodiscard]] std::string_view mime_for_file_name(std::string_view name);

// What a media file is.
enum class MediaClass : std::uint8_t { picture, video, sound };

// A file the import made.
struct ImportedMedia {
  std::string file_name;  // "f-" + 16 hexadecimal digits + "." + the canonical extension
  MediaClass media_class = MediaClass::picture;
  std::uint64_t size = 0;
};

// Why the import took no file.
enum class MediaImportFailure : std::uint8_t {
  refused,     // the file is not what it must be: its kind, its content, its size
  unreadable,  // the source could not be read
  not_stored,  // the copy could not be made in the folder: a full or read-only disk, a refused access
};

// A failed import: its kind, the import's French reason, and, unless refused, the file system's
// cause alone (as files::cause_text words it), for callers that word the failure themselves.
struct MediaImportError {
  MediaImportFailure failure = MediaImportFailure::refused;
  std::string text;   // "copie impossible (plus de place sur le disque)", "fichier trop volumineux…", …
  std::string cause;  // "plus de place sur le disque"; empty when refused
};

// The most the import takes (200 MiB).
inline constexpr std::uint64_t kMaxScreenMediaBytes = 209'715'200;

// Copies the open file `source` (one named by someone else, opened and checked: files::NamedFile)
// into `folder` (created with its parents when missing) under a new screen-media name: the
// extension of the name it was opened by (ASCII case ignored) must name a picture, video or sound
// format and its first bytes must show that same format. Written under ".tmp-<name>" and renamed;
// on a failure nothing is left. Otherwise the failure with its French reason: refused ("fichier
// trop volumineux (200 Mo maximum)", "format non pris en charge (…)", "ce n'est pas un fichier PNG
// valide" and the like), unreadable ("illisible (…)") or not stored ("dossier impossible à créer
// (…)", "copie impossible (…)"). The source is never changed.
[[nodiscard]] std::expected<ImportedMedia, MediaImportError> import_screen_media(const std::filesystem::path& folder,
                                                                                 const files::NamedFile& source);

// The same for bytes held in memory, of the format `extension` names.
[[nodiscard]] std::expected<ImportedMedia, MediaImportError> import_screen_media_bytes(
    const std::filesystem::path& folder, std::string_view bytes, std::string_view extension);

}  // namespace trovalen
