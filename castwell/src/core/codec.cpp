#include "core/codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>

namespace castwell::wire {

const FieldInfo* RecordInfo::find_beyond_index(std::uint32_t number) const {
  auto at = std::lower_bound(fields.begin(), fields.end(), number,
                             [](const FieldInfo& f, std::uint32_t n) { return f.number < n; });
  return at != fields.end() && at->number == number ? &*at : nullptr;
}

namespace {

bool is_list(Kind kind) {
  return kind == Kind::RepeatedRecord || kind == Kind::RepeatedString || kind == Kind::MapStringString ||
         kind == Kind::MapInt32String;
}

std::size_t count_of(Kind kind, const FieldInfo& f, const void* member) {
  switch (kind) {
    case Kind::Record:
    case Kind::RepeatedRecord: return f.count(member);
    case Kind::RepeatedString: return static_cast<const std::vector<std::string>*>(member)->size();
    case Kind::RepeatedInt64: return static_cast<const std::vector<std::int64_t>*>(member)->size();
    case Kind::MapStringString: return static_cast<const StringMap*>(member)->size();
    case Kind::MapInt32String: return static_cast<const Int32StringMap*>(member)->size();
    default: return 0;
  }
}

bool is_scalar(Kind kind) {
  return kind == Kind::Int64 || kind == Kind::Int32 || kind == Kind::Uint32 || kind == Kind::Bool;
}

// The wire types under which a field of this kind is recognised, one bit each.
std::uint8_t wire_types_of(Kind kind) {
  switch (kind) {
    case Kind::Int64:
    case Kind::Int32:
    case Kind::Uint32:
    case Kind::Bool: return 1u << kVarint;
    case Kind::RepeatedInt64: return (1u << kVarint) | (1u << kLen);
    default: return 1u << kLen;
  }
}

std::uint32_t narrow(std::size_t value) {
  if (value > 0xFFFFFFFFu) throw std::length_error("record too large");
  return static_cast<std::uint32_t>(value);
}

}  // namespace

RecordInfo make_record_info(const char* name, std::vector<FieldInfo> fields, UnknownFields* (*unknown)(void*),
                            const void* defaults) {
  RecordInfo info;
  info.name = name;
  std::stable_sort(fields.begin(), fields.end(),
                   [](const FieldInfo& a, const FieldInfo& b) { return a.number < b.number; });
  info.fields = std::move(fields);
  if (info.fields.size() > 255) throw std::length_error(std::string("too many fields in ") + name);
  const std::uint32_t highest = info.fields.empty() ? 0 : info.fields.back().number;
  info.index.assign(std::min(highest, RecordInfo::kMaxIndexed) + 1, 0);
  auto* base = static_cast<char*>(const_cast<void*>(defaults));
  for (std::size_t i = 0; i < info.fields.size(); ++i) {
    FieldInfo& f = info.fields[i];
    if (f.number < info.index.size()) info.index[f.number] = static_cast<std::uint8_t>(i + 1);
    f.offset = static_cast<std::size_t>(static_cast<char*>(f.member(base)) - base);
    f.wire_types = wire_types_of(f.kind);
    // Decoding into a record again resets it from its defaults field by field; its strings are
    // emptied, its nested records and lists made absent and empty: those must be their defaults.
    const bool empty_default = (f.kind == Kind::String || f.kind == Kind::Bytes)
                                   ? static_cast<const std::string*>(f.member(base))->empty()
                                   : count_of(f.kind, f, base + f.offset) == 0;
    if (!empty_default) {
      throw std::logic_error(std::string("a text, nested record or list of ") + name + " is not empty by default");
    }
    if (is_list(f.kind)) {
      f.list_slot = static_cast<std::uint8_t>(info.lists.size());
      info.lists.push_back(static_cast<std::uint8_t>(i));
    }
    switch (f.kind) {
      case Kind::String:
      case Kind::Bytes: info.string_offsets.push_back(narrow(f.offset)); break;
      case Kind::RepeatedInt64: info.number_list_offsets.push_back(narrow(f.offset)); break;
      case Kind::Record: info.box_presence_offsets.push_back(narrow(f.offset + f.box_presence)); break;
      default: break;
    }
  }
  info.unknown = unknown;
  info.unknown_offset = static_cast<std::size_t>(reinterpret_cast<char*>(unknown(base)) - base);
  info.defaults = defaults;

  // The members in layout order, the scalar ones merged into runs where no other member sits
  // between two of them (the bytes between are then padding).
  struct Member {
    std::size_t offset;
    std::size_t size;
    bool scalar;
  };
  std::vector<Member> members;
  for (const FieldInfo& f : info.fields) members.push_back({f.offset, f.size, is_scalar(f.kind)});
  members.push_back({info.unknown_offset, sizeof(UnknownFields), false});
  std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.offset < b.offset; });
  bool open = false;
  for (const Member& m : members) {
    if (!m.scalar) {
      open = false;
    } else if (open) {
      ByteRun& run = info.scalar_runs.back();
      run.size = narrow(m.offset + m.size - run.offset);
    } else {
      info.scalar_runs.push_back({narrow(m.offset), narrow(m.size)});
      open = true;
    }
  }
  return info;
}

namespace {

template <class T>
T& at_offset(void* record, std::size_t offset) {
  return *reinterpret_cast<T*>(static_cast<char*>(record) + offset);
}

template <class T>
const T& at_offset(const void* record, std::size_t offset) {
  return *reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
}

bool read_text(Reader& r, std::string_view& out) { return r.read_len(out) && valid_utf8(out); }

// How many more values of field `number` under wire type kLen the rest of a record holds, read
// from `rest` (a copy of the record's reader); the count found so far when the rest is malformed.
// A list reserves its room from it before its first element, instead of growing one by one.
std::size_t more_of(Reader rest, std::uint32_t number) {
  std::size_t n = 0;
  while (!rest.at_end()) {
    std::uint32_t other = 0;
    WireType type = kVarint;
    if (!rest.read_tag(other, type)) break;
    if (other == number && type == kLen) ++n;
    if (!rest.skip(type, other)) break;
  }
  return n;
}

template <class List>
void reserve_ahead(List& list, const Reader& rest, std::uint32_t number) {
  if (list.capacity() != 0) return;
  if (std::size_t more = more_of(rest, number); more != 0) list.reserve(list.size() + 1 + more);
}

// The elements decoded so far into each list field of a record that holds an earlier decode: the
// elements from that count on still hold earlier values; they are overwritten by the next ones or
// dropped once the record is complete. (A fresh record has no such counts: its lists only grow.)
constexpr std::size_t kInlineListCounts = 16;

// The place of the next element of a list: a stale element of a reused record when one is left,
// else a new one at the end.
template <class T>
T& next_element(std::vector<T>& list, std::uint32_t* count, bool& stale) {
  if (count && *count < list.size()) {
    stale = true;
    return list[(*count)++];
  }
  if (count) ++*count;
  stale = false;
  return list.emplace_back();
}

template <class T>
void truncate_list(std::vector<T>& list, std::size_t count) {
  if (list.size() > count) list.erase(list.begin() + static_cast<std::ptrdiff_t>(count), list.end());
}

// One map entry: key in field 1, value in field 2; other fields are skipped and not kept.
// Where each key of a map field sits, kept while one record decodes once the map has more than a
// few entries: the last value of a key replaces the earlier one in place, and finding that place
// must not scan the whole map for every entry (a frame of many distinct keys would take time
// growing with the square of its size).
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class Key>
struct MapPositions {
  using Index = std::conditional_t<std::is_same_v<Key, std::string>,
                                   std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>>,
                                   std::unordered_map<Key, std::size_t>>;
  Index positions;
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

// `count` is the list count of a reused record's map (entries from it on are stale), null for a
// fresh record's.
template <class Key>
bool read_map_entry(Reader& outer, std::uint32_t number, std::vector<std::pair<Key, std::string>>& map,
                    std::uint32_t* count, std::unique_ptr<MapIndexes>& indexes) {
  constexpr bool kTextKey = std::is_same_v<Key, std::string>;
  using KeyView = std::conditional_t<kTextKey, std::string_view, Key>;
  std::string_view entry;
  if (!outer.read_len(entry)) return false;
  Reader r(entry);
  KeyView key{};
  std::string_view value;
  while (!r.at_end()) {
    std::uint32_t field = 0;
    WireType type = kVarint;
    if (!r.read_tag(field, type)) return false;
    if constexpr (kTextKey) {
      if (field == 1 && type == kLen) {
        if (!read_text(r, key)) return false;
        continue;
      }
    } else {
      if (field == 1 && type == kVarint) {
        std::uint64_t v = 0;
        if (!r.read_varint(v)) return false;
        auto s = static_cast<std::int64_t>(v);
        if (s < std::numeric_limits<std::int32_t>::min() || s > std::numeric_limits<std::int32_t>::max()) return false;
        key = static_cast<std::int32_t>(s);
        continue;
      }
    }
    if (field == 2 && type == kLen) {
      if (!read_text(r, value)) return false;
      continue;
    }
    if (!r.skip(type, field)) return false;
  }
  const std::size_t live = count ? *count : map.size();
  auto add = [&] {
    if (live < map.size()) {
      auto& [k, v] = map[live];
      if constexpr (kTextKey) {
        k.assign(key.data(), key.size());
      } else {
        k = key;
      }
      v.assign(value.data(), value.size());
    } else {
      if (live == 0) reserve_ahead(map, outer, number);
      map.emplace_back(Key(key), std::string(value));
    }
    if (count) ++*count;
  };
  if (live < kIndexMapsFrom) {
    for (std::size_t i = 0; i < live; ++i) {
      if (map[i].first == key) {
        map[i].second.assign(value.data(), value.size());
        return true;
      }
    }
    add();
    return true;
  }
  if (!indexes) indexes = std::make_unique<MapIndexes>();
  auto& index = indexes->template of<Key>();
  auto [found, created] = index.try_emplace(&map);
  auto& positions = found->second.positions;
  if (created) {
    for (std::size_t i = 0; i < live; ++i) positions[map[i].first] = i;
  }
  if (auto at = positions.find(key); at != positions.end()) {
    map[at->second].second.assign(value.data(), value.size());
    return true;
  }
  positions.emplace(Key(key), live);
  add();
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

// Brings a record that holds an earlier decode back to its defaults, keeping the storage of its
// strings and nested records (absent again, their storage set aside). Lists are left to the
// counts of the decode (see ListCounts).
void reset_values(const RecordInfo& info, void* record) {
  auto* base = static_cast<char*>(record);
  const auto* defaults = static_cast<const char*>(info.defaults);
  for (const ByteRun& run : info.scalar_runs) {
    char* to = base + run.offset;
    const char* from = defaults + run.offset;
    switch (run.size) {  // the usual sizes copied inline
      case 1: *to = *from; break;
      case 4: std::memcpy(to, from, 4); break;
      case 8: std::memcpy(to, from, 8); break;
      case 16: std::memcpy(to, from, 16); break;
      default: std::memcpy(to, from, run.size); break;
    }
  }
  for (std::uint32_t offset : info.string_offsets) at_offset<std::string>(record, offset).clear();
  for (std::uint32_t offset : info.number_list_offsets) at_offset<std::vector<std::int64_t>>(record, offset).clear();
  for (std::uint32_t offset : info.box_presence_offsets) at_offset<bool>(record, offset) = false;
  at_offset<UnknownFields>(record, info.unknown_offset).clear_keeping_storage();
}

// Drops the elements of a reused record's lists that this decode did not overwrite.
void truncate_lists(const RecordInfo& info, void* record, const std::uint32_t* counts) {
  for (std::size_t slot = 0; slot < info.lists.size(); ++slot) {
    const FieldInfo& f = info.fields[info.lists[slot]];
    void* m = static_cast<char*>(record) + f.offset;
    switch (f.kind) {
      case Kind::RepeatedRecord: f.truncate(m, counts[slot]); break;
      case Kind::RepeatedString: truncate_list(*static_cast<std::vector<std::string>*>(m), counts[slot]); break;
      case Kind::MapStringString: truncate_list(*static_cast<StringMap*>(m), counts[slot]); break;
      case Kind::MapInt32String: truncate_list(*static_cast<Int32StringMap*>(m), counts[slot]); break;
      default: break;
    }
  }
}

// One record being decoded: where it is, and what its fields' reads share.
struct RecordDecode {
  const RecordInfo& info;
  char* record;
  int depth;            // the record's nesting level
  std::size_t& budget;  // unrecognised numbers the whole decode may still keep
  // The list counts when the record holds an earlier decode (see ListCounts), else null.
  std::uint32_t* counts = nullptr;
  std::unique_ptr<MapIndexes> indexes;  // made by the first map that grows large

  std::uint32_t* count_of(const FieldInfo& f) const {
    return counts && f.list_slot != kNotRepeated ? &counts[f.list_slot] : nullptr;
  }
};

bool decode_fields(const RecordInfo& info, void* record, Reader& r, int depth, std::size_t& budget, bool reused);

// The member read last wins: the other members of its one-of group are dropped.
void drop_other_members(const RecordDecode& d, const FieldInfo& f) {
  for (const FieldInfo& other : d.info.fields) {
    if (other.oneof != f.oneof || &other == &f) continue;
    void* m = d.record + other.offset;
    if (other.kind == Kind::Record) {
      at_offset<bool>(m, other.box_presence) = false;  // set aside, as Box::set_aside does
    } else if (d.counts && other.list_slot != kNotRepeated) {
      d.counts[other.list_slot] = 0;
    } else {
      other.clear(m);
    }
  }
}

// A nested record (Record, RepeatedRecord).
bool read_nested(const RecordDecode& d, const FieldInfo& f, Reader& r) {
  std::string_view bytes;
  if (!r.read_len(bytes, false)) return false;
  if (d.depth + 1 > kMaxDepth) return false;
  if (f.oneof) drop_other_members(d, f);
  void* m = d.record + f.offset;
  std::uint32_t* count = d.count_of(f);
  bool stale = false;
  void* nested = nullptr;
  if (f.kind == Kind::Record) {
    nested = f.emplace_reusing(m, stale);  // a singular record replaces the earlier one
  } else if (count && *count < f.count(m)) {
    nested = const_cast<void*>(f.element(m, (*count)++));
    stale = true;
  } else {
    if (count) ++*count;
    if (f.capacity(m) == 0) {
      if (std::size_t more = more_of(r, f.number); more != 0) f.reserve(m, 1 + more);
    }
    nested = f.emplace(m);
  }
  Reader inner(bytes);
  return decode_fields(f.nested(), nested, inner, d.depth + 1, d.budget, stale);
}

// A string list, a number list or a map.
bool read_list(RecordDecode& d, const FieldInfo& f, Reader& r, WireType type) {
  void* m = d.record + f.offset;
  switch (f.kind) {
    case Kind::RepeatedString: {
      std::string_view text;
      if (!read_text(r, text)) return false;
      auto& list = *static_cast<std::vector<std::string>*>(m);
      std::uint32_t* count = d.count_of(f);
      bool stale = false;
      if (!count || *count >= list.size()) reserve_ahead(list, r, f.number);
      next_element(list, count, stale).assign(text.data(), text.size());
      return true;
    }
    case Kind::RepeatedInt64: {
      auto& list = *static_cast<std::vector<std::int64_t>*>(m);
      std::uint64_t v = 0;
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
    case Kind::MapStringString:
      return read_map_entry(r, f.number, *static_cast<StringMap*>(m), d.count_of(f), d.indexes);
    case Kind::MapInt32String:
      return read_map_entry(r, f.number, *static_cast<Int32StringMap*>(m), d.count_of(f), d.indexes);
    default: return false;
  }
}

// `reused`: the record holds the values of an earlier decode, which are reset first.
bool decode_fields(const RecordInfo& info, void* record, Reader& r, int depth, std::size_t& budget, bool reused) {
  RecordDecode d{info, static_cast<char*>(record), depth, budget};
  std::uint32_t inline_counts[kInlineListCounts];
  std::unique_ptr<std::uint32_t[]> more_counts;
  if (reused) {
    reset_values(info, record);
    if (const std::size_t lists = info.lists.size(); lists > kInlineListCounts) {
      more_counts = std::make_unique<std::uint32_t[]>(lists);
      d.counts = more_counts.get();
    } else if (lists != 0) {
      std::fill_n(inline_counts, lists, 0u);
      d.counts = inline_counts;
    }
  }
  UnknownFields& unknown = at_offset<UnknownFields>(record, info.unknown_offset);
  while (!r.at_end()) {
    std::uint32_t number = 0;
    WireType type = kVarint;
    if (!r.read_tag(number, type)) return false;
    const FieldInfo* f = info.find(number);
    if (!f || !(f->wire_types >> type & 1u)) {
      if (!read_unknown(r, unknown, number, type, budget)) return false;
      continue;
    }
    // The scalar and text fields, the most frequent, are read here; the others in their own
    // functions.
    char* m = d.record + f->offset;
    std::uint64_t v = 0;
    std::string_view bytes;
    switch (f->kind) {
      case Kind::Int64:
        if (!r.read_varint(v)) return false;
        *reinterpret_cast<std::int64_t*>(m) = static_cast<std::int64_t>(v);
        break;
      case Kind::Int32: {
        if (!r.read_varint(v)) return false;
        auto s = static_cast<std::int64_t>(v);
        if (s < std::numeric_limits<std::int32_t>::min() || s > std::numeric_limits<std::int32_t>::max()) return false;
        *reinterpret_cast<std::int32_t*>(m) = static_cast<std::int32_t>(s);
        break;
      }
      case Kind::Uint32:
        if (!r.read_varint(v) || v > 0xFFFFFFFFull) return false;
        *reinterpret_cast<std::uint32_t*>(m) = static_cast<std::uint32_t>(v);
        break;
      case Kind::Bool:
        if (!r.read_varint(v)) return false;
        *reinterpret_cast<bool*>(m) = v != 0;
        break;
      case Kind::String:
        if (!read_text(r, bytes)) return false;
        reinterpret_cast<std::string*>(m)->assign(bytes.data(), bytes.size());
        break;
      case Kind::Bytes:
        if (!r.read_len(bytes)) return false;
        reinterpret_cast<std::string*>(m)->assign(bytes.data(), bytes.size());
        break;
      case Kind::Record:
      case Kind::RepeatedRecord:
        if (!read_nested(d, *f, r)) return false;
        break;
      default:
        if (!read_list(d, *f, r, type)) return false;
        break;
    }
  }
  if (d.counts) truncate_lists(info, record, d.counts);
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
  return decode_fields(info, record, r, depth, budget, false);
}

bool decode_again(const RecordInfo& info, void* record, std::string_view bytes) {
  Reader r(bytes);
  std::size_t budget = kUnknownNumbersPerDecode;
  return decode_fields(info, record, r, 0, budget, true);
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
