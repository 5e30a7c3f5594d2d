// The chat speech decisions: who is read, with which voice, and what is said.
#include "zeza/chat_speech.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <functional>

namespace trovalen::zeza {
namespace {

struct Words final : BannedWords {
  bool text_blocked(std::string_view text) const override { return text.find("interdit") != std::string_view::npos; }
  bool contains_banned_word(std::string_view text) const override {
    return text.find("gros-mot") != std::string_view::npos;
  }
};

// The service's text helpers reduced to what the decisions need: folding is lower-casing, a key
// names a viewer by id or by lower-cased handle, links are words starting "http", truncation
// counts bytes (the tests use ASCII where it matters).
struct Service final : SpeechService {
  std::shared_ptr<const PreparedSpeechSettings> settings() const override { return nullptr; }
  bool queue_closed() const override { return false; }
  std::string fold_name(std::string_view t) const override { return to_lower_unicode(t); }
  bool user_matches(std::string_view key, const ZezaUser& user) const override {
    return key == user.id || (user.handle && key == to_lower_unicode(*user.handle));
  }
  std::string clean_single_line(std::string_view t) const override { return std::string(t); }
  std::string clean_text(std::string_view t, bool strip_links) const override {
    std::string out(trim_white_space(t));
    if (strip_links) {
      if (auto at = out.find("http"); at != std::string::npos) out = std::string(trim_white_space(out.substr(0, at)));
    }
    return out;
  }
  std::string truncate_for_speech(std::string_view t, std::size_t max) const override {
    return std::string(t.substr(0, max));
  }
  bool runtime_available() const override { return true; }
  std::optional<std::uint64_t> reserve() override { return 1; }
  void speak(SpeechRequest) override {}
};

struct Case {
  const char* what;
  std::function<void(PreparedSpeechSettings&, ZezaUser&)> change;
  std::string text;                  // the chat text
  std::optional<std::string> voice;  // none: nothing is spoken
  std::string spoken;                // what is said when spoken
};

TEST(ChatSpeech, WhoIsReadWithWhichVoiceAndWhat) {
  using S = PreparedSpeechSettings;
  using U = ZezaUser;
  const Case cases[] = {
      {"everyone, default voice", [](S&, U&) {}, "bonjour", "fr-default", "bonjour"},
      {"speech off", [](S& s, U&) { s.enabled = false; }, "bonjour", std::nullopt, ""},
      {"no group fits", [](S& s, U&) { s.everyone.enabled = false; }, "bonjour", std::nullopt, ""},
      // Block list: by id, by handle, or by the folded nick.
      {"blocked by id", [](S& s, U&) { s.block = {"42"}; }, "bonjour", std::nullopt, ""},
      {"blocked by handle", [](S& s, U&) { s.block = {"lea_live"}; }, "bonjour", std::nullopt, ""},
      {"blocked by folded nick", [](S& s, U&) { s.block = {"léa"}; }, "bonjour", std::nullopt, ""},
      // Allow list first, its voice or the default one.
      {"allowed with a voice",
       [](S& s, U& u) {
         s.allow = {{"lea_live", "voix-lea"}};
         u.moderator = true;
         s.moderators = {true, "voix-modo"};
       },
       "bonjour", "voix-lea", "bonjour"},
      {"allowed without a voice",
       [](S& s, U&) {
         s.allow = {{"42", std::nullopt}};
       },
       "bonjour", "fr-default", "bonjour"},
      // Voice groups in order: moderators, subscribers, super fans, team (from its level),
      // followers, everyone.
      {"moderator before subscriber",
       [](S& s, U& u) {
         u.moderator = u.subscriber = true;
         s.moderators = {true, "m"};
         s.subscribers = {true, "s"};
       },
       "bonjour", "m", "bonjour"},
      {"subscriber before super fan",
       [](S& s, U& u) {
         u.subscriber = u.super_fan = true;
         s.subscribers = {true, "s"};
         s.super_fans = {true, "f"};
       },
       "bonjour", "s", "bonjour"},
      {"super fan before team",
       [](S& s, U& u) {
         u.super_fan = true;
         u.team_level = 9;
         s.super_fans = {true, "f"};
         s.team = {true, "t", 3};
       },
       "bonjour", "f", "bonjour"},
      {"team from its level",
       [](S& s, U& u) {
         u.team_level = 3;
         u.follow = true;
         s.team = {true, "t", 3};
         s.followers = {true, "fo"};
       },
       "bonjour", "t", "bonjour"},
      {"team below its level falls to followers",
       [](S& s, U& u) {
         u.team_level = 2;
         u.follow = true;
         s.team = {true, "t", 3};
         s.followers = {true, "fo"};
       },
       "bonjour", "fo", "bonjour"},
      {"a group without a voice speaks with the default one",
       [](S& s, U& u) {
         u.follow = true;
         s.followers = {true, std::nullopt};
       },
       "bonjour", "fr-default", "bonjour"},
      // Commands, with the ASCII or the full-width exclamation mark, after white space too.
      {"command skipped", [](S& s, U&) { s.skip_commands = true; }, "!tp", std::nullopt, ""},
      {"full-width command skipped", [](S& s, U&) { s.skip_commands = true; }, "  \xEF\xBC\x81tp", std::nullopt, ""},
      {"commands read when not skipped", [](S&, U&) {}, "!tp", "fr-default", "!tp"},
      // Filters on the text.
      {"blocked text", [](S&, U&) {}, "c'est interdit", std::nullopt, ""},
      {"banned word", [](S&, U&) {}, "un gros-mot ici", std::nullopt, ""},
      {"only a link", [](S&, U&) {}, "https://exemple.fr", std::nullopt, ""},
      {"link kept when asked", [](S& s, U&) { s.strip_links = false; }, "voir https://x", "fr-default",
       "voir https://x"},
      {"emoji only skipped", [](S& s, U&) { s.skip_emojis_only = true; }, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
       std::nullopt, ""},
      {"emoji read when not skipped", [](S&, U&) {}, "\xF0\x9F\x98\x80", "fr-default", "\xF0\x9F\x98\x80"},
      {"cut to the longest message", [](S& s, U&) { s.max_chars = 5; }, "bonjour", "fr-default", "bonjo"},
      // The viewer's name: the nick, else the handle when the nick has no letter or digit; cut
      // to 30 characters; left out when banned.
      {"name read", [](S& s, U&) { s.read_name = true; }, "salut", "fr-default", "Léa dit : salut"},
      {"handle when the nick has no letter",
       [](S& s, U& u) {
         s.read_name = true;
         u.nick = "\xE2\x9C\xA8\xE2\x9C\xA8";
       },
       "salut", "fr-default", "lea_live dit : salut"},
      {"name cut to 30",
       [](S& s, U& u) {
         s.read_name = true;
         u.nick = std::string(40, 'a');
       },
       "salut", "fr-default", std::string(30, 'a') + " dit : salut"},
      {"banned name left out",
       [](S& s, U& u) {
         s.read_name = true;
         u.nick = "gros-mot";
       },
       "salut", "fr-default", "salut"},
  };
  Service service;
  for (const Case& c : cases) {
    PreparedSpeechSettings settings;
    settings.enabled = true;
    settings.default_voice = "fr-default";
    settings.everyone.enabled = true;
    settings.max_chars = 200;
    settings.banned_words = std::make_shared<Words>();
    ZezaUser user;
    user.id = "42";
    user.nick = "Léa";
    user.handle = "lea_live";
    c.change(settings, user);
    ZezaEvent event;
    event.kind = ZezaEventKind::Chat{c.text};
    event.user = user;
    const std::optional<SpeechRequest> request = chat_speech_request(service, settings, event);
    if (!c.voice) {
      EXPECT_FALSE(request) << c.what;
      continue;
    }
    ASSERT_TRUE(request) << c.what;
    EXPECT_EQ(request->voice, *c.voice) << c.what;
    EXPECT_EQ(request->text, c.spoken) << c.what;
  }
}

TEST(ChatSpeech, OnlyChatWithAViewerIsRead) {
  Service service;
  PreparedSpeechSettings settings;
  settings.enabled = true;
  settings.everyone.enabled = true;
  settings.max_chars = 200;
  ZezaEvent no_viewer;
  no_viewer.kind = ZezaEventKind::Chat{"bonjour"};
  EXPECT_FALSE(chat_speech_request(service, settings, no_viewer));
  ZezaEvent like;
  like.kind = ZezaEventKind::Like{1, 1};
  like.user = ZezaUser{};
  EXPECT_FALSE(chat_speech_request(service, settings, like));
}

}  // namespace
}  // namespace trovalen::zeza
