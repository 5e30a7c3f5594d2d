#include "core/codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace castwell::wire {

const FieldInfo* RecordInfo::find(std::uint32_t number) const {
  if (number < index.size()) {
    std::uint8_t at = index[number];
    return at ? &fields[at - 1] : nullptr;
  }
  for (const FieldInfo& f : fields) {
    if (f.number == number) return &f;
  }
  return nullptr;
}

RecordInfo make_record_info(const char* name, std::vector<FieldInfo> fields, UnknownFields* (*unknown)(void*)) {
  RecordInfo info;
  info.name = name;
  std::stable_sort(fields.begin(), fields.end(),
                   [](const FieldInfo& a, const FieldInfo& b) { return a.number < b.number; });
  info.fields = std::move(fields);
  for (std::size_t i = 0; i < info.fields.size() && i < 255; ++i) {
    if (info.fields[i].number < info.index.size()) info.index[info.fields[i].number] = static_cast<std::uint8_t>(i + 1);
  }
  info.unknown = unknown;
  return info;
}

namespace {

// The wire type under which a field of this kind is recognised.
bool recognised(Kind kind, WireType type) {
  switch (kind) {
    case Kind::Int64:
    case Kind::Int32:
    case Kind::Uint32:
    case Kind::Bool: return type == kVarint;
    case Kind::RepeatedInt64: return type == kVarint || type == kLen;
    default: return type == kLen;
  }
}

bool read_string(Reader& r, std::string& out) {
  std::string_view bytes;
  if (!r.read_len(bytes) || !valid_utf8(bytes)) return false;
  out.assign(bytes.data(), bytes.size());
  return true;
}

// One map entry: key in field 1, value in field 2; other fields are skipped and not kept.
// Where each key of a map field sits, kept while one record decodes once the map has more than a
// few entries: the last value of a key replaces the earlier one in place, and finding that place
// must not scan the whole map for every entry (a frame of many distinct keys would take time
// growing with the square of its size).
template <class Key>
struct MapPositions {
  std::unordered_map<Key, std::size_t> positions;
};

struct MapIndexes {
  std::unordered_map<const void*, MapPositions<std::string>> text_keys;
  std::unordered_map<const void*, MapPositions<std::int32_t>> number_keys;

  template <class Key>
  std::unordered_map<const void*, MapPositions<Key>>& of() {
    if constexpr (std::is_same_v<Key, std::string>) {
      return text_keys;
    } else {
      return number_keys;
    }
  }
};

constexpr std::size_t kIndexMapsFrom = 8;

template <class Key>
bool read_map_entry(Reader& outer, std::vector<std::pair<Key, std::string>>& map, std::optional<MapIndexes>& indexes) {
  std::string_view entry;
  if (!outer.read_len(entry)) return false;
  Reader r(entry);
  Key key{};
  std::string value;
  while (!r.at_end()) {
    std::uint32_t number = 0;
    WireType type = kVarint;
    if (!r.read_tag(number, type)) return false;
    if constexpr (std::is_same_v<Key, std::string>) {
      if (number == 1 && type == kLen) {
        if (!read_string(r, key)) return false;
        continue;
      }
    } else {
      if (number == 1 && type == kVarint) {
        std::uint64_t v = 0;
        if (!r.read_varint(v)) return false;
        auto s = static_cast<std::int64_t>(v);
        if (s < std::numeric_limits<std::int32_t>::min() || s > std::numeric_limits<std::int32_t>::max()) return false;
        key = static_cast<std::int32_t>(s);
        continue;
      }
    }
    if (number == 2 && type == kLen) {
      if (!read_string(r, value)) return false;
      continue;
    }
    if (!r.skip(type, number)) return false;
  }
  if (map.size() < kIndexMapsFrom) {
    for (auto& [k, v] : map) {
      if (k == key) {
        v = std::move(value);
        return true;
      }
    }
    map.emplace_back(std::move(key), std::move(value));
    return true;
  }
  if (!indexes) indexes.emplace();
  auto& index = indexes->template of<Key>();
  auto [found, created] = index.try_emplace(&map);
  auto& positions = found->second.positions;
  if (created) {
    for (std::size_t i = 0; i < map.size(); ++i) positions[map[i].first] = i;
  }
  if (auto at = positions.find(key); at != positions.end()) {
    map[at->second].second = std::move(value);
    return true;
  }
  positions.emplace(key, map.size());
  map.emplace_back(std::move(key), std::move(value));
  return true;
}

// How many distinct unrecognised field numbers one decode keeps in all. Each kept number costs a
// few hundred bytes for two bytes on the wire: without a bound, a frame within the size cap made
// of distinct numbers took hundreds of megabytes and seconds to decode. Real records carry a few
// dozen such numbers each.
constexpr std::size_t kUnknownNumbersPerDecode = 65'536;

// The values of an unrecognised field, or none once the record or the decode holds as many
// numbers as it keeps (the value is then read past and counted as dropped).
UnknownValues* unknown_slot(UnknownFields& unknown, std::uint32_t number, std::size_t& budget) {
  if (UnknownValues* kept = unknown.find_mut(number)) return kept;
  if (budget == 0 || unknown.groups().size() >= UnknownFields::kMaxNumbers) {
    unknown.note_dropped();
    return nullptr;
  }
  --budget;
  return &unknown.at(number);
}

bool read_unknown(Reader& r, UnknownFields& unknown, std::uint32_t number, WireType type, std::size_t& budget) {
  switch (type) {
    case kVarint: {
      std::uint64_t v = 0;
      if (!r.read_varint(v)) return false;
      if (UnknownValues* slot = unknown_slot(unknown, number, budget)) slot->varints.push_back(v);
      return true;
    }
    case kFixed64: {
      std::uint64_t v = 0;
      if (!r.read_fixed64(v)) return false;
      if (UnknownValues* slot = unknown_slot(unknown, number, budget)) slot->fixed64.push_back(v);
      return true;
    }
    case kFixed32: {
      std::uint32_t v = 0;
      if (!r.read_fixed32(v)) return false;
      if (UnknownValues* slot = unknown_slot(unknown, number, budget)) slot->fixed32.push_back(v);
      return true;
    }
    case kLen: {
      std::string_view bytes;
      if (!r.read_len(bytes)) return false;
      if (UnknownValues* slot = unknown_slot(unknown, number, budget)) slot->lens.emplace_back(bytes);
      return true;
    }
    case kGroupStart: return r.skip(type, number);  // skipped, not kept
    case kGroupEnd: return false;
  }
  return false;
}

bool decode_fields(const RecordInfo& info, void* record, Reader& r, int depth, std::size_t& budget);

bool read_known(const RecordInfo& info, const FieldInfo& f, void* record, Reader& r, WireType type, int depth,
                std::optional<MapIndexes>& indexes, std::size_t& budget) {
  void* m = f.member(record);
  std::uint64_t v = 0;
  switch (f.kind) {
    case Kind::Int64:
      if (!r.read_varint(v)) return false;
      *static_cast<std::int64_t*>(m) = static_cast<std::int64_t>(v);
      return true;
    case Kind::Int32: {
      if (!r.read_varint(v)) return false;
      auto s = static_cast<std::int64_t>(v);
      if (s < std::numeric_limits<std::int32_t>::min() || s > std::numeric_limits<std::int32_t>::max()) return false;
      *static_cast<std::int32_t*>(m) = static_cast<std::int32_t>(s);
      return true;
    }
    case Kind::Uint32:
      if (!r.read_varint(v) || v > 0xFFFFFFFFull) return false;
      *static_cast<std::uint32_t*>(m) = static_cast<std::uint32_t>(v);
      return true;
    case Kind::Bool:
      if (!r.read_varint(v)) return false;
      *static_cast<bool*>(m) = v != 0;
      return true;
    case Kind::String: return read_string(r, *static_cast<std::string*>(m));
    case Kind::Bytes: {
      std::string_view bytes;
      if (!r.read_len(bytes)) return false;
      static_cast<std::string*>(m)->assign(bytes.data(), bytes.size());
      return true;
    }
    case Kind::Record:
    case Kind::RepeatedRecord: {
      std::string_view bytes;
      if (!r.read_len(bytes, false)) return false;
      if (depth + 1 > kMaxDepth) return false;
      if (f.oneof) {
        // The member read last wins: the other members of its group are dropped.
        for (const FieldInfo& other : info.fields) {
          if (other.oneof == f.oneof && &other != &f) other.clear(other.member(record));
        }
      }
      void* nested = f.emplace(m);  // a fresh record: a singular one replaces the earlier
      Reader inner(bytes);
      return decode_fields(f.nested(), nested, inner, depth + 1, budget);
    }
    case Kind::RepeatedString: {
      auto& list = *static_cast<std::vector<std::string>*>(m);
      return read_string(r, list.emplace_back());
    }
    case Kind::RepeatedInt64: {
      auto& list = *static_cast<std::vector<std::int64_t>*>(m);
      if (type == kVarint) {
        if (!r.read_varint(v)) return false;
        list.push_back(static_cast<std::int64_t>(v));
        return true;
      }
      std::string_view run;
      if (!r.read_len(run)) return false;
      list.reserve(list.size() + std::min<std::size_t>(run.size(), 10'000'000));
      Reader packed(run);
      while (!packed.at_end()) {
        if (!packed.read_varint(v)) return false;
        list.push_back(static_cast<std::int64_t>(v));
      }
      return true;
    }
    case Kind::MapStringString: return read_map_entry(r, *static_cast<StringMap*>(m), indexes);
    case Kind::MapInt32String: return read_map_entry(r, *static_cast<Int32StringMap*>(m), indexes);
  }
  return false;
}

bool decode_fields(const RecordInfo& info, void* record, Reader& r, int depth, std::size_t& budget) {
  std::optional<MapIndexes> indexes;  // made by the first map that grows large
  while (!r.at_end()) {
    std::uint32_t number = 0;
    WireType type = kVarint;
    if (!r.read_tag(number, type)) return false;
    const FieldInfo* f = info.find(number);
    bool ok = f && recognised(f->kind, type) ? read_known(info, *f, record, r, type, depth, indexes, budget)
                                             : read_unknown(r, *info.unknown(record), number, type, budget);
    if (!ok) return false;
  }
  return true;
}

// ---- Encoding: sizes of the whole tree first (in visiting order), then one pass of writing.

std::size_t len_field_size(std::uint32_t number, std::size_t len) {
  return varint_size(static_cast<std::uint64_t>(number) << 3) + varint_size(len) + len;
}

std::size_t tag_size(std::uint32_t number) { return varint_size(static_cast<std::uint64_t>(number) << 3); }

std::size_t unknown_size(const UnknownFields& unknown) {
  std::size_t n = 0;
  for (const auto& [number, v] : unknown.groups()) {
    std::size_t t = tag_size(number);
    n += v.fixed32.size() * (t + 4) + v.fixed64.size() * (t + 8);
    for (auto x : v.varints) n += t + varint_size(x);
    for (const auto& s : v.lens) n += len_field_size(number, s.size());
  }
  return n;
}

template <class Key>
std::size_t map_entry_size(const Key& key, const std::string& value) {
  std::size_t n;
  if constexpr (std::is_same_v<Key, std::string>) {
    n = len_field_size(1, key.size());
  } else {
    n = 1 + varint_size(static_cast<std::uint64_t>(static_cast<std::int64_t>(key)));
  }
  return n + len_field_size(2, value.size());
}

std::size_t packed_size(const std::vector<std::int64_t>& list) {
  std::size_t n = 0;
  for (auto x : list) n += varint_size(static_cast<std::uint64_t>(x));
  return n;
}

// Returns the size of the record's content; records the sizes of nested records in `sizes`,
// in the order the writer visits them.
std::size_t measure(const RecordInfo& info, const void* record, std::vector<std::size_t>& sizes) {
  auto* rec = const_cast<void*>(record);
  std::size_t n = 0;
  for (const FieldInfo& f : info.fields) {
    const void* m = f.member(rec);
    std::size_t t = tag_size(f.number);
    switch (f.kind) {
      case Kind::Int64: {
        auto x = *static_cast<const std::int64_t*>(m);
        if (x) n += t + varint_size(static_cast<std::uint64_t>(x));
        break;
      }
      case Kind::Int32: {
        auto x = *static_cast<const std::int32_t*>(m);
        if (x) n += t + varint_size(static_cast<std::uint64_t>(static_cast<std::int64_t>(x)));
        break;
      }
      case Kind::Uint32: {
        auto x = *static_cast<const std::uint32_t*>(m);
        if (x) n += t + varint_size(x);
        break;
      }
      case Kind::Bool:
        if (*static_cast<const bool*>(m)) n += t + 1;
        break;
      case Kind::String:
      case Kind::Bytes: {
        const auto& s = *static_cast<const std::string*>(m);
        if (!s.empty()) n += len_field_size(f.number, s.size());
        break;
      }
      case Kind::Record:
      case Kind::RepeatedRecord: {
        std::size_t count = f.count(m);
        for (std::size_t i = 0; i < count; ++i) {
          std::size_t slot = sizes.size();
          sizes.push_back(0);
          std::size_t inner = measure(f.nested(), f.element(m, i), sizes);
          sizes[slot] = inner;
          n += len_field_size(f.number, inner);
        }
        break;
      }
      case Kind::RepeatedString:
        for (const auto& s : *static_cast<const std::vector<std::string>*>(m)) n += len_field_size(f.number, s.size());
        break;
      case Kind::RepeatedInt64: {
        const auto& list = *static_cast<const std::vector<std::int64_t>*>(m);
        if (!list.empty()) n += len_field_size(f.number, packed_size(list));
        break;
      }
      case Kind::MapStringString:
        for (const auto& [k, v] : *static_cast<const StringMap*>(m))
          n += len_field_size(f.number, map_entry_size(k, v));
        break;
      case Kind::MapInt32String:
        for (const auto& [k, v] : *static_cast<const Int32StringMap*>(m)) {
          n += len_field_size(f.number, map_entry_size(k, v));
        }
        break;
    }
  }
  return n + unknown_size(*info.unknown(rec));
}

void put_len_field(std::string& out, std::uint32_t number, std::string_view bytes) {
  put_tag(out, number, kLen);
  put_varint(out, bytes.size());
  out.append(bytes.data(), bytes.size());
}

template <class Key>
void put_map_entry(std::string& out, std::uint32_t number, const Key& key, const std::string& value) {
  put_tag(out, number, kLen);
  put_varint(out, map_entry_size(key, value));
  if constexpr (std::is_same_v<Key, std::string>) {
    put_len_field(out, 1, key);
  } else {
    put_tag(out, 1, kVarint);
    put_varint(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(key)));
  }
  put_len_field(out, 2, value);
}

void put_unknown(std::string& out, const UnknownFields& unknown) {
  for (const auto& [number, v] : unknown.groups()) {
    for (auto x : v.fixed32) {
      put_tag(out, number, kFixed32);
      char b[4];
      std::memcpy(b, &x, 4);
      out.append(b, 4);
    }
    for (auto x : v.fixed64) {
      put_tag(out, number, kFixed64);
      char b[8];
      std::memcpy(b, &x, 8);
      out.append(b, 8);
    }
    for (auto x : v.varints) {
      put_tag(out, number, kVarint);
      put_varint(out, x);
    }
    for (const auto& s : v.lens) put_len_field(out, number, s);
  }
}

void write(const RecordInfo& info, const void* record, const std::vector<std::size_t>& sizes, std::size_t& next,
           std::string& out) {
  auto* rec = const_cast<void*>(record);
  for (const FieldInfo& f : info.fields) {
    const void* m = f.member(rec);
    switch (f.kind) {
      case Kind::Int64: {
        auto x = *static_cast<const std::int64_t*>(m);
        if (x) {
          put_tag(out, f.number, kVarint);
          put_varint(out, static_cast<std::uint64_t>(x));
        }
        break;
      }
      case Kind::Int32: {
        auto x = *static_cast<const std::int32_t*>(m);
        if (x) {
          put_tag(out, f.number, kVarint);
          put_varint(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(x)));
        }
        break;
      }
      case Kind::Uint32: {
        auto x = *static_cast<const std::uint32_t*>(m);
        if (x) {
          put_tag(out, f.number, kVarint);
          put_varint(out, x);
        }
        break;
      }
      case Kind::Bool:
        if (*static_cast<const bool*>(m)) {
          put_tag(out, f.number, kVarint);
          put_varint(out, 1);
        }
        break;
      case Kind::String:
      case Kind::Bytes: {
        const auto& s = *static_cast<const std::string*>(m);
        if (!s.empty()) put_len_field(out, f.number, s);
        break;
      }
      case Kind::Record:
      case Kind::RepeatedRecord: {
        std::size_t count = f.count(m);
        for (std::size_t i = 0; i < count; ++i) {
          put_tag(out, f.number, kLen);
          put_varint(out, sizes[next++]);
          write(f.nested(), f.element(m, i), sizes, next, out);
        }
        break;
      }
      case Kind::RepeatedString:
        for (const auto& s : *static_cast<const std::vector<std::string>*>(m)) put_len_field(out, f.number, s);
        break;
      case Kind::RepeatedInt64: {
        const auto& list = *static_cast<const std::vector<std::int64_t>*>(m);
        if (!list.empty()) {
          put_tag(out, f.number, kLen);
          put_varint(out, packed_size(list));
          for (auto x : list) put_varint(out, static_cast<std::uint64_t>(x));
        }
        break;
      }
      case Kind::MapStringString:
        for (const auto& [k, v] : *static_cast<const StringMap*>(m)) put_map_entry(out, f.number, k, v);
        break;
      case Kind::MapInt32String:
        for (const auto& [k, v] : *static_cast<const Int32StringMap*>(m)) put_map_entry(out, f.number, k, v);
        break;
    }
  }
  put_unknown(out, *info.unknown(rec));
}

}  // namespace

bool decode_into(const RecordInfo& info, void* record, std::string_view bytes, int depth) {
  Reader r(bytes);
  std::size_t budget = kUnknownNumbersPerDecode;
  return decode_fields(info, record, r, depth, budget);
}

std::string encode_record(const RecordInfo& info, const void* record) {
  std::vector<std::size_t> sizes;
  std::size_t total = measure(info, record, sizes);
  std::string out;
  out.reserve(total);
  std::size_t next = 0;
  write(info, record, sizes, next, out);
  return out;
}

}  // namespace castwell::wire
