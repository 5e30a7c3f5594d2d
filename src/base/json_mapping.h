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
// A described record whose form asks more (keys a reading must find, members left out of the
// JSON when empty, members that word their own errors, another reading order) declares it in its
// namespace:
//   trovalen::json::RecordForm json_record_form(trovalen::json::MapTag, const MyRecord*);
//
// A record may also be read from a JSON array of its member values in declared order (its form's
// `positional`): values missing at the end keep their defaults, a missing required one is an
// error, and so is a value too many; read_record_items reads such values for hooks whose array
// carries a tag first. Enumerations that are read by name with a catch-all value, or also as an
// object of one key, map themselves with read_name.
//
// Documents: read_document reads a whole text into a record and reports the place of an error
// (member path, line and column). In a document, a key that a record reads and that its object
// gives twice is an error ("clé en double"); inside free values (Json members, types that map
// themselves without handing the tag on) and under keys no record reads, the last value wins.
// Hooks hand the place on by passing their MapTag to read_value, read_member and read_tag.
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
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trovalen::json {

// Why a value could not be read into a record: what was wrong, and where.
struct MapError {
  std::string message;  // "il faut vrai ou faux, pas une valeur vide"
  std::string path;     // "game_folders.fs22", "items[3].name"; empty for the value itself

  // Prepend one step of the path (used while the error travels out of nested values).
  MapError& in_key(std::string_view key);
  MapError& in_index(std::size_t index);
  // Say at the message's end the expectation text that a stored format fixes for this error, as
  // the format writes it: "il faut une création …, pas un texte (attendu : struct Creation)".
  MapError& expecting(std::string_view expectation);

  // "{path} : {message}", or the message alone at the top level.
  std::string to_string() const;
};

using Status = std::expected<void, MapError>;

// The message of a key that a reading must find and did not (its path names the key).
inline constexpr std::string_view kMissingKeyText = "clé manquante";

// The members that the objects of a document give twice, by JSON pointer ("/presets/0/name").
using RepeatedKeys = std::set<std::string, std::less<>>;

namespace detail {
// One step of the path from a document's root to the value being read, kept on the readers'
// stack, with the document's repeated keys.
struct ReadStep {
  const ReadStep* parent = nullptr;
  const RepeatedKeys* repeated = nullptr;
  std::string_view key;  // the member's key; none for an element
  std::size_t index = 0;
  bool element = false;  // the step is an array element (`index`), not a member (`key`)
};
}  // namespace detail

// First argument of every mapping hook: lookup through it finds the built-in overloads, lookup
// through the mapped type finds the type's own. While a document is read it carries the place
// of the value (see read_document); reading a generic value, it carries nothing.
struct MapTag {
  const detail::ReadStep* step = nullptr;
  // The value comes from a document's text (read_document), not from a value built in memory.
  bool in_text = false;

  // Whether the object being read gives `key` twice (known only while reading a document whose
  // objects repeat keys).
  [[nodiscard]] bool repeats(std::string_view key) const { return step != nullptr && repeats_slow(key); }

  // The step to the member `key` or to the element `index` of the value being read, and the tag
  // of that step (the step must outlive the tag's use).
  [[nodiscard]] detail::ReadStep member_step(std::string_view key) const {
    return {step, step != nullptr ? step->repeated : nullptr, key, 0, false};
  }
  [[nodiscard]] detail::ReadStep element_step(std::size_t index) const {
    return {step, step != nullptr ? step->repeated : nullptr, {}, index, true};
  }
  [[nodiscard]] MapTag at(const detail::ReadStep& next) const {
    return MapTag{step != nullptr ? &next : nullptr, in_text};
  }

 private:
  [[nodiscard]] bool repeats_slow(std::string_view key) const;
};

// How a member of a file with its own texts words a value it cannot read: the error names the
// member ("enabled : booléen attendu") in place of the built-in sentence.
struct MemberText {
  std::string_view member;
  // The member's value itself is of another form; empty: the built-in sentence.
  std::string_view wrong;
  // A value inside it (an element, an entry) is; empty: that value's own error and path.
  std::string_view inner = {};
};

// In which order a record's members are read (the first error ends the reading, so the order
// decides which of two wrong values is named).
enum class ReadOrder : std::uint8_t {
  declared,  // the record's declared order
  text,      // the order in which the object gives its keys
};

// What a described record's JSON form asks beyond the default mapping.
struct RecordForm {
  std::span<const std::string_view> required;            // keys a reading must find ("clé manquante")
  std::span<const std::string_view> omitted_when_empty;  // members written only when not false, none or empty
  // Members (records themselves) written only when they differ from a default-constructed record's.
  std::span<const std::string_view> omitted_when_default = {};
  // The record is also read from an array of its member values in declared order.
  bool positional = false;
  // What a value of the wrong kind is said to miss, with its article ("un style"), said with the
  // forms the record takes ("il faut un style (un objet ou une liste), pas un texte"); empty: the
  // forms alone ("un objet").
  std::string_view expected = {};
  // The record's name in the expectation texts that its format fixes ("struct Style"), said at
  // the end of a value of the wrong kind's error and, with its number of members, of a positional
  // form's too short ("struct Style with 9 elements"); empty: the format fixes none.
  std::string_view named = {};
  // The members that word their own errors.
  std::span<const MemberText> texts = {};
  ReadOrder order = ReadOrder::declared;
  // Members read before the others, in this order (then the others in `order`).
  std::span<const std::string_view> read_first = {};
};

// How an enumeration read by name takes an object of one key {name: value}.
enum class OneKeyValue : std::uint8_t {
  refused,               // not at all
  null_only,             // the value must be null
  null_or_empty_object,  // the value must be null or {}
  any_in_text,           // any value in a document's text; null in a value built in memory
};

// The names of an enumeration, in the order of its values, and how it reads other texts.
struct NameForm {
  std::span<const std::string_view> names;
  // The index that any other text reads as; none: another text is an error.
  std::optional<std::size_t> fallback;
  OneKeyValue one_key = OneKeyValue::refused;
};

// The index in `form.names` of the name that `json` holds: a text, or an object of one key when
// the form takes it. Errors say what was expected (a text, or an object of a single key), with the
// expectation texts "string or map" (another kind) and "map with a single key" (an object of no
// key or several), and, for an unknown name, the names there are (as unknown_value).
[[nodiscard]] std::expected<std::size_t, MapError> read_name(MapTag tag, const Json& json, const NameForm& form);

// Whether a key must be there when a member is read.
enum class Presence { optional, required };

// "il faut un texte, pas un nombre entier": the error for a value of the wrong kind; `expected`
// says what the value should be, with its article ("un texte", "une liste", "vrai ou faux").
MapError kind_mismatch(std::string_view expected, const Json& found);

// At most this many allowed values are listed in an unknown value's error.
inline constexpr std::size_t kListedValues = 12;

// The error for a text that names none of the `allowed` values: "il faut « gift », « combo » ou
// « likes », pas « texte »" (the given text as text_excerpt shows it), or "valeur inconnue :
// « texte »" when there are no allowed values to list or more than kListedValues.
MapError unknown_value(std::string_view given, std::span<const std::string_view> allowed);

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

template <class T>
concept HasRecordForm = requires(const T* record) {
  { json_record_form(MapTag{}, record) } -> std::convertible_to<RecordForm>;
};

template <class T>
RecordForm record_form() {
  if constexpr (HasRecordForm<T>) {
    return json_record_form(MapTag{}, static_cast<const T*>(nullptr));
  } else {
    return {};
  }
}

inline bool listed(std::span<const std::string_view> keys, std::string_view key) {
  for (std::string_view listed_key : keys) {
    if (listed_key == key) return true;
  }
  return false;
}

// Whether a member holds nothing worth writing: false, none, or an empty container or text.
template <class T>
bool is_empty_value(const T& value) {
  if constexpr (std::same_as<T, bool>) {
    return !value;
  } else if constexpr (requires { value.has_value(); }) {
    return !value.has_value();
  } else if constexpr (requires { value.empty(); }) {
    return value.empty();
  } else {
    return false;
  }
}

MapError repeated_key(std::string_view key);
MapError missing_key(std::string_view key);
// The error for a value of another kind than a record whose form is `form`.
MapError record_mismatch(const RecordForm& form, const Json& found);
// An array of `found` values for a record of `members` (`needed` of them required at least);
// `expected` and `named` are the record's words and name as its form gives them.
MapError positional_length(std::string_view expected, std::string_view named, std::size_t needed, std::size_t members,
                           std::size_t found);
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

namespace detail {
// The names of a described enumeration, in declared order.
template <DescribedEnum E>
std::span<const std::string_view> enum_names() {
  static const auto names = [] {
    std::vector<std::string_view> out;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto e) { out.emplace_back(e.name); });
    return out;
  }();
  return names;
}
}  // namespace detail

template <detail::DescribedEnum E>
[[nodiscard]] Status from_json_value(MapTag, const Json& json, E& out) {
  const auto* text = json.if_string();
  if (!text) return std::unexpected(kind_mismatch("un texte", json));
  // A name with a NUL inside would otherwise match its first part.
  if (std::char_traits<char>::length(text->c_str()) != text->size() ||
      !boost::describe::enum_from_string(text->c_str(), out)) {
    return std::unexpected(unknown_value(std::string_view(text->data(), text->size()), detail::enum_names<E>()));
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

// The same at the place `tag` holds (for hooks that read a part of their value).
template <class T>
[[nodiscard]] Status read_value(MapTag tag, const Json& json, T& out) {
  return from_json_value(tag, json, out);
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

// Reads `key` of `object`, the object being read at the place `tag` holds: a key the object gives
// twice in a document is an error ("clé en double"), so is a missing required key ("clé
// manquante"); a missing optional key keeps `out`. Errors name the key.
template <class T>
[[nodiscard]] Status read_member(MapTag tag, const boost::json::object& object, std::string_view key, T& out,
                                 Presence presence = Presence::optional) {
  if (tag.repeats(key)) return std::unexpected(detail::repeated_key(key));
  const Json* value = object.if_contains(key);
  if (!value) {
    if (presence == Presence::required) return std::unexpected(detail::missing_key(key));
    return {};
  }
  const detail::ReadStep step = tag.member_step(key);
  auto status = from_json_value(tag.at(step), *value, out);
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

// A new T read from `json`, the error as the mapping gives it: what was wrong, and its path apart
// (a command tells the streamer the one and logs the other).
template <class T>
[[nodiscard]] std::expected<T, MapError> read_json(const Json& json) {
  T out{};
  if (auto status = read_value(json, out); !status) return std::unexpected(std::move(status.error()));
  return out;
}

// Strict parse, then mapping; a parse error reads "{} at line {} column {}".
template <class T>
[[nodiscard]] std::expected<T, std::string> from_json_text(std::string_view text, ParseOptions options = {}) {
  auto parsed = parse_strict(text, options);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  return from_json<T>(*parsed);
}

// The store form of a record (see to_pretty): to_pretty(to_json(value)) byte for byte, written
// straight into the text (defined below).
template <class T>
std::string to_pretty_json(const T& value);

// to_compact(to_json(value)) byte for byte, written straight into the text (defined below).
template <class T>
std::string to_compact_json(const T& value);

// ---- Tagged variants -------------------------------------------------------------------------

// `record` written as an object that starts with {tag_key: tag}.
template <class T>
Json to_tagged_json(std::string_view tag_key, std::string_view tag, const T& record) {
  return detail::with_tag(tag_key, tag, to_json(record));
}

// The text under `tag_key` of an object (an error when the value is no object or lacks the tag).
[[nodiscard]] std::expected<std::string_view, MapError> read_tag(const Json& json, std::string_view tag_key);

// The same at the place `tag` holds: a tag key given twice in a document is an error.
[[nodiscard]] std::expected<std::string_view, MapError> read_tag(MapTag tag, const Json& json,
                                                                 std::string_view tag_key);

// The error for a tag that names no known case.
MapError unknown_tag(std::string_view tag_key, std::string_view tag);

// ---- Containers ------------------------------------------------------------------------------

template <class T>
Json to_json_value(MapTag, const std::optional<T>& value) {
  if (!value) return Json(nullptr);
  return to_json_value(MapTag{}, *value);
}

template <class T>
[[nodiscard]] Status from_json_value(MapTag tag, const Json& json, std::optional<T>& out) {
  if (json.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  auto status = from_json_value(tag, json, value);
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
[[nodiscard]] Status from_json_value(MapTag tag, const Json& json, std::vector<T, A>& out) {
  const auto* array = json.if_array();
  if (!array) return std::unexpected(kind_mismatch("une liste", json));
  std::vector<T, A> values;
  values.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    T value{};
    const detail::ReadStep step = tag.element_step(i);
    if (auto status = from_json_value(tag.at(step), (*array)[i], value); !status) {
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
[[nodiscard]] Status from_json_value(MapTag tag, const Json& json, std::map<std::string, T, C, A>& out) {
  const auto* object = json.if_object();
  if (!object) return std::unexpected(kind_mismatch("un objet", json));
  std::map<std::string, T, C, A> values;
  for (const auto& member : *object) {
    T value{};
    const detail::ReadStep step = tag.member_step(member.key());
    if (auto status = from_json_value(tag.at(step), member.value(), value); !status) {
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
[[nodiscard]] Status from_json_value(MapTag tag, const Json& json, OrderedMap<T>& out) {
  const auto* object = json.if_object();
  if (!object) return std::unexpected(kind_mismatch("un objet", json));
  OrderedMap<T> values;
  values.reserve(object->size());
  for (const auto& member : *object) {
    T value{};
    const detail::ReadStep step = tag.member_step(member.key());
    if (auto status = from_json_value(tag.at(step), member.value(), value); !status) {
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
  const RecordForm form = detail::record_form<T>();
  boost::json::object object;
  object.reserve(boost::mp11::mp_size<detail::RecordMembers<T>>::value);
  boost::mp11::mp_for_each<detail::RecordMembers<T>>([&](auto member) {
    const auto& value = record.*member.pointer;
    if (!form.omitted_when_empty.empty() && detail::listed(form.omitted_when_empty, member.name) &&
        detail::is_empty_value(value)) {
      return;
    }
    // Members left out when at their default are records themselves (a crop, a look).
    using Member = std::remove_cvref_t<decltype(value)>;
    if constexpr (detail::DescribedRecord<Member> && std::equality_comparable<Member> &&
                  std::is_default_constructible_v<T>) {
      if (!form.omitted_when_default.empty() && detail::listed(form.omitted_when_default, member.name)) {
        static const T defaults{};
        if (value == defaults.*member.pointer) return;
      }
    }
    object.emplace(member.name, to_json_value(MapTag{}, value));
  });
  return object;
}

// Reads `items`, the member values of a positional record in declared order (at index
// `first_index` of the array that holds them, for the path of an error), into `out`.
template <detail::DescribedRecord T>
[[nodiscard]] Status read_record_items(MapTag tag, std::span<const Json> items, T& out, std::size_t first_index = 0) {
  const RecordForm form = detail::record_form<T>();
  constexpr std::size_t kMembers = boost::mp11::mp_size<detail::RecordMembers<T>>::value;
  std::size_t needed = 0;
  std::size_t index = 0;
  boost::mp11::mp_for_each<detail::RecordMembers<T>>([&](auto member) {
    ++index;
    if (detail::listed(form.required, member.name)) needed = index;
  });
  if (items.size() > kMembers || items.size() < needed) {
    return std::unexpected(detail::positional_length(form.expected, form.named, needed, kMembers, items.size()));
  }
  Status status;
  index = 0;
  boost::mp11::mp_for_each<detail::RecordMembers<T>>([&](auto member) {
    const std::size_t at = index++;
    if (!status || at >= items.size()) return;
    const detail::ReadStep step = tag.element_step(first_index + at);
    status = from_json_value(tag.at(step), items[at], out.*member.pointer);
    if (!status) status.error().in_index(first_index + at);
  });
  return status;
}

namespace detail {
// The member `key` of a record whose form is `form`, read as read_member does, its error worded as
// the form's texts say.
template <class T>
[[nodiscard]] Status read_record_member(MapTag tag, const boost::json::object& object, std::string_view key, T& out,
                                        const RecordForm& form) {
  const Presence presence = listed(form.required, key) ? Presence::required : Presence::optional;
  const MemberText* text = nullptr;
  for (const MemberText& candidate : form.texts) {
    if (candidate.member == key) text = &candidate;
  }
  if (text == nullptr) return read_member(tag, object, key, out, presence);
  if (tag.repeats(key)) return std::unexpected(repeated_key(key));
  const Json* value = object.if_contains(key);
  if (!value) {
    if (presence == Presence::required) return std::unexpected(missing_key(key));
    return {};
  }
  const ReadStep step = tag.member_step(key);
  auto status = from_json_value(tag.at(step), *value, out);
  if (!status) {
    MapError& error = status.error();
    if (error.path.empty()) {
      if (!text->wrong.empty()) error.message = std::string(text->wrong);
    } else if (!text->inner.empty()) {
      error = MapError{std::string(text->inner), {}};
    }
    error.in_key(key);
  }
  return status;
}
}  // namespace detail

// Members are read in the form's order (declared by default); the first error ends the reading.
template <detail::DescribedRecord T>
[[nodiscard]] Status from_json_value(MapTag tag, const Json& json, T& out) {
  const RecordForm form = detail::record_form<T>();
  if (const auto* array = json.if_array(); array && form.positional) {
    return read_record_items(tag, std::span<const Json>(array->data(), array->size()), out);
  }
  const auto* object = json.if_object();
  if (!object) return std::unexpected(detail::record_mismatch(form, json));
  Status status;
  auto read_named = [&](std::string_view key) {
    boost::mp11::mp_for_each<detail::RecordMembers<T>>([&](auto member) {
      if (status && key == member.name)
        status = detail::read_record_member(tag, *object, key, out.*member.pointer, form);
    });
  };
  for (std::string_view key : form.read_first) {
    if (!status) return status;
    read_named(key);
  }
  if (form.order == ReadOrder::text) {
    for (const auto& given : *object) {
      if (!status) return status;
      if (!detail::listed(form.read_first, given.key())) read_named(given.key());
    }
    // The missing required members, in declared order.
    boost::mp11::mp_for_each<detail::RecordMembers<T>>([&](auto member) {
      if (status && detail::listed(form.required, member.name) && !object->contains(member.name)) {
        status = std::unexpected(detail::missing_key(member.name));
      }
    });
    return status;
  }
  boost::mp11::mp_for_each<detail::RecordMembers<T>>([&](auto member) {
    if (!status || detail::listed(form.read_first, member.name)) return;
    status = detail::read_record_member(tag, *object, member.name, out.*member.pointer, form);
  });
  return status;
}

// ---- Documents -------------------------------------------------------------------------------

// A parsed document and the keys its objects give twice (the value holds the last of each).
struct Document {
  Json value;
  RepeatedKeys repeated;
};

// parse_strict, noting the keys repeated in each object instead of refusing them (unless the
// options refuse them).
[[nodiscard]] std::expected<Document, ParseError> parse_document(std::string_view text, ParseOptions options = {});

// A place in a text: 1-based line and column (the column counts characters).
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The place of the byte at `offset` in `text`.
[[nodiscard]] TextPosition text_position(std::string_view text, std::size_t offset);

// Where, in a JSON text, the reading reaches the value at a member path ("actions[2].kind", as
// MapError writes it; empty for the document itself): the first character of an object, an array
// or a literal, the closing quote of a text, the character after a number. Nothing when the text
// holds no value there.
[[nodiscard]] std::optional<TextPosition> value_position(std::string_view text, std::string_view path);

// Why a text could not be read into a record, and where.
struct ReadError {
  bool syntax = false;  // the text is no JSON document (otherwise a value did not map)
  std::string message;  // "incomplete JSON", "clé en double", "texte attendu, entier trouvé"
  std::string path;     // the member path of a mapping error ("presets[0].id")
  // The syntax error's place, or the value_position of `path` (or of the nearest value around
  // it that the text holds, for a missing key).
  TextPosition position;

  // A syntax error as ParseError writes it ("{message} at line {line} column {column}"), a
  // mapping error as MapError does ("{path} : {message}").
  [[nodiscard]] std::string to_string() const;

  [[nodiscard]] static ReadError of_syntax(const ParseError& error);
  [[nodiscard]] static ReadError of_mapping(std::string_view text, MapError error);
};

// Reads a whole text into a new T: parse_document, then the mapping with the document's place
// (so that a record key given twice fails where it is).
template <class T>
[[nodiscard]] std::expected<T, ReadError> read_document(std::string_view text, ParseOptions options = {}) {
  auto document = parse_document(text, options);
  if (!document) return std::unexpected(ReadError::of_syntax(document.error()));
  const detail::ReadStep root{.repeated = &document->repeated};
  const MapTag tag{document->repeated.empty() ? nullptr : &root, true};
  T out{};
  if (auto status = from_json_value(tag, document->value, out); !status) {
    return std::unexpected(ReadError::of_mapping(text, std::move(status.error())));
  }
  return out;
}

// ---- Writing without the document -----------------------------------------------------------

// to_pretty_json and to_compact_json lay a value out as they go, without building its document
// first: a large store spent most of its save building the document's objects and freeing them.
// A type that maps itself is written by its own
//   void write_json_value(trovalen::json::MapTag, trovalen::json::Writer&, const MyType&);
// when it declares one, which must write what its to_json_value builds (write_value and
// write_tagged help); otherwise, like a record or enum that has its own to_json_value, it goes
// through its document.
namespace detail {

namespace probe {
// Picked by a call from this namespace when a described record or enum has no to_json_value of
// its own: more constrained than the generic overloads, less specialised than a type's own.
struct Generic {};
template <class T>
concept Probing = true;
template <DescribedRecord T>
requires Probing<T> Generic to_json_value(MapTag, const T&);
template <DescribedEnum E>
requires Probing<E> Generic to_json_value(MapTag, E);

template <class T>
constexpr bool generic_form() {
  return std::is_same_v<decltype(to_json_value(MapTag{}, std::declval<const T&>())), Generic>;
}
}  // namespace probe

template <class T>
concept WritesItself = requires(Writer& out, const T& value) {
  write_json_value(MapTag{}, out, value);
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T, class C, class A>
struct IsTextMap<std::map<std::string, T, C, A>> : std::true_type {};
template <class T>
struct IsTextMap<OrderedMap<T>> : std::true_type {};

template <class T>
void write_json(Writer& out, const T& value);

// The members of a record as its to_json_value writes them, inside an object the caller opened;
// a member named `skipped` is left out (the tag of a tagged record wins over it).
template <DescribedRecord T>
void write_members(Writer& out, const T& value, std::string_view skipped = {}) {
  const RecordForm form = record_form<T>();
  boost::mp11::mp_for_each<RecordMembers<T>>([&](auto member) {
    const auto& member_value = value.*member.pointer;
    if (!skipped.empty() && skipped == member.name) return;
    if (!form.omitted_when_empty.empty() && listed(form.omitted_when_empty, member.name) &&
        is_empty_value(member_value)) {
      return;
    }
    using Member = std::remove_cvref_t<decltype(member_value)>;
    if constexpr (DescribedRecord<Member> && std::equality_comparable<Member> && std::is_default_constructible_v<T>) {
      if (!form.omitted_when_default.empty() && listed(form.omitted_when_default, member.name)) {
        static const T defaults{};
        if (member_value == defaults.*member.pointer) return;
      }
    }
    out.key(member.name);
    write_json(out, member_value);
  });
}

template <class T>
void write_json(Writer& out, const T& value) {
  if constexpr (WritesItself<T>) {
    write_json_value(MapTag{}, out, value);
  } else if constexpr (std::same_as<T, bool>) {
    out.boolean(value);
  } else if constexpr (Integer<T>) {
    if constexpr (std::is_signed_v<T>) {
      out.i64(static_cast<std::int64_t>(value));
    } else {
      out.u64(static_cast<std::uint64_t>(value));
    }
  } else if constexpr (std::floating_point<T>) {
    out.f64(static_cast<double>(value));
  } else if constexpr (std::same_as<T, std::string>) {
    out.string(value);
  } else if constexpr (std::same_as<T, Json>) {
    out.json(value);
  } else if constexpr (IsOptional<T>::value) {
    if (value) {
      write_json(out, *value);
    } else {
      out.null();
    }
  } else if constexpr (IsVector<T>::value) {
    out.begin_array();
    for (const auto& element : value) write_json(out, element);
    out.end_array();
  } else if constexpr (IsTextMap<T>::value) {
    out.begin_object();
    for (const auto& [key, element] : value) {
      out.key(key);
      write_json(out, element);
    }
    out.end_object();
  } else if constexpr (DescribedEnum<T> && probe::generic_form<T>()) {
    if (const char* name = boost::describe::enum_to_string(value, nullptr)) {
      out.string(name);
    } else {
      out.i64(static_cast<std::int64_t>(value));
    }
  } else if constexpr (DescribedRecord<T> && probe::generic_form<T>()) {
    out.begin_object();
    write_members(out, value);
    out.end_object();
  } else {
    out.json(to_json_value(MapTag{}, value));
  }
}

}  // namespace detail

// Writes `value` at the writer's place as its document would be written (for write_json_value
// hooks).
template <class T>
void write_value(Writer& out, const T& value) {
  detail::write_json(out, value);
}

// Writes what to_tagged_json(tag_key, tag, record) builds, for a record with the default mapping.
template <detail::DescribedRecord T>
void write_tagged(Writer& out, std::string_view tag_key, std::string_view tag, const T& record) {
  static_assert(detail::probe::generic_form<T>(), "a record that maps itself is tagged through its document");
  out.begin_object();
  out.key(tag_key).string(tag);
  detail::write_members(out, record, tag_key);
  out.end_object();
}

template <class T>
std::string to_pretty_json(const T& value) {
  std::string text;
  Writer out(text, Writer::Form::pretty);
  detail::write_json(out, value);
  return text;
}

template <class T>
std::string to_compact_json(const T& value) {
  std::string text;
  Writer out(text, Writer::Form::compact);
  detail::write_json(out, value);
  return text;
}

}  // namespace trovalen::json
