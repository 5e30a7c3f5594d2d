#include "tts/text_rules.h"

#include "base/chat_text.h"
#include "base/text.h"

#include <fmt/format.h>

namespace trovalen::tts {
namespace {

// Whether the text's first character is White_Space (empty: no).
bool starts_with_white_space(std::string_view text) {
  return !text.empty() && trim_white_space(text).data() != text.data();
}

// The words of a text split at White_Space, joined by single spaces.
std::string join_words(std::string_view text) {
  std::string out;
  while (true) {
    text = trim_white_space(text);
    if (text.empty()) break;
    std::size_t end = 0;
    while (end < text.size() && !starts_with_white_space(text.substr(end))) {
      ++end;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    if (!out.empty()) out += ' ';
    out.append(text.substr(0, end));
    text.remove_prefix(end);
  }
  return out;
}

// The text without the White_Space that ends it.
std::string_view without_trailing_white_space(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

bool starts_as_command(std::string_view line) {
  const std::string_view rest = trim_white_space(line);
  return rest.starts_with('!') || rest.starts_with("\xEF\xBC\x81");  // U+FF01 FULLWIDTH EXCLAMATION MARK
}

// A viewer as the prepared keys name them: their id, and their handle's key folded once per
// message (an empty key names nobody).
struct ViewerKeys {
  const std::string& id;
  std::string handle;
  bool names(std::string_view key) const { return key == id || (!handle.empty() && key == handle); }
};

ViewerKeys keys_of(const ZezaUser& user) {
  return ViewerKeys{user.id, user.handle ? fold_text(speech_handle_key(*user.handle)) : std::string()};
}

// The voice of the first allow entry that names the viewer, else of the first enabled group
// that applies; none when nobody decides.
std::optional<std::string> choose_voice(const CompiledTtsConfig& settings, const ZezaUser& user,
                                        const ViewerKeys& keys) {
  const TtsConfig& config = settings.config;
  for (const AllowKey& entry : settings.allow_norm) {
    if (keys.names(entry.key)) return entry.voice.value_or(config.default_voice);
  }
  const Groups& groups = config.groups;
  auto voice_of = [&](const auto& group) { return group.voice.value_or(config.default_voice); };
  if (groups.moderators.enabled && user.moderator) return voice_of(groups.moderators);
  if (groups.subscribers.enabled && user.subscriber) return voice_of(groups.subscribers);
  if (groups.super_fans.enabled && user.super_fan) return voice_of(groups.super_fans);
  if (groups.team.enabled && user.team_level && *user.team_level >= groups.team.min_level) {
    return voice_of(groups.team);
  }
  if (groups.followers.enabled && user.follow) return voice_of(groups.followers);
  if (groups.everyone.enabled) return voice_of(groups.everyone);
  return std::nullopt;
}

}  // namespace

std::string tts_clean_text(std::string_view text, bool strip_links) {
  std::string line = clean_single_line(text);
  if (strip_links) line = replace_links(line);
  return join_words(emoji_to_spaces(line));
}

std::string truncate_for_speech(std::string_view text, std::size_t max_chars) {
  const std::string_view head = first_chars(text, max_chars);
  if (head.size() == text.size()) return std::string(text);
  if (starts_with_white_space(text.substr(head.size()))) return std::string(without_trailing_white_space(head));
  // The last White_Space character of the head that is not its first character.
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = 1; i < head.size(); ++i) {
    if ((static_cast<unsigned char>(head[i]) & 0xC0) == 0x80) continue;
    if (starts_with_white_space(head.substr(i))) cut = i;
  }
  if (cut == std::string_view::npos) return std::string(head);
  return std::string(without_trailing_white_space(head.substr(0, cut)));
}

bool user_matches_entry(std::string_view key, const ZezaUser& user) { return keys_of(user).names(key); }

std::optional<SpeechRequest> chat_speech_request(const CompiledTtsConfig& settings, const ZezaEvent& event,
                                                 bool sounds_muted) {
  const auto* chat = event.kind.get_if<ZezaEventKind::Chat>();
  if (!chat || !event.user) return std::nullopt;
  const TtsConfig& config = settings.config;
  if (!config.enabled || sounds_muted) return std::nullopt;
  const ZezaUser& user = *event.user;

  const std::string folded_nick = fold_text(trim_white_space(user.nick));
  const ViewerKeys keys = keys_of(user);
  for (const std::string& key : settings.block_norm) {
    if (key == folded_nick || keys.names(key)) return std::nullopt;
  }
  std::optional<std::string> voice = choose_voice(settings, user, keys);
  if (!voice) return std::nullopt;

  // Cut first: the cleaning below costs the length it is given.
  const std::string line = clean_single_line(truncate_for_speech(chat->text, kSpeechLineMaxChars));
  if (config.skip_commands && starts_as_command(line)) return std::nullopt;
  if (settings.banned_index.blocks(line)) return std::nullopt;
  const std::string cleaned = tts_clean_text(line, config.strip_links);
  if (cleaned.empty()) return std::nullopt;
  if (config.skip_emojis_only && !has_alphanumeric(cleaned)) return std::nullopt;
  if (settings.banned_index.contains(cleaned)) return std::nullopt;
  std::string message = truncate_for_speech(cleaned, config.max_chars);

  SpeechRequest request{std::move(*voice), std::move(message), config.rate, config.pitch, config.volume};
  if (config.read_name) {
    std::string name = tts_clean_text(user.nick, true);
    if (name.empty() || !has_alphanumeric(name)) name = user.handle ? tts_clean_text(*user.handle, true) : "";
    name = truncate_for_speech(name, kNameMaxChars);
    if (!name.empty() && !settings.banned_index.contains(name)) {
      request.text = fmt::format("{} dit : {}", name, request.text);
    }
  }
  return request;
}

}  // namespace trovalen::tts
