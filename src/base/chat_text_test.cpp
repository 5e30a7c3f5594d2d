// The chat text rules: links, emoji and banned words.
#include "base/chat_text.h"

#include <gtest/gtest.h>

namespace trovalen {
namespace {

TEST(LinkPattern, FindsAddressesAndBareNamesOnListedEndings) {
  const struct {
    const char* text;
    const char* replaced;
  } cases[] = {
      {"voir https://exemple.org/a?b=1 vite", "voir   vite"},
      {"HTTP://X.Y/Z fin", "  fin"},
      {"www.site.example/chemin/ et", "  et"},
      {"va sur monsite.FR maintenant", "va sur   maintenant"},
      {"a.b.twitch.tv/live/x ok", "  ok"},
      {"youtube.com", " "},
      {"exemple.invalid reste", "exemple.invalid reste"},  // an ending not listed
      {"pi vaut 3.14", "pi vaut 3.14"},                    // a decimal number
      {"fr.wikipedia.org/wiki/Été x", "  x"},
      {"aucun lien", "aucun lien"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replace_links(c.text), c.replaced) << c.text;
    EXPECT_EQ(has_link(c.text), std::string_view(c.text) != c.replaced) << c.text;
  }
  EXPECT_EQ(kLinkPattern.size(), 174u);
}

// "ℹ" and "❶" count as a letter and a digit for the pattern's word boundary: glued before an
// address they hid its start, and only "exemple.com" went, leaving "ℹwww." to be read.
TEST(LinkPattern, ALinkGluedAfterALetterLikeEmojiIsRemovedWhole) {
  const struct {
    const char* text;
    const char* replaced;
  } cases[] = {
      {"ℹwww.exemple.com", "ℹ "},
      {"voir ❶https://exemple.org/a fin", "voir ❶  fin"},
      {"ℹmonsite.fr", "ℹ "},
      {"exemple.frℹ ok", " ℹ ok"},
      {"www.exemple.com/ℹsuite fin", "  fin"},  // inside an address, the emoji stays part of it
      {"ℹ info", "ℹ info"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replace_links(c.text), c.replaced) << c.text;
    EXPECT_EQ(has_link(c.text), std::string_view(c.text) != c.replaced) << c.text;
  }
}

// The engine checked the UTF-8 of the rest of the line at each link it found: a line of links
// cost its length times its links (a megabyte: seconds). Checked once, it costs its length.
TEST(LinkPattern, AMegabyteLineOfLinksIsReplacedInOnePass) {
  std::string line;
  std::size_t links = 0;
  while (line.size() < 1'000'000) {
    line += "https://exemple.fr/é ";
    ++links;
  }
  EXPECT_EQ(replace_links(line), std::string(links * 2, ' '));
  EXPECT_TRUE(has_link(line));
}

TEST(SpeechEmoji, RangesAndSingles) {
  for (char32_t c : {U'\U0001F600', U'\u2764', U'\uFE0F', U'\u200D', U'\u00A9', U'\U000E0067', U'\u2B50'}) {
    EXPECT_TRUE(is_speech_emoji(c)) << static_cast<std::uint32_t>(c);
  }
  for (char32_t c : {U'a', U'é', U'1', U'!', U'\u3000', U'日'}) EXPECT_FALSE(is_speech_emoji(c));
  EXPECT_EQ(without_speech_emoji("c\xF0\x9F\x98\x80on \xE2\x9D\xA4\xEF\xB8\x8F!"), "con !");
  EXPECT_EQ(emoji_to_spaces("a\xF0\x9F\x98\x80"
                            "b"),
            "a b");
}

TEST(BannedWords, WholeWordsPhrasesAndEmojiInside) {
  const std::vector<std::string> words = {"con", "va te", "?!", "\xF0\x9F\x98\x80"};
  const std::vector<BannedTokens> banned = banned_word_tokens(words);
  ASSERT_EQ(banned.size(), 2u) << "punctuation and emoji give no token";
  const struct {
    const char* text;
    bool blocked;
  } cases[] = {
      {"Bon courage", false},
      {"C'est un CON !", true},
      {"c\xF0\x9F\x98\x80on", true},  // the emoji is removed before the second test
      {"des cônes", false},           // whole words only
      {"VA, té !", true},
      {"va bien te", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tts_text_blocked(banned, c.text), c.blocked) << c.text;
  EXPECT_FALSE(contains_banned_word(banned, "c\xF0\x9F\x98\x80on")) << "the plain test sees two words";
  EXPECT_FALSE(tts_text_blocked({}, "con"));

  // The index answers as the lists do, with phrases that share a first word.
  const BannedWordIndex index(banned_word_tokens(words));
  for (const auto& c : cases) EXPECT_EQ(index.blocks(c.text), c.blocked) << c.text;
  const BannedWordIndex shared(banned_word_tokens(std::vector<std::string>{"va te faire", "va bien"}));
  EXPECT_TRUE(shared.contains("ça va bien ?"));
  EXPECT_FALSE(shared.contains("va te"));
  EXPECT_TRUE(shared.contains("VA TE FAIRE !"));
  EXPECT_FALSE(BannedWordIndex().blocks("con"));
}

}  // namespace
}  // namespace trovalen
