#include "voice_packs/french_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace trovalen::voice_packs {
namespace {

struct Case {
  const char* input;
  const char* spoken;
};

// What a French voice reads for each text: every step of the pipeline, in its order, with the
// readings that French speakers expect for money, hours and thousands.
TEST(NormalizeFrenchNumbers, ReadsEachKindOfNumberAsFrenchWords) {
  const Case cases[] = {
      // Calm repeats and spacing.
      {"", ""},
      {"   \t\n ", ""},
      {"Quoi ?!?!", "Quoi ?"},
      {"Ouiiiiii", "Ouii"},
      {"Trooooop bien...", "Troop bien."},
      {"1111", "mille cent onze"},
      {"a\u00a0b\u202fc", "a b c"},
      // Thousands groups, ordinals.
      {"1 000 000", "un million"},
      {"12.500", "douze mille cinq cents"},
      {"3.141", "trois mille cent quarante et un"},
      {"3,141", "trois virgule cent quarante et un"},
      {"1er", "premier"},
      {"1re", "première"},
      {"1ère", "première"},
      {"1ers", "premiers"},
      {"1res", "premières"},
      {"1ères", "premières"},
      {"2e", "deuxième"},
      {"2es", "deuxièmes"},
      {"4e", "quatrième"},
      {"5e", "cinquième"},
      {"9e", "neuvième"},
      {"19e", "dix-neuvième"},
      {"21e", "vingt et unième"},
      {"80e", "quatre-vingtième"},
      {"100e", "centième"},
      {"200e", "deux centième"},
      {"1000e", "millième"},
      {"1000000e", "un million e"},
      // Hours.
      {"14h30", "quatorze heures trente"},
      {"8 h 05", "huit heures cinq"},
      {"9h00", "neuf heures zéro"},
      {"1h", "une heure"},
      {"0h15", "zéro heure quinze"},
      {"21h", "vingt et une heures"},
      {"24h", "vingt-quatre h"},
      {"2 heures", "deux heures"},
      // Thousands suffix, multipliers.
      {"10k", "dix mille"},
      {"2,5K", "deux virgule cinq mille"},
      {"1k", "mille"},
      {"21k", "vingt et un mille"},
      {"x3", "fois trois"},
      {"3x", "trois fois"},
      {"X 10", "fois dix"},
      // Money.
      {"5€", "cinq euros"},
      {"1 €", "un euro"},
      {"€50", "cinquante euros"},
      {"12,50 €", "douze euros cinquante"},
      {"£2", "deux livres"},
      {"3.05 $", "trois dollars cinq"},
      {"2,00 €", "deux euros"},
      {"1,00 €", "un euro"},
      {"1,50 €", "un euro cinquante"},
      {"1,5 €", "un euro cinquante"},
      {"1 500 €", "mille cinq cents euros"},
      {"2 000 000 €", "deux millions d'euros"},
      {"1 000 000 $", "un million de dollars"},
      {"$3000000000", "trois milliards de dollars"},
      // Percentages, decimals.
      {"50%", "cinquante pour cent"},
      {"12,5 %", "douze virgule cinq pour cent"},
      {"3,14", "trois virgule quatorze"},
      {"0.05", "zéro virgule zéro cinq"},
      // Glued words, remaining numbers, symbols.
      {"abc123", "abc cent vingt-trois"},
      {"3kg", "trois kg"},
      {"helloWorld", "hello World"},
      {"snake_case", "snake case"},
      {"007", "sept"},
      {"1234567890123", "un deux trois quatre cinq six sept huit neuf zéro un deux trois"},
      {"1+1=2", "un plus un égale deux"},
      {"a & b", "a et b"},
      {"#1", "un"},
      {"-5", "-cinq"},
      {"100 % sûr", "cent pour cent sûr"},
      {"\xd9\xa3", ""},  // an Arabic-Indic digit: matched as a number, with no ASCII digit to read
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_french_numbers(c.input), c.spoken) << c.input;
  }
}

TEST(NumberWords, ReadsScalesAndTheEightiesAsFrenchWritesThem) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "zéro"},
      {17, "dix-sept"},
      {21, "vingt et un"},
      {61, "soixante et un"},
      {70, "soixante-dix"},
      {71, "soixante et onze"},
      {72, "soixante-douze"},
      {79, "soixante-dix-neuf"},
      {80, "quatre-vingts"},
      {81, "quatre-vingt-un"},
      {91, "quatre-vingt-onze"},
      {99, "quatre-vingt-dix-neuf"},
      {100, "cent"},
      {101, "cent un"},
      {180, "cent quatre-vingts"},
      {200, "deux cents"},
      {201, "deux cent un"},
      {380, "trois cent quatre-vingts"},
      {1000, "mille"},
      {1001, "mille un"},
      {1500, "mille cinq cents"},
      {2000, "deux mille"},
      {80000, "quatre-vingt mille"},
      {180000, "cent quatre-vingt mille"},
      {200000, "deux cent mille"},
      {1000000, "un million"},
      {80000000, "quatre-vingts millions"},
      {2500000000, "deux milliards cinq cents millions"},
      {999999999999,
       "neuf cent quatre-vingt-dix-neuf milliards neuf cent quatre-vingt-dix-neuf millions neuf cent "
       "quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf"},
  };
  for (const auto& [n, words] : cases) EXPECT_EQ(number_to_words(n), words) << n;
}

TEST(NumberWords, DecimalDigitsKeepTheirLeadingZerosAudible) {
  EXPECT_EQ(decimal_digits_to_words("5"), "cinq");
  EXPECT_EQ(decimal_digits_to_words("05"), "zéro cinq");
  EXPECT_EQ(decimal_digits_to_words("50"), "cinquante");
  EXPECT_EQ(decimal_digits_to_words("0"), "zéro");
  EXPECT_EQ(decimal_digits_to_words("007"), "zéro zéro sept");
  EXPECT_EQ(digits_to_words("abc"), "");
}

// The patterns are built once, whichever thread comes first.
TEST(NormalizeFrenchNumbers, ThreadsRacingToTheFirstUseGetTheSameWords) {
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, i] { results[i] = normalize_french_numbers("Rendez-vous à 21h, 3x 5 € !!!"); });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& result : results)
    EXPECT_EQ(result, "Rendez-vous à vingt et une heures, trois fois cinq euros !");
}

}  // namespace
}  // namespace trovalen::voice_packs
