// The chat speech decisions: who is read, with which voice, and what is said, over the compiled
// settings; and the text helpers they use.
#include "tts/text_rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace trovalen::tts {
namespace {

const std::string kSmile = "\xF0\x9F\x98\x80";  // 😀
const std::string kSparkle = "\xE2\x9C\xA8";    // ✨
const std::string kFullBang = "\xEF\xBC\x81";   // ！

struct ChatCase {
  const char* what;
  std::function<void(TtsConfig&, ZezaUser&)> change;
  std::string text;                  // the chat text
  std::optional<std::string> voice;  // none: nothing is spoken
  std::string spoken;                // what is said when spoken
};

TEST(ChatSpeech, WhoIsReadWithWhichVoiceAndWhat) {
  using S = TtsConfig;
  using U = ZezaUser;
  const ChatCase cases[] = {
      {"everyone, default voice", [](S&, U&) {}, "bonjour", "fr-default", "bonjour"},
      {"speech off", [](S& s, U&) { s.enabled = false; }, "bonjour", std::nullopt, ""},
      {"no group fits", [](S& s, U&) { s.groups.everyone.enabled = false; }, "bonjour", std::nullopt, ""},
      // Block list: by id, by handle, or by the folded nick.
      {"blocked by id", [](S& s, U&) { s.block = {"42"}; }, "bonjour", std::nullopt, ""},
      {"blocked by handle", [](S& s, U&) { s.block = {"@LEA_live"}; }, "bonjour", std::nullopt, ""},
      {"blocked by folded nick", [](S& s, U&) { s.block = {"léa"}; }, "bonjour", std::nullopt, ""},
      {"blocked by a nick written otherwise",
       [](S& s, U& u) {
         s.block = {"ÉLodie"};
         u.id = "7";
         u.handle = "quelquun";
         u.nick = " Élodie ";
       },
       "bonjour", std::nullopt, ""},
      {"allowed and blocked",
       [](S& s, U&) {
         s.allow = {{"lea_live", "voix-lea"}}, s.block = {"42"};
       },
       "bonjour", std::nullopt, ""},
      // Allow list first, its voice or the default one.
      {"allowed with a voice",
       [](S& s, U& u) {
         s.allow = {{"@Lea_Live", "voix-lea"}};
         u.moderator = true;
         s.groups.moderators = {true, "voix-modo"};
       },
       "bonjour", "voix-lea", "bonjour"},
      {"allowed without a voice",
       [](S& s, U&) {
         s.allow = {{"42", std::nullopt}};
       },
       "bonjour", "fr-default", "bonjour"},
      {"allowed while no group is ticked",
       [](S& s, U&) {
         s.groups.everyone.enabled = false;
         s.allow = {{"lea_live", std::nullopt}};
       },
       "bonjour", "fr-default", "bonjour"},
      // Voice groups in order: moderators, subscribers, super fans, team (from its level),
      // followers, everyone.
      {"moderator before subscriber",
       [](S& s, U& u) {
         u.moderator = u.subscriber = true;
         s.groups.moderators = {true, "m"};
         s.groups.subscribers = {true, "s"};
       },
       "bonjour", "m", "bonjour"},
      {"a moderator read by everyone when moderators are off",
       [](S& s, U& u) {
         u.moderator = true;
         s.groups.moderators = {false, "m"};
       },
       "bonjour", "fr-default", "bonjour"},
      {"subscriber before super fan",
       [](S& s, U& u) {
         u.subscriber = u.super_fan = true;
         s.groups.subscribers = {true, "s"};
         s.groups.super_fans = {true, "f"};
       },
       "bonjour", "s", "bonjour"},
      {"super fan before team",
       [](S& s, U& u) {
         u.super_fan = true;
         u.team_level = 9;
         s.groups.super_fans = {true, "f"};
         s.groups.team = {true, "t", 3};
       },
       "bonjour", "f", "bonjour"},
      {"team from its level",
       [](S& s, U& u) {
         u.team_level = 3;
         u.follow = true;
         s.groups.team = {true, "t", 3};
         s.groups.followers = {true, "fo"};
       },
       "bonjour", "t", "bonjour"},
      {"team below its level falls to followers",
       [](S& s, U& u) {
         u.team_level = 2;
         u.follow = true;
         s.groups.team = {true, "t", 3};
         s.groups.followers = {true, "fo"};
       },
       "bonjour", "fo", "bonjour"},
      {"a group without a voice speaks with the default one",
       [](S& s, U& u) {
         u.follow = true;
         s.groups.followers = {true, std::nullopt};
       },
       "bonjour", "fr-default", "bonjour"},
      // Commands: only the first character after leading white space, either exclamation mark.
      {"command skipped", [](S& s, U&) { s.skip_commands = true; }, "!tp", std::nullopt, ""},
      {"command after spaces skipped", [](S& s, U&) { s.skip_commands = true; }, "  !roll", std::nullopt, ""},
      {"full-width command skipped", [](S& s, U&) { s.skip_commands = true; }, "  " + kFullBang + "tp", std::nullopt,
       ""},
      {"a later mark is no command", [](S& s, U&) { s.skip_commands = true; }, "hey !roll", "fr-default", "hey !roll"},
      {"an inverted mark is no command", [](S& s, U&) { s.skip_commands = true; }, "¡hola", "fr-default", "¡hola"},
      {"commands read when not skipped", [](S&, U&) {}, "!tp", "fr-default", "!tp"},
      // Banned words: whole words, phrases, emoji inside a word.
      {"banned word", [](S&, U&) {}, "C'est un CON !", std::nullopt, ""},
      {"banned word inside another", [](S&, U&) {}, "Bon courage et des cônes", "fr-default",
       "Bon courage et des cônes"},
      {"banned word split by an emoji", [](S&, U&) {}, "c" + kSmile + "on", std::nullopt, ""},
      {"banned phrase", [](S&, U&) {}, "VA, té !", std::nullopt, ""},
      {"banned phrase apart", [](S&, U&) {}, "va bien te", "fr-default", "va bien te"},
      {"banned word in a link hidden by removing it", [](S& s, U&) { s.banned_words = {"exemple"}; },
       "https://exemple.fr", std::nullopt, ""},
      // Links.
      {"only a link", [](S&, U&) {}, "https://exemple.fr", std::nullopt, ""},
      {"words around links", [](S&, U&) {}, "salut www.site.fr/page toi https://x.org/y", "fr-default", "salut toi"},
      {"a bare domain alone", [](S&, U&) {}, "monsite.com", std::nullopt, ""},
      {"link kept when asked", [](S& s, U&) { s.strip_links = false; }, "voir https://x", "fr-default",
       "voir https://x"},
      // Emoji and text without letters.
      {"emoji only skipped", [](S& s, U&) { s.skip_emojis_only = true; }, kSmile + kSmile, std::nullopt, ""},
      {"emoji never read", [](S&, U&) {}, kSmile + kSmile, std::nullopt, ""},
      {"marks skipped without letters", [](S& s, U&) { s.skip_emojis_only = true; }, "?!", std::nullopt, ""},
      {"marks read when not skipped", [](S&, U&) {}, "?!", "fr-default", "?!"},
      {"an emoji and a digit", [](S& s, U&) { s.skip_emojis_only = true; }, kSmile + " 1", "fr-default", "1"},
      {"white space made single spaces", [](S&, U&) {}, "  un\t\tdeux\n", "fr-default", "un deux"},
      {"cut to the longest message", [](S& s, U&) { s.max_chars = 20; }, "Bonjour tout le monde et bienvenue",
       "fr-default", "Bonjour tout le"},
      // The viewer's name: the nick, else the handle when the nick has no letter or digit; cut
      // to 30 characters; left out when banned.
      {"name read", [](S& s, U&) { s.read_name = true; }, "salut", "fr-default", "Léa dit : salut"},
      {"handle when the nick has no letter",
       [](S& s, U& u) {
         s.read_name = true;
         u.nick = kSparkle + kSparkle;
         u.handle = "jean_42";
       },
       "salut", "fr-default", "jean_42 dit : salut"},
      {"name cut to 30",
       [](S& s, U& u) {
         s.read_name = true;
         u.nick = std::string(40, 'a');
       },
       "salut", "fr-default", std::string(30, 'a') + " dit : salut"},
      {"name cut at a word",
       [](S& s, U& u) {
         s.read_name = true;
         u.nick = "Le grand maître du jeu de ce soir";
       },
       "salut", "fr-default", "Le grand maître du jeu de ce dit : salut"},
      {"banned name left out",
       [](S& s, U& u) {
         s.read_name = true;
         u.nick = "gros-mot";
       },
       "salut", "fr-default", "salut"},
      {"a link in the name removed",
       [](S& s, U& u) {
         s.read_name = true;
         s.strip_links = false;
         u.nick = "Zoé monsite.fr";
       },
       "salut", "fr-default", "Zoé dit : salut"},
  };
  for (const ChatCase& c : cases) {
    TtsConfig config;
    config.enabled = true;
    config.default_voice = "fr-default";
    config.max_chars = 200;
    config.read_name = false;
    config.skip_commands = false;
    config.skip_emojis_only = false;
    config.banned_words = {"con", "va te", "gros-mot", "?!"};
    ZezaUser user;
    user.id = "42";
    user.nick = "Léa";
    user.handle = "lea_live";
    c.change(config, user);
    ZezaEvent event;
    event.kind = ZezaEventKind::Chat{c.text};
    event.user = user;
    const std::optional<SpeechRequest> request = chat_speech_request(compile_tts_config(config), event, false);
    if (!c.voice) {
      EXPECT_FALSE(request) << c.what << ": " << (request ? request->text : "");
      continue;
    }
    ASSERT_TRUE(request) << c.what;
    EXPECT_EQ(request->voice, *c.voice) << c.what;
    EXPECT_EQ(request->text, c.spoken) << c.what;
  }
}

TEST(ChatSpeech, OnlyChatWithAViewerIsReadAndNeverWhileMuted) {
  TtsConfig config;
  config.enabled = true;
  config.rate = 120;
  config.pitch = -5;
  config.volume = 60;
  const CompiledTtsConfig settings = compile_tts_config(config);
  ZezaEvent no_viewer;
  no_viewer.kind = ZezaEventKind::Chat{"bonjour"};
  EXPECT_FALSE(chat_speech_request(settings, no_viewer, false));
  for (ZezaEventKind kind : {ZezaEventKind{ZezaEventKind::Like{1, 1}}, ZezaEventKind{ZezaEventKind::Follow{}},
                             ZezaEventKind{ZezaEventKind::Gift{}}}) {
    ZezaEvent event;
    event.kind = kind;
    event.user = ZezaUser{};
    EXPECT_FALSE(chat_speech_request(settings, event, false));
  }
  ZezaEvent chat;
  chat.kind = ZezaEventKind::Chat{"bonjour"};
  chat.user = ZezaUser{.id = "1", .nick = "Zoé"};
  EXPECT_FALSE(chat_speech_request(settings, chat, true)) << "muted";
  const auto request = chat_speech_request(settings, chat, false);
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, (SpeechRequest{"google:fr", "Zoé dit : bonjour", 120, -5, 60}));
}

// A megabyte line of links was cleaned whole before its cut to the message's length, its links
// each checked again over the rest of the line: 27 s on the live task for one message. The
// decision now reads the line's first kSpeechLineMaxChars characters, cut at a word boundary.
TEST(ChatSpeech, AMegabyteLineOfLinksIsDecidedOnItsHead) {
  TtsConfig config;
  config.enabled = true;
  const CompiledTtsConfig settings = compile_tts_config(config);
  TtsConfig keep_links = config;
  keep_links.strip_links = false;
  keep_links.read_name = false;
  const CompiledTtsConfig links_read = compile_tts_config(keep_links);

  std::string line = "bonjour ";
  while (line.size() < 1'000'000) line += "https://exemple.fr/page?x=1 www.exemple.com/é ";
  line += "fin";
  ZezaEvent chat;
  chat.kind = ZezaEventKind::Chat{line};
  chat.user = ZezaUser{.id = "1", .nick = "Zoé"};
  const auto request = chat_speech_request(settings, chat, false);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->text, "Zoé dit : bonjour") << "no piece of an address cut in two is read";

  const auto unstripped = chat_speech_request(links_read, chat, false);
  ASSERT_TRUE(unstripped);
  EXPECT_EQ(unstripped->text, truncate_for_speech(line, keep_links.max_chars));

  // A line within the bound is read as before, its words after the links included.
  std::string within = "a ";
  for (int i = 0; i < 30; ++i) within += "https://exemple.fr/" + std::to_string(i) + " ";
  within += "dernier";
  chat.kind = ZezaEventKind::Chat{within};
  const auto short_line = chat_speech_request(settings, chat, false);
  ASSERT_TRUE(short_line);
  EXPECT_EQ(short_line->text, "Zoé dit : a dernier");
}

// "ℹ" counts as a letter for the link pattern's word boundary: an address glued after it lost only
// its name and ending, and "www." was read aloud.
TEST(SpeechText, ALinkGluedAfterALetterLikeEmojiIsNotReadAsWww) {
  EXPECT_EQ(tts_clean_text("ℹwww.exemple.com", true), "");
  EXPECT_EQ(tts_clean_text("regarde ℹwww.exemple.com/page vite", true), "regarde vite");
  EXPECT_EQ(tts_clean_text("ℹwww.exemple.com", false), "www.exemple.com") << "links kept when asked";
}

TEST(SpeechText, TruncateAndClean) {
  EXPECT_EQ(truncate_for_speech("Bonjour tout le monde", 10), "Bonjour");
  EXPECT_EQ(truncate_for_speech("Bonjour tout", 7), "Bonjour");
  EXPECT_EQ(truncate_for_speech("Anticonstitutionnellement", 5), "Antic");
  EXPECT_EQ(truncate_for_speech("court", 5), "court");
  EXPECT_EQ(truncate_for_speech(" abcdef", 4), " abc") << "a white space at the very start is no cut";
  EXPECT_EQ(truncate_for_speech("ééé ééé", 5), "ééé");
  EXPECT_EQ(truncate_for_speech(std::string(600, 'a'), 500), std::string(500, 'a'));
  EXPECT_EQ(tts_clean_text("un " + kSmile + "deux\u2028trois http://a.fr", true), "un deux trois");
  EXPECT_EQ(tts_clean_text("a\x01\u200Bb", false), "ab");
  EXPECT_TRUE(user_matches_entry("lea", ZezaUser{.id = "9", .handle = "@@LÉA "}));
  EXPECT_FALSE(user_matches_entry("", ZezaUser{.id = "9", .handle = "@@"}));
  EXPECT_TRUE(user_matches_entry("9", ZezaUser{.id = "9"}));
}

}  // namespace
}  // namespace trovalen::tts
