// Mapping between JSON values and records.
//
// A record described with BOOST_DESCRIBE_STRUCT maps to an object whose members follow the
// record's declared order. Reading starts from a default-constructed record: a missing key keeps
// the member's default, an unknown key is ignored, a value of the wrong kind is an error naming
// the path of keys that leads to it. Built in: bool, integers (range-checked, JSON integers
// only), floating point, std::string, Json, std::optional (null <=> empty), std::vector,
// std::map<std::string, T>, OrderedMap<T>, described records and described enums (written as
// the enumerator's name).
//
// A type maps itself by declaring, in its own namespace, either or both of
//   Json to_json_value(trovalen::json::MapTag, const MyType&);
//   trovalen::json::Status from_json_value(trovalen::json::MapTag, const Json&, MyType&);
// to_tagged_json, read_tag and unknown_tag help with tagged variants such as {"type": "gift", ...}.
#pragma once

#include "base/json.h"

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <boost/describe/enum_from_string.hpp>
#include <boost/describe/enum_to_string.hpp>
#include <boost/describe/enumerators.hpp>
#include <boost/describe/members.hpp>
#include <boost/json/object.hpp>
#include <boost/mp11/algorithm.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trovalen::json {

// Why a value could not be read into a record: what was wrong, and where.
struct MapError {
  std::string message;  // "booléen attendu, null trouvé"
  std::string path;     // "game_folders.fs22", "items[3].name"; empty for the value itself

  // Prepend one step of the path (used while the error travels out of nested values).
  MapError& in_key(std::string_view key);
  MapError& in_index(std::size_t index);

  // "{path} : {message}", or the message alone at the top level.
  std::string to_string() const;
};

using Status = std::expected<void, MapError>;

// First argument of every mapping hook: lookup through it finds the built-in overloads, lookup
// through the mapped type finds the type's own.
struct MapTag {};

// "texte attendu, entier trouvé": the error for a value of the wrong kind.
MapError kind_mismatch(std::string_view expected, const Json& found);

// ---- Built-in scalars ----------------------------------------------------------------------

template <std::same_as<bool> B>
Json to_json_value(MapTag, B value) {
  return Json(value);
}
[[nodiscard]] Status from_json_value(MapTag, const Json& json, bool& out);

template <std::same_as<Json> J>
Json to_json_value(MapTag, const J& value) {
  return value;
}
[[nodiscard]] Status from_json_value(MapTag, const Json& json, Json& out);

Json to_json_value(MapTag, const std::string& value);
[[nodiscard]] Status from_json_value(MapTag, const Json& json, std::string& out);

namespace detail {
[[nodiscard]] Status read_signed(const Json& json, std::int64_t min, std::int64_t max, std::int64_t& out);
[[nodiscard]] Status read_unsigned(const Json& json, std::uint64_t max, std::uint64_t& out);
[[nodiscard]] Status read_double(const Json& json, double& out);
Json with_tag(std::string_view tag_key, std::string_view tag, Json&& record);

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

template <class T>
concept DescribedRecord = boost::describe::has_describe_members<T>::value && std::is_class_v<T>;

template <class T>
concept DescribedEnum = std::is_enum_v<T> && boost::describe::has_describe_enumerators<T>::value;

template <class T>
using RecordMembers =
    boost::describe::describe_members<T, boost::describe::mod_public | boost::describe::mod_inherited>;
}  // namespace detail

template <detail::Integer I>
Json to_json_value(MapTag, I value) {
  if constexpr (std::is_signed_v<I>) {
    return Json(static_cast<std::int64_t>(value));
  } else {
    return Json(static_cast<std::uint64_t>(value));
  }
}

template <detail::Integer I>
[[nodiscard]] Status from_json_value(MapTag, const Json& json, I& out) {
  if constexpr (std::is_signed_v<I>) {
    std::int64_t value = 0;
    auto status = detail::read_signed(json, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), value);
    if (status) out = static_cast<I>(value);
    return status;
  } else {
    std::uint64_t value = 0;
    auto status = detail::read_unsigned(json, std::numeric_limits<I>::max(), value);
    if (status) out = static_cast<I>(value);
    return status;
  }
}

template <std::floating_point F>
Json to_json_value(MapTag, F value) {
  return Json(static_cast<double>(value));
}

template <std::floating_point F>
[[nodiscard]] Status from_json_value(MapTag, const Json& json, F& out) {
  double value = 0;
  auto status = detail::read_double(json, value);
  if (status) out = static_cast<F>(value);
  return status;
}

// ---- Described enums: the enumerator's name --------------------------------------------------

template <detail::DescribedEnum E>
Json to_json_value(MapTag, E value) {
  if (const char* name = boost::describe::enum_to_string(value, nullptr)) return Json(name);
  return Json(static_cast<std::int64_t>(value));
}

template <detail::DescribedEnum E>
[[nodiscard]] Status from_json_value(MapTag, const Json& json, E& out) {
  const auto* text = json.if_string();
  if (!text) return std::unexpected(kind_mismatch("texte", json));
  // A name with a NUL inside would otherwise match its first part.
  if (std::char_traits<char>::length(text->c_str()) != text->size() ||
      !boost::describe::enum_from_string(text->c_str(), out)) {
    return std::unexpected(MapError{"valeur inconnue \"" + std::string(text->c_str(), text->size()) + "\"", {}});
  }
  return {};
}

// ---- Entry points ----------------------------------------------------------------------------

template <class T>
Json to_json(const T& value) {
  return to_json_value(MapTag{}, value);
}

// Reads `json` into `out` in place (members missing from the JSON keep their current value).
template <class T>
[[nodiscard]] Status read_value(const Json& json, T& out) {
  return from_json_value(MapTag{}, json, out);
}

// Reads `key` of `object` into `out` when present; an error names the key.
template <class T>
[[nodiscard]] Status read_member(const boost::json::object& object, std::string_view key, T& out) {
  const Json* value = object.if_contains(key);
  if (!value) return {};
  auto status = read_value(*value, out);
  if (!status) status.error().in_key(key);
  return status;
}

// A new T read from `json`; the error is MapError::to_string().
template <class T>
[[nodiscard]] std::expected<T, std::string> from_json(const Json& json) {
  T out{};
  if (auto status = read_value(json, out); !status) return std::unexpected(status.error().to_string());
  return out;
}

// Strict parse, then mapping; a parse error reads "{} at line {} column {}".
template <class T>
[[nodiscard]] std::expected<T, std::string> from_json_text(std::string_view text, ParseOptions options = {}) {
  auto parsed = parse_strict(text, options);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  return from_json<T>(*parsed);
}

// The store form of a record (see to_pretty).
template <class T>
std::string to_pretty_json(const T& value) {
  return to_pretty(to_json(value));
}

// ---- Tagged variants -------------------------------------------------------------------------

// `record` written as an object that starts with {tag_key: tag}.
template <class T>
Json to_tagged_json(std::string_view tag_key, std::string_view tag, const T& record) {
  return detail::with_tag(tag_key, tag, to_json(record));
}

// The text under `tag_key` of an object (an error when the value is no object or lacks the tag).
[[nodiscard]] std::expected<std::string_view, MapError> read_tag(const Json& json, std::string_view tag_key);

// The error for a tag that names no known case.
MapError unknown_tag(std::string_view tag_key, std::string_view tag);

// ---- Containers ------------------------------------------------------------------------------

template <class T>
Json to_json_value(MapTag, const std::optional<T>& value) {
  if (!value) return Json(nullptr);
  return to_json_value(MapTag{}, *value);
}

template <class T>
[[nodiscard]] Status from_json_value(MapTag, const Json& json, std::optional<T>& out) {
  if (json.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  auto status = from_json_value(MapTag{}, json, value);
  if (status) out = std::move(value);
  return status;
}

template <class T, class A>
Json to_json_value(MapTag, const std::vector<T, A>& values) {
  boost::json::array array;
  array.reserve(values.size());
  for (const auto& value : values) array.push_back(to_json_value(MapTag{}, value));
  return array;
}

template <class T, class A>
[[nodiscard]] Status from_json_value(MapTag, const Json& json, std::vector<T, A>& out) {
  const auto* array = json.if_array();
  if (!array) return std::unexpected(kind_mismatch("liste", json));
  std::vector<T, A> values;
  values.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    T value{};
    if (auto status = from_json_value(MapTag{}, (*array)[i], value); !status) {
      status.error().in_index(i);
      return status;
    }
    values.push_back(std::move(value));
  }
  out = std::move(values);
  return {};
}

template <class T, class C, class A>
Json to_json_value(MapTag, const std::map<std::string, T, C, A>& values) {
  boost::json::object object;
  object.reserve(values.size());
  for (const auto& [key, value] : values) object.emplace(key, to_json_value(MapTag{}, value));
  return object;
}

template <class T, class C, class A>
[[nodiscard]] Status from_json_value(MapTag, const Json& json, std::map<std::string, T, C, A>& out) {
  const auto* object = json.if_object();
  if (!object) return std::unexpected(kind_mismatch("objet", json));
  std::map<std::string, T, C, A> values;
  for (const auto& member : *object) {
    T value{};
    if (auto status = from_json_value(MapTag{}, member.value(), value); !status) {
      status.error().in_key(member.key());
      return status;
    }
    values.insert_or_assign(std::string(member.key()), std::move(value));
  }
  out = std::move(values);
  return {};
}

// A map from text keys that keeps insertion order (the order of the file on a round trip) with
// hashed look-up. Keys must not be changed through iterators. erase is linear in the size.
template <class T>
class OrderedMap {
 public:
  using value_type = std::pair<std::string, T>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  T* find(std::string_view key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const T* find(std::string_view key) const { return const_cast<OrderedMap*>(this)->find(key); }
  bool contains(std::string_view key) const { return index_.find(key) != index_.end(); }

  // The value under `key`, appended default-constructed when absent.
  T& operator[](std::string_view key) { return try_emplace(std::string(key)).first; }

  // Appends {key, T(args...)} when `key` is absent; returns the value and whether it was added.
  template <class... Args>
  std::pair<T&, bool> try_emplace(std::string key, Args&&... args) {
    auto [it, added] = index_.try_emplace(key, entries_.size());
    if (!added) return {entries_[it->second].second, false};
    try {
      entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                            std::forward_as_tuple(std::forward<Args>(args)...));
    } catch (...) {
      index_.erase(it);
      throw;
    }
    return {entries_.back().second, true};
  }

  // Sets the value under `key`, keeping its place when present, appending it otherwise.
  T& insert_or_assign(std::string key, T value) {
    auto [slot, added] = try_emplace(std::move(key));
    slot = std::move(value);
    return slot;
  }

  // Removes `key`; returns whether it was present.
  bool erase(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t position = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    for (std::size_t i = position; i < entries_.size(); ++i) index_.find(entries_[i].first)->second = i;
    return true;
  }

  void clear() {
    entries_.clear();
    index_.clear();
  }
  void reserve(std::size_t count) {
    entries_.reserve(count);
    index_.reserve(count);
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<value_type> entries_;
  std::unordered_map<std::string, std::size_t, detail::StringHash, std::equal_to<>> index_;
};

template <class T>
Json to_json_value(MapTag, const OrderedMap<T>& values) {
  boost::json::object object;
  object.reserve(values.size());
  for (const auto& [key, value] : values) object.emplace(key, to_json_value(MapTag{}, value));
  return object;
}

template <class T>
[[nodiscard]] Status from_json_value(MapTag, const Json& json, OrderedMap<T>& out) {
  const auto* object = json.if_object();
  if (!object) return std::unexpected(kind_mismatch("objet", json));
  OrderedMap<T> values;
  values.reserve(object->size());
  for (const auto& member : *object) {
    T value{};
    if (auto status = from_json_value(MapTag{}, member.value(), value); !status) {
      status.error().in_key(member.key());
      return status;
    }
    values.insert_or_assign(std::string(member.key()), std::move(value));
  }
  out = std::move(values);
  return {};
}

// ---- Described records -----------------------------------------------------------------------

template <detail::DescribedRecord T>
Json to_json_value(MapTag, const T& record) {
  boost::json::object object;
  object.reserve(boost::mp11::mp_size<detail::RecordMembers<T>>::value);
  boost::mp11::mp_for_each<detail::RecordMembers<T>>(
      [&](auto member) { object.emplace(member.name, to_json_value(MapTag{}, record.*member.pointer)); });
  return object;
}

template <detail::DescribedRecord T>
[[nodiscard]] Status from_json_value(MapTag, const Json& json, T& out) {
  const auto* object = json.if_object();
  if (!object) return std::unexpected(kind_mismatch("objet", json));
  Status status;
  boost::mp11::mp_for_each<detail::RecordMembers<T>>([&](auto member) {
    if (status) status = read_member(*object, member.name, out.*member.pointer);
  });
  return status;
}

}  // namespace trovalen::json
