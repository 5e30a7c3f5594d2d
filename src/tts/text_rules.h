// Which chat messages are read aloud, by which voice, with which words: the speech cleaning of a
// text (links and emoji out), its cut to a length at a word boundary, and the decision for one
// live event over a snapshot of the compiled settings. Only chat messages of a viewer are read.
#pragma once

#include "live_records/zeza_event.h"
#include "tts/tts_config.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::tts {

// The test text and the longest text a test reads.
inline constexpr std::string_view kTestSentence = "Bonjour ! Ceci est un test de la synthèse vocale de Trovalen ZEZA.";
inline constexpr std::size_t kTestMaxChars = 500;
// The longest viewer name read before a message.
inline constexpr std::size_t kNameMaxChars = 30;
// The decision reads at most this many characters of a chat line, cut at a word boundary before
// any cleaning: twice the longest message read, so links and emoji removed from an ordinary
// line still leave all it says, while a pasted huge line costs no more than a long one.
inline constexpr std::size_t kSpeechLineMaxChars = 1'000;

// The text as speech reads it: on one line and sanitised, links replaced by a space when asked,
// emoji replaced by a space, then its words joined by single spaces.
[[nodiscard]] std::string tts_clean_text(std::string_view text, bool strip_links);

// The text cut to at most `max_chars` characters: at the last white space of the cut when there
// is one (not its first character), else inside the word; trailing white space dropped, no
// ellipsis added.
[[nodiscard]] std::string truncate_for_speech(std::string_view text, std::size_t max_chars);

// Whether a prepared key names the viewer: their id byte for byte, or their handle's key folded.
[[nodiscard]] bool user_matches_entry(std::string_view key, const ZezaUser& user);

// One message to read: the voice, the text with the viewer's name when it is read, and the
// settings' rate, pitch and volume at the time of the message.
struct SpeechRequest {
  std::string voice;
  std::string text;
  std::uint16_t rate = 100;
  std::int16_t pitch = 0;
  std::uint8_t volume = 80;
  friend bool operator==(const SpeechRequest&, const SpeechRequest&) = default;
};

// The decision for one live event: nothing when it is not read (not a chat message of a viewer,
// speech off, sounds muted, a blocked viewer, no group reads them, a command, a banned word, no
// text left, no letter or digit when those are skipped), else what to read. It reads the line's
// first kSpeechLineMaxChars characters (truncate_for_speech).
[[nodiscard]] std::optional<SpeechRequest> chat_speech_request(const CompiledTtsConfig& settings,
                                                               const ZezaEvent& event, bool sounds_muted);

}  // namespace trovalen::tts
