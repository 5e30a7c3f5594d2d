// Whether a chat message of the live is read aloud, with which voice and which text, decided from
// the speech settings (on or off, blocked and allowed viewers, voice groups, text filters,
// reading of the viewer's name); the speech service then speaks it as a task of its own.
#pragma once

#include "zeza_event.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::zeza {

// The banned words of the speech settings.
class BannedWords {
 public:
  virtual ~BannedWords() = default;
  // Whether the text, or the text without its emoji and symbol characters, holds a banned word.
  virtual bool text_blocked(std::string_view text) const = 0;
  // Whether a banned word occurs in the text (compared over word windows).
  virtual bool contains_banned_word(std::string_view text) const = 0;
};

struct SpeechGroup {
  bool enabled = false;
  std::optional<std::string> voice;
};

struct TeamSpeechGroup {
  bool enabled = false;
  std::optional<std::string> voice;
  std::uint32_t min_level = 0;
};

// The speech settings as the speech service prepares them (user keys folded, words compiled).
struct PreparedSpeechSettings {
  bool enabled = false;
  std::string default_voice;
  std::vector<std::pair<std::string, std::optional<std::string>>> allow;  // user key, voice
  std::vector<std::string> block;                                         // user keys
  SpeechGroup moderators;
  SpeechGroup subscribers;
  SpeechGroup super_fans;
  TeamSpeechGroup team;
  SpeechGroup followers;
  SpeechGroup everyone;
  bool read_name = false;
  std::size_t max_chars = 0;
  bool strip_links = true;
  bool skip_emojis_only = false;
  bool skip_commands = false;
  double rate = 1.0;
  double pitch = 1.0;
  double volume = 1.0;
  std::shared_ptr<const BannedWords> banned_words;  // none when there are no banned words
};

// One message to speak.
struct SpeechRequest {
  std::uint64_t sequence = 0;
  std::string text;
  std::string voice;
  double rate = 1.0;
  double pitch = 1.0;
  double volume = 1.0;
};

// What the chat step uses of the speech service.
class SpeechService {
 public:
  virtual ~SpeechService() = default;
  // The current prepared settings (taken under the settings' read lock).
  virtual std::shared_ptr<const PreparedSpeechSettings> settings() const = 0;
  // Set once the application exits.
  virtual bool queue_closed() const = 0;
  // Lower case, Latin accents removed, combining marks dropped, full-width ASCII made ASCII.
  virtual std::string fold_name(std::string_view text) const = 0;
  // Whether a prepared user key names this viewer (its id, or its cleaned and folded handle).
  virtual bool user_matches(std::string_view key, const ZezaUser& user) const = 0;
  // White space made plain spaces, then sanitised.
  virtual std::string clean_single_line(std::string_view text) const = 0;
  // The text cleaned for speech (links removed when asked).
  virtual std::string clean_text(std::string_view text, bool strip_links) const = 0;
  virtual std::string truncate_for_speech(std::string_view text, std::size_t max_chars) const = 0;
  // Whether the calling thread can start a task on the application's runtime.
  virtual bool runtime_available() const = 0;
  // A pending entry in the speech queue; none when the queue was shut down.
  virtual std::optional<std::uint64_t> reserve() = 0;
  // Starts speaking the reserved entry as a task of its own, without waiting for it.
  virtual void speak(SpeechRequest request) = 0;
};

// The decision alone: the request to speak for a chat event, or nothing. The sequence number is
// left at 0.
std::optional<SpeechRequest> chat_speech_request(const SpeechService& speech, const PreparedSpeechSettings& settings,
                                                 const ZezaEvent& event);

// The whole step: decides, reserves a place in the speech queue and starts speaking without
// waiting. Without a runtime the message is dropped with the warning "TTS : pas de runtime,
// message ignoré"; every other case where nothing is spoken is silent.
void speak_chat(SpeechService& speech, const ZezaEvent& event);

}  // namespace trovalen::zeza
