// Describing a webcast record to the generic codec: one table per record lists its known fields
// (number, value type, member), from which decoding and encoding follow the wire rules. The value
// type is deduced from the member's C++ type; only raw bytes and one-of members are marked.
//
//   struct WebcastImage {
//     std::vector<std::string> url_list;
//     bool flag_9 = false;
//     wire::UnknownFields unknown;
//     static const wire::RecordInfo& schema();
//     friend bool operator==(const WebcastImage&, const WebcastImage&) = default;
//   };
//   CASTWELL_SCHEMA(WebcastImage, CW_FIELD(1, url_list), CW_FIELD(9, flag_9))   // in a .cpp
#pragma once

#include "core/wire.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace castwell::wire {

enum class Kind : std::uint8_t {
  Int64,
  Int32,
  Uint32,
  Bool,
  String,
  Bytes,
  Record,
  RepeatedRecord,
  RepeatedString,
  RepeatedInt64,
  MapStringString,
  MapInt32String,
};

struct RecordInfo;

inline constexpr std::uint8_t kNotRepeated = 0xFF;

struct FieldInfo {
  std::uint32_t number = 0;
  Kind kind = Kind::Int64;
  std::uint8_t oneof = 0;  // members of one one-of group share a non-zero id
  // Position among the record's list fields (records, strings, map entries), else kNotRepeated.
  std::uint8_t list_slot = kNotRepeated;
  std::uint8_t wire_types = 0;   // bit t set: recognised under wire type t
  std::size_t offset = 0;        // of the member in its record
  std::size_t size = 0;          // of the member
  std::size_t box_presence = 0;  // (Record) of the box's presence flag in the box
  void* (*member)(void* record) = nullptr;
  // Nested records (Record, RepeatedRecord):
  const RecordInfo& (*nested)() = nullptr;
  void* (*emplace)(void* member) = nullptr;  // a fresh record in the slot (replacing) or at the end of the list
  void (*clear)(void* member) = nullptr;     // empties the slot or the list
  std::size_t (*count)(const void* member) = nullptr;
  const void* (*element)(const void* member, std::size_t index) = nullptr;
  // For decoding into a record that held an earlier decode (Record): the slot holds a record again,
  // `reused` telling whether it is the storage kept (still holding earlier values) or a fresh one.
  // (The decoder sets a slot aside through its presence flag, at box_presence.)
  void* (*emplace_reusing)(void* member, bool& reused) = nullptr;
  // (RepeatedRecord) the room the list has; reserves room for `count` elements; drops the elements
  // from `count` on.
  std::size_t (*capacity)(const void* member) = nullptr;
  void (*reserve)(void* member, std::size_t count) = nullptr;
  void (*truncate)(void* member, std::size_t count) = nullptr;
};

// A run of bytes of scalar members (and the padding between them) in a record.
struct ByteRun {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

struct RecordInfo {
  const char* name = "";
  std::vector<FieldInfo> fields;    // ascending field numbers
  std::vector<std::uint8_t> index;  // field number -> position + 1, up to the highest number (at most kMaxIndexed)
  UnknownFields* (*unknown)(void* record) = nullptr;
  std::size_t unknown_offset = 0;
  // A record whose fields all hold their defaults.
  const void* defaults = nullptr;
  // Positions in `fields` of the list fields, in list_slot order.
  std::vector<std::uint8_t> lists;
  // How a record that holds an earlier decode is brought back to its defaults: its scalar members
  // copied from `defaults` run by run, its strings and number lists emptied, its nested records
  // set aside.
  std::vector<ByteRun> scalar_runs;
  std::vector<std::uint32_t> string_offsets;
  std::vector<std::uint32_t> number_list_offsets;
  std::vector<std::uint32_t> box_presence_offsets;

  static constexpr std::uint32_t kMaxIndexed = 4096;

  const FieldInfo* find(std::uint32_t number) const {
    if (number < index.size()) {
      std::uint8_t at = index[number];
      return at ? &fields[at - 1] : nullptr;
    }
    return find_beyond_index(number);
  }
  const FieldInfo* find_beyond_index(std::uint32_t number) const;
};

// `defaults` is a default-constructed record of the type the fields describe.
RecordInfo make_record_info(const char* name, std::vector<FieldInfo> fields, UnknownFields* (*unknown)(void*),
                            const void* defaults);

namespace detail {

template <class T>
struct IsBox : std::false_type {};
template <class T>
struct IsBox<Box<T>> : std::true_type {
  using Element = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Element = T;
};

// Something every member type can be made from, for counting an aggregate's members.
struct AnyMember {
  template <class U>
  operator U() const noexcept;  // NOLINT: only ever named in unevaluated operands
};

// The number of members of an aggregate: the most initialisers it takes.
template <class T, class... A>
consteval std::size_t member_count() {
  if constexpr (requires { T{std::declval<A>()..., AnyMember{}}; }) {
    return member_count<T, A..., AnyMember>();
  } else {
    return sizeof...(A);
  }
}

template <auto M>
struct Member;
template <class C, class T, T C::*M>
struct Member<M> {
  using Class = C;
  using Type = T;
};

template <class T>
constexpr Kind kind_of() {
  if constexpr (std::is_same_v<T, std::int64_t>)
    return Kind::Int64;
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return Kind::Int32;
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return Kind::Uint32;
  else if constexpr (std::is_same_v<T, bool>)
    return Kind::Bool;
  else if constexpr (std::is_same_v<T, std::string>)
    return Kind::String;
  else if constexpr (std::is_same_v<T, StringMap>)
    return Kind::MapStringString;
  else if constexpr (std::is_same_v<T, Int32StringMap>)
    return Kind::MapInt32String;
  else if constexpr (std::is_same_v<T, std::vector<std::string>>)
    return Kind::RepeatedString;
  else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>)
    return Kind::RepeatedInt64;
  else if constexpr (IsBox<T>::value)
    return Kind::Record;
  else if constexpr (IsVector<T>::value)
    return Kind::RepeatedRecord;
  else
    static_assert(sizeof(T) == 0, "no wire kind for this member type");
}

}  // namespace detail

template <auto M>
FieldInfo make_field(std::uint32_t number, std::uint8_t oneof = 0, bool bytes = false) {
  using C = typename detail::Member<M>::Class;
  using T = typename detail::Member<M>::Type;
  FieldInfo f;
  f.number = number;
  f.kind = bytes ? Kind::Bytes : detail::kind_of<T>();
  f.oneof = oneof;
  f.member = [](void* r) -> void* { return &(static_cast<C*>(r)->*M); };
  f.size = sizeof(T);
  if constexpr (detail::IsBox<T>::value) {
    using E = typename detail::IsBox<T>::Element;
    f.nested = []() -> const RecordInfo& { return E::schema(); };
    f.emplace = [](void* m) -> void* { return &static_cast<T*>(m)->emplace(); };
    f.clear = [](void* m) { static_cast<T*>(m)->reset(); };
    f.count = [](const void* m) -> std::size_t { return static_cast<const T*>(m)->has_value() ? 1 : 0; };
    f.element = [](const void* m, std::size_t) -> const void* { return static_cast<const T*>(m)->get(); };
    f.box_presence = T::presence_offset();
    f.emplace_reusing = [](void* m, bool& reused) -> void* { return &static_cast<T*>(m)->emplace_reusing(reused); };
  } else if constexpr (detail::kind_of<T>() == Kind::RepeatedRecord) {
    using E = typename detail::IsVector<T>::Element;
    f.nested = []() -> const RecordInfo& { return E::schema(); };
    f.emplace = [](void* m) -> void* { return &static_cast<T*>(m)->emplace_back(); };
    f.clear = [](void* m) { static_cast<T*>(m)->clear(); };
    f.count = [](const void* m) -> std::size_t { return static_cast<const T*>(m)->size(); };
    f.element = [](const void* m, std::size_t i) -> const void* { return &(*static_cast<const T*>(m))[i]; };
    f.capacity = [](const void* m) -> std::size_t { return static_cast<const T*>(m)->capacity(); };
    f.reserve = [](void* m, std::size_t n) { static_cast<T*>(m)->reserve(n); };
    f.truncate = [](void* m, std::size_t n) {
      auto& list = *static_cast<T*>(m);
      if (list.size() > n) list.erase(list.begin() + static_cast<std::ptrdiff_t>(n), list.end());
    };
  }
  return f;
}

template <class T>
UnknownFields* unknown_of(void* record) {
  return &static_cast<T*>(record)->unknown;
}

// The default-constructed record of a type, made once.
template <class T>
const void* defaults_of() {
  static const T record{};
  return &record;
}

}  // namespace castwell::wire

// Defines T::schema() from a list of CW_FIELD / CW_BYTES / CW_ONEOF entries, one for every member
// of the record but `unknown` (a member left out of the table would never be read or written).
#define CASTWELL_SCHEMA(Type, ...)                                                                         \
  const ::castwell::wire::RecordInfo& Type::schema() {                                                     \
    using Self = Type;                                                                                     \
    static_assert(std::tuple_size_v<decltype(std::make_tuple(__VA_ARGS__))> + 1 ==                         \
                      ::castwell::wire::detail::member_count<Self>(),                                      \
                  "the schema of " #Type " must list every member but `unknown`");                         \
    static const ::castwell::wire::RecordInfo info = ::castwell::wire::make_record_info(                   \
        #Type, {__VA_ARGS__}, &::castwell::wire::unknown_of<Self>, ::castwell::wire::defaults_of<Self>()); \
    return info;                                                                                           \
  }

#define CW_FIELD(number, member) ::castwell::wire::make_field<&Self::member>(number)
#define CW_BYTES(number, member) ::castwell::wire::make_field<&Self::member>(number, 0, true)
#define CW_ONEOF(number, member, group) ::castwell::wire::make_field<&Self::member>(number, group)
