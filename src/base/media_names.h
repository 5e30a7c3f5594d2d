// The names of the media files that screens and boards keep in their folders: "f-", 16
// lower-case hexadecimal digits, "." and a stored extension, nothing else. A name from a record,
// a command or a request is joined to a folder, served, moved or deleted only once it passes.
#pragma once

#include <string_view>

namespace trovalen {

// "f-", 16 characters 0-9/a-f, ".", then png, jpg, gif, webp, mp4, webm, mp3, ogg or wav.
[[nodiscard]] bool is_screen_media_name(std::string_view name);

// The same with png, jpg, gif or webp only.
[[nodiscard]] bool is_screen_image_name(std::string_view name);

// The content type named by the text after a name's last "." (the whole name without one),
// compared exactly: image/png, image/jpeg, image/gif, image/webp, video/mp4, video/webm,
// audio/mpeg, audio/ogg, audio/wav, else application/octet-stream.
[[nodiscard]] std::string_view mime_for_file_name(std::string_view name);

}  // namespace trovalen
