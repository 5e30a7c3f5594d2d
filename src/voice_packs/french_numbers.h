// French words for what a neural voice would read badly as written: numbers, ordinals, hours,
// "k" amounts, multipliers, sums of money, percentages and decimal numbers, a few symbols, and
// shouted punctuation or stretched letters tamed. The offline voices run every text through it
// just before synthesis.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::voice_packs {

// The text as a French voice should read it, with one space between words and none at either
// end. Never fails: every text gives a text, possibly empty.
[[nodiscard]] std::string normalize_french_numbers(std::string_view text);

// The words of n (0 to 999 999 999 999): "zéro", "vingt et un", "quatre-vingts", "deux cent mille".
[[nodiscard]] std::string number_to_words(std::uint64_t n);

// A run of digits read as one number (its ASCII digits only; leading zeros are silent); with 13
// digits or more, digit by digit. Empty when no ASCII digit is left.
[[nodiscard]] std::string digits_to_words(std::string_view digits);

// The digits after a decimal comma, each leading zero heard ("05": "zéro cinq").
[[nodiscard]] std::string decimal_digits_to_words(std::string_view digits);

// The words of a sum of money: the whole units with the currency's name, then the cents when
// there are some ("1,50 €": "un euro cinquante"; "2 000 000 €": "deux millions d'euros").
[[nodiscard]] std::string amount_to_words(std::string_view units, std::optional<std::string_view> cents,
                                          std::string_view singular, std::string_view plural);

}  // namespace trovalen::voice_packs
