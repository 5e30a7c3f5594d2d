// The declarative form of a settings record: one table of fields per record, each field giving
// its key, its member, how its value is read and written (the codec), whether a bad value fails
// the whole reading or leaves the default, whether it is left out of the JSON when it holds its
// default, and the rule that brings it into range. Reading, writing and bringing into range are
// written once here for every record.
//
// A record opts in by specialising SettingsTable<R> with `static constexpr std::array fields`
// and, when two fields depend on each other, `static void finish(R&)` run after the rules.
#pragma once

#include "base/json_mapping.h"
#include "base/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace trovalen::overlay_store {

using json::Json;

// What a value that the field cannot take does to a strict reading.
enum class OnBad { fail, keep_default };

// Whether the field is written when it holds the record's default value.
enum class Omit { never, when_default };

template <class R>
struct SettingsField {
  std::string_view key;
  Json (*write)(const R&) = nullptr;
  // Reads one value into the member; the member is unchanged when the value does not read.
  json::Status (*read)(json::MapTag, const Json&, R&) = nullptr;
  void (*rule)(R&) = nullptr;  // none: the field passes unchanged
  bool (*is_default)(const R&) = nullptr;
  OnBad on_bad = OnBad::fail;
  Omit omit = Omit::never;
};

template <class R>
struct SettingsTable;

template <class R>
concept TableRecord = requires {
  SettingsTable<R>::fields;
};

// ---- Codecs: how one member's value is read and written --------------------------------------

// The JSON mapping of the member's type (numbers range-checked, enumerations by name, nested
// table records strictly).
struct Plain {
  template <class T>
  static Json write(const T& value) {
    return to_json_value(json::MapTag{}, value);
  }
  template <class T>
  static json::Status read(json::MapTag tag, const Json& json, T& out) {
    return from_json_value(tag, json, out);
  }
};

// A nested table record read key by key over its defaults: it never fails.
struct Salvaged {
  template <TableRecord T>
  static Json write(const T& value);
  template <TableRecord T>
  static json::Status read(json::MapTag, const Json& json, T& out);
};

// ---- Rules: how one member is brought into range ----------------------------------------------

namespace rule {

struct Unchanged {};

template <std::uint64_t Lo, std::uint64_t Hi>
struct Clamp {
  template <class T>
  static void apply(T& value) {
    value = static_cast<T>(std::clamp<std::uint64_t>(value, Lo, Hi));
  }
};

template <std::uint64_t Hi>
struct AtMost {
  template <class T>
  static void apply(T& value) {
    if (value > Hi) value = static_cast<T>(Hi);
  }
};

// 0 becomes 1, above Hi becomes Hi.
template <std::uint64_t Hi>
struct OneTo {
  template <class T>
  static void apply(T& value) {
    value = static_cast<T>(std::clamp<std::uint64_t>(value, 1, Hi));
  }
};

// A design index kept when at most Limit, else 0 (no design).
template <std::uint64_t Limit>
struct Design {
  template <class T>
  static void apply(T& value) {
    if (value > Limit) value = 0;
  }
};

// The text cleaned and cut to MaxChars characters.
template <std::size_t MaxChars>
struct Text {
  static void apply(std::string& value) { value = sanitize_text(value, MaxChars); }
};

// A "#rrggbb" colour in lower case, or the empty text.
struct ColorOrEmpty {
  static void apply(std::string& value);
};

}  // namespace rule

// "#" and six hexadecimal digits (either case), once trimmed, in lower case; nothing otherwise.
[[nodiscard]] std::optional<std::string> normalize_color(std::string_view text);

inline void rule::ColorOrEmpty::apply(std::string& value) { value = normalize_color(value).value_or(std::string()); }

// ---- The field maker ---------------------------------------------------------------------------

namespace detail {
template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using record = R;
  using type = T;
};
}  // namespace detail

// The table entry of `Member` under `key`.
template <auto Member, class Codec = Plain, class Rule = rule::Unchanged>
constexpr SettingsField<typename detail::MemberOf<decltype(Member)>::record> field(std::string_view key,
                                                                                   OnBad on_bad = OnBad::fail,
                                                                                   Omit omit = Omit::never) {
  using R = typename detail::MemberOf<decltype(Member)>::record;
  using T = typename detail::MemberOf<decltype(Member)>::type;
  SettingsField<R> entry;
  entry.key = key;
  entry.write = [](const R& record) -> Json { return Codec::write(record.*Member); };
  entry.read = [](json::MapTag tag, const Json& json, R& record) -> json::Status {
    T value = record.*Member;
    auto status = Codec::read(tag, json, value);
    if (status) record.*Member = std::move(value);
    return status;
  };
  if constexpr (!std::is_same_v<Rule, rule::Unchanged>) {
    entry.rule = [](R& record) { Rule::apply(record.*Member); };
  }
  entry.is_default = [](const R& record) { return record.*Member == R{}.*Member; };
  entry.on_bad = on_bad;
  entry.omit = omit;
  return entry;
}

// ---- Reading, writing and bringing into range ----------------------------------------------------

// The record as a JSON object: its fields in table order (callers that store it order the keys).
template <TableRecord R>
Json write_record(const R& record) {
  boost::json::object object;
  for (const auto& entry : SettingsTable<R>::fields) {
    if (entry.omit == Omit::when_default && entry.is_default(record)) continue;
    object.emplace(entry.key, entry.write(record));
  }
  return object;
}

// The strict reading: an object whose members name fields (other keys ignored, a key given twice
// an error), or an array of the field values in table order (no more values than fields); a
// missing field keeps `out`'s value; a bad value fails the reading unless its field keeps the
// default. Any other value is an error.
template <TableRecord R>
[[nodiscard]] json::Status read_record_strict(json::MapTag tag, const Json& json, R& out) {
  const auto& fields = SettingsTable<R>::fields;
  auto read_one = [&](const SettingsField<R>& entry, const Json& value, const json::detail::ReadStep& step,
                      auto&& place) -> json::Status {
    auto status = entry.read(tag.at(step), value, out);
    if (status || entry.on_bad == OnBad::keep_default) return {};
    place(status.error());
    return status;
  };
  if (const auto* object = json.if_object()) {
    for (const auto& entry : fields) {
      if (tag.repeats(entry.key)) {
        auto error = json::MapError{"clé en double", {}};
        error.in_key(entry.key);
        return std::unexpected(std::move(error));
      }
      const Json* value = object->if_contains(entry.key);
      if (!value) continue;
      const auto step = tag.member_step(entry.key);
      if (auto status = read_one(entry, *value, step, [&](json::MapError& e) { e.in_key(entry.key); }); !status) {
        return status;
      }
    }
    return {};
  }
  if (const auto* array = json.if_array()) {
    if (array->size() > fields.size()) {
      return std::unexpected(
          json::MapError{"liste de " + std::to_string(fields.size()) + " valeurs au plus attendue", {}});
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
      const auto step = tag.element_step(i);
      if (auto status = read_one(fields[i], (*array)[i], step, [&](json::MapError& e) { e.in_index(i); }); !status) {
        return status;
      }
    }
    return {};
  }
  return std::unexpected(json::kind_mismatch("un objet", json));
}

// The lenient reading: each member of an object that names a field replaces that field when its
// value reads, and leaves it otherwise; any value but an object leaves `out` as it is.
template <TableRecord R>
void read_record_lenient(const Json& json, R& out) {
  const auto* object = json.if_object();
  if (!object) return;
  for (const auto& entry : SettingsTable<R>::fields) {
    if (const Json* value = object->if_contains(entry.key)) (void)entry.read(json::MapTag{}, *value, out);
  }
}

// Every field's rule in table order, then the record's own finishing step.
template <TableRecord R>
void normalize_record(R& record) {
  for (const auto& entry : SettingsTable<R>::fields) {
    if (entry.rule) entry.rule(record);
  }
  if constexpr (requires { SettingsTable<R>::finish(record); }) SettingsTable<R>::finish(record);
}

template <TableRecord T>
Json Salvaged::write(const T& value) {
  return write_record(value);
}

template <TableRecord T>
json::Status Salvaged::read(json::MapTag, const Json& json, T& out) {
  T value{};
  read_record_lenient(json, value);
  out = std::move(value);
  return {};
}

// Table records nested in other records map through their table (strictly).
template <TableRecord R>
Json to_json_value(json::MapTag, const R& record) {
  return write_record(record);
}
template <TableRecord R>
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const Json& json, R& out) {
  return read_record_strict(tag, json, out);
}

}  // namespace trovalen::overlay_store
