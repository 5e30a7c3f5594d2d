// Decoding and encoding of webcast records by their schema tables, following the wire rules:
// a field is recognised by number and wire type together; int32 and uint32 values out of range,
// invalid UTF-8 in strings, lengths past the end, over-long varints, bad tags and nesting deeper
// than 100 levels fail the whole record; a singular record that arrives again replaces the
// earlier one; unrecognised fields are kept and written back; groups are skipped.
#pragma once

#include "core/schema.h"

#include <optional>
#include <string>
#include <string_view>

namespace castwell::wire {

// Decodes `bytes` (exactly one record) into `record`, which must be freshly default-constructed.
// `depth` is the nesting level of the record itself.
bool decode_into(const RecordInfo& info, void* record, std::string_view bytes, int depth = 0);

// Decodes `bytes` into a record of the same type that holds an earlier decode (complete or failed
// part way), or is fresh. The outcome is that of decode_into on a fresh record; the record's
// strings, lists and nested records are filled again in place instead of being allocated anew.
// After a failure the record holds a mix of values, fit only for another decode_again.
bool decode_again(const RecordInfo& info, void* record, std::string_view bytes);

// Encodes a record: known fields in ascending number, then its unrecognised fields.
std::string encode_record(const RecordInfo& info, const void* record);

// The record, or nothing when the bytes do not decode (no partial record).
template <class T>
std::optional<T> decode(std::string_view bytes) {
  std::optional<T> out(std::in_place);
  if (!decode_into(T::schema(), &*out, bytes)) out.reset();
  return out;
}

template <class T>
std::string encode(const T& record) {
  return encode_record(T::schema(), &record);
}

}  // namespace castwell::wire
