// How long a sound lasts, read from the headers of its bytes (Ogg Vorbis or Opus, RIFF/WAVE,
// MP3 with or without ID3v2, Xing/Info or VBRI headers), without decoding any audio.
#pragma once

#include "audio/library_names.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace trovalen::audio {

// Milliseconds, or none when the headers do not tell. Never fails; truncated data gives none or
// what the headers that are there say.
[[nodiscard]] std::optional<std::uint64_t> sound_duration_ms(std::string_view bytes, SoundFormat format);

}  // namespace trovalen::audio
