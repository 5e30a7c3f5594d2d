#include "overlay_store/word_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovalen::overlay_store {
namespace {

using Words = std::vector<std::string>;

TEST(WordKey, ComparesWhateverTheCaseAccentsPunctuationAndSpacing) {
  const struct {
    const char* text;
    WordKey key;
  } cases[] = {
      {"L'Été-2024", {"l", "ete", "2024"}},
      {"ＡＢＣ", {"abc"}},
      {"Straße", {"strasse"}},
      {"Œuvre", {"oeuvre"}},
      {"Bonne\u00A0\tANNÉE !", {"bonne", "annee"}},
      {"ﬁn²", {"fin2"}},                      // compatibility forms decomposed first
      {"Cafe\u0301 cafè", {"cafe", "cafe"}},  // composed and decomposed accents alike
      {"?!… —", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(word_key(c.text), c.key) << c.text;
}

TEST(SplitWordList, CutsCleansAndSkipsInTypedOrder) {
  const std::string thirty(30, 'a');
  const std::string thirty_one = std::string(30, 'b') + "b";
  const struct {
    const char* what;
    std::string text;
    Words words;
  } cases[] = {
      {"the key of a later twin", "Chat, chien;Éléphant\nchat", {"Chat", "chien", "Éléphant"}},
      {"separators in a row", ",,;\n\nun,,deux", {"un", "deux"}},
      {"punctuation only", "!!, ?? ;...", {}},
      {"31 characters skipped, 30 taken", thirty_one + "," + thirty, {thirty}},
      {"characters, not bytes", "éééééééééééééééééééééééééééééé", {"éééééééééééééééééééééééééééééé"}},
      {"the first ten of twelve",
       "a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,a12",
       {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}},
      {"control characters cleaned", "o\x01ui", {"oui"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_word_list(c.text), c.words) << c.what;
}

TEST(JoinWordKeys, WritesTheKeyPattern) {
  EXPECT_EQ(join_word_keys(word_list_keys("Chat, chien;Éléphant\nchat")), "chat|chien|elephant");
  EXPECT_EQ(join_word_keys(word_list_keys("Bonjour\nBonne Année")), "bonjour|bonne annee");
  EXPECT_EQ(join_word_keys({}), "");
  EXPECT_EQ(join_word_keys(word_list_keys(";;")), "");
}

}  // namespace
}  // namespace trovalen::overlay_store
