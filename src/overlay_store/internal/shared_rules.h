// What the settings tables of several kinds share: text defaults as template arguments, lists of
// small records read element by element, and the rules for sounds and texts with a default.
#pragma once

#include "base/text.h"
#include "overlay_store/settings_table.h"
#include "presets/checks.h"
#include "presets/records.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

// A text literal as a template argument (for rules whose default is a text).
template <std::size_t N>
struct Literal {
  char chars[N];
  constexpr Literal(const char (&text)[N]) { std::copy_n(text, N, chars); }  // NOLINT: implicit on purpose
  [[nodiscard]] constexpr std::string_view view() const { return {chars, N - 1}; }
};

// A list of table records read element by element: a value that is no array gives an empty list,
// an element that is no object is left out, each object is read key by key over the defaults.
struct SalvagedList {
  template <TableRecord T>
  static Json write(const std::vector<T>& values) {
    boost::json::array array;
    for (const T& value : values) array.push_back(write_record(value));
    return array;
  }
  template <TableRecord T>
  static json::Status read(json::MapTag, const Json& json, std::vector<T>& out) {
    out.clear();
    if (const auto* array = json.if_array()) {
      for (const Json& element : *array) {
        if (!element.is_object()) continue;
        (void)Salvaged::read(json::MapTag{}, element, out.emplace_back());
      }
    }
    return {};
  }
};

namespace rule {

// A sound the library cannot play is removed.
struct Sound {
  static void apply(std::optional<RuleSound>& sound) {
    if (sound && !presets::check_rule_sound(*sound)) sound.reset();
  }
};

// The text cleaned and cut; `Default` when nothing but white space is left.
template <std::size_t MaxChars, Literal Default>
struct TextOr {
  static void apply(std::string& value) {
    value = sanitize_text(value, MaxChars);
    if (trim_white_space(value).empty()) value = Default.view();
  }
};

}  // namespace rule

}  // namespace trovalen::overlay_store
