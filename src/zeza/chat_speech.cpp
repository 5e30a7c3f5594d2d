#include "zeza/chat_speech.h"

#include "base/logging.h"
#include "base/text.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace trovalen::zeza {
namespace {

constexpr std::size_t kNameMaxChars = 30;

// Whether the text holds a letter or a digit of any script.
bool has_alphanumeric(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) continue;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) return true;
  }
  return false;
}

bool starts_as_command(std::string_view line) {
  const std::string_view rest = trim_white_space(line);
  return rest.starts_with("!") || rest.starts_with("\xEF\xBC\x81");  // U+FF01 FULLWIDTH EXCLAMATION MARK
}

bool banned(const PreparedSpeechSettings& settings, std::string_view text) {
  return settings.banned_words && settings.banned_words->contains_banned_word(text);
}

// The voice of the first allow entry that names the viewer, else of the first enabled group that
// fits; nothing when none decides.
std::optional<std::string> choose_voice(const SpeechService& speech, const PreparedSpeechSettings& settings,
                                        const ZezaUser& user) {
  for (const auto& [key, voice] : settings.allow) {
    if (speech.user_matches(key, user)) return voice.value_or(settings.default_voice);
  }
  auto group_voice = [&](const auto& group) { return group.voice.value_or(settings.default_voice); };
  if (settings.moderators.enabled && user.moderator) return group_voice(settings.moderators);
  if (settings.subscribers.enabled && user.subscriber) return group_voice(settings.subscribers);
  if (settings.super_fans.enabled && user.super_fan) return group_voice(settings.super_fans);
  if (settings.team.enabled && user.team_level && *user.team_level >= settings.team.min_level) {
    return group_voice(settings.team);
  }
  if (settings.followers.enabled && user.follow) return group_voice(settings.followers);
  if (settings.everyone.enabled) return group_voice(settings.everyone);
  return std::nullopt;
}

}  // namespace

std::optional<SpeechRequest> chat_speech_request(const SpeechService& speech, const PreparedSpeechSettings& settings,
                                                 const ZezaEvent& event) {
  const auto* chat = event.kind.get_if<ZezaEventKind::Chat>();
  if (!chat || !event.user) return std::nullopt;
  const ZezaUser& user = *event.user;
  if (!settings.enabled) return std::nullopt;

  const std::string folded_nick = speech.fold_name(trim_white_space(user.nick));
  for (const std::string& key : settings.block) {
    if (speech.user_matches(key, user) || key == folded_nick) return std::nullopt;
  }
  std::optional<std::string> voice = choose_voice(speech, settings, user);
  if (!voice) return std::nullopt;

  const std::string line = speech.clean_single_line(chat->text);
  if (settings.skip_commands && starts_as_command(line)) return std::nullopt;
  if (settings.banned_words && settings.banned_words->text_blocked(line)) return std::nullopt;
  const std::string cleaned = speech.clean_text(line, settings.strip_links);
  if (cleaned.empty()) return std::nullopt;
  if (settings.skip_emojis_only && !has_alphanumeric(cleaned)) return std::nullopt;
  if (banned(settings, cleaned)) return std::nullopt;
  const std::string message = speech.truncate_for_speech(cleaned, settings.max_chars);

  SpeechRequest request;
  request.voice = std::move(*voice);
  request.rate = settings.rate;
  request.pitch = settings.pitch;
  request.volume = settings.volume;
  request.text = message;
  if (settings.read_name) {
    std::string name = speech.clean_text(user.nick, true);
    if (name.empty() || !has_alphanumeric(name)) name = user.handle ? speech.clean_text(*user.handle, true) : "";
    name = speech.truncate_for_speech(name, kNameMaxChars);
    if (!name.empty() && !banned(settings, name)) request.text = fmt::format("{} dit : {}", name, message);
  }
  return request;
}

void speak_chat(SpeechService& speech, const ZezaEvent& event) {
  if (!event.user || !event.kind.is<ZezaEventKind::Chat>()) return;
  const std::shared_ptr<const PreparedSpeechSettings> settings = speech.settings();
  if (!settings || !settings->enabled || speech.queue_closed()) return;
  std::optional<SpeechRequest> request = chat_speech_request(speech, *settings, event);
  if (!request) return;
  if (!speech.runtime_available()) {
    auto& log = logging::logger<"trovalen_app::tts">();
    log.warn("TTS : pas de runtime, message ignoré");
    return;
  }
  std::optional<std::uint64_t> sequence = speech.reserve();
  if (!sequence) return;
  request->sequence = *sequence;
  speech.speak(std::move(*request));
}

}  // namespace trovalen::zeza
