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

#include <array>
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

struct FieldInfo {
  std::uint32_t number = 0;
  Kind kind = Kind::Int64;
  std::uint8_t oneof = 0;  // members of one one-of group share a non-zero id
  void* (*member)(void* record) = nullptr;
  // Nested records (Record, RepeatedRecord):
  const RecordInfo& (*nested)() = nullptr;
  void* (*emplace)(void* member) = nullptr;  // a fresh record in the slot (replacing) or at the end of the list
  void (*clear)(void* member) = nullptr;     // empties the slot or the list
  std::size_t (*count)(const void* member) = nullptr;
  const void* (*element)(const void* member, std::size_t index) = nullptr;
};

struct RecordInfo {
  const char* name = "";
  std::vector<FieldInfo> fields;          // ascending field numbers
  std::array<std::uint8_t, 128> index{};  // field number -> position + 1, for numbers below 128
  UnknownFields* (*unknown)(void* record) = nullptr;

  const FieldInfo* find(std::uint32_t number) const;
};

RecordInfo make_record_info(const char* name, std::vector<FieldInfo> fields, UnknownFields* (*unknown)(void*));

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
  if constexpr (detail::IsBox<T>::value) {
    using E = typename detail::IsBox<T>::Element;
    f.nested = []() -> const RecordInfo& { return E::schema(); };
    f.emplace = [](void* m) -> void* { return &static_cast<T*>(m)->emplace(); };
    f.clear = [](void* m) { static_cast<T*>(m)->reset(); };
    f.count = [](const void* m) -> std::size_t { return static_cast<const T*>(m)->has_value() ? 1 : 0; };
    f.element = [](const void* m, std::size_t) -> const void* { return static_cast<const T*>(m)->get(); };
  } else if constexpr (detail::kind_of<T>() == Kind::RepeatedRecord) {
    using E = typename detail::IsVector<T>::Element;
    f.nested = []() -> const RecordInfo& { return E::schema(); };
    f.emplace = [](void* m) -> void* { return &static_cast<T*>(m)->emplace_back(); };
    f.clear = [](void* m) { static_cast<T*>(m)->clear(); };
    f.count = [](const void* m) -> std::size_t { return static_cast<const T*>(m)->size(); };
    f.element = [](const void* m, std::size_t i) -> const void* { return &(*static_cast<const T*>(m))[i]; };
  }
  return f;
}

template <class T>
UnknownFields* unknown_of(void* record) {
  return &static_cast<T*>(record)->unknown;
}

}  // namespace castwell::wire

// Defines T::schema() from a list of CW_FIELD / CW_BYTES / CW_ONEOF entries, one for every member
// of the record but `unknown` (a member left out of the table would never be read or written).
#define CASTWELL_SCHEMA(Type, ...)                                                                     \
  const ::castwell::wire::RecordInfo& Type::schema() {                                                 \
    using Self = Type;                                                                                 \
    static_assert(std::tuple_size_v<decltype(std::make_tuple(__VA_ARGS__))> + 1 ==                     \
                      ::castwell::wire::detail::member_count<Self>(),                                  \
                  "the schema of " #Type " must list every member but `unknown`");                     \
    static const ::castwell::wire::RecordInfo info =                                                   \
        ::castwell::wire::make_record_info(#Type, {__VA_ARGS__}, &::castwell::wire::unknown_of<Self>); \
    return info;                                                                                       \
  }

#define CW_FIELD(number, member) ::castwell::wire::make_field<&Self::member>(number)
#define CW_BYTES(number, member) ::castwell::wire::make_field<&Self::member>(number, 0, true)
#define CW_ONEOF(number, member, group) ::castwell::wire::make_field<&Self::member>(number, group)
