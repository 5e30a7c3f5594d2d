#include "core/wire.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace castwell::wire {

const UnknownValues* UnknownFields::find(std::uint32_t number) const {
  if (!index_.empty()) {
    auto at = index_.find(number);
    return at == index_.end() ? nullptr : &groups_[at->second].second;
  }
  for (const auto& [n, values] : groups_) {
    if (n == number) return &values;
  }
  return nullptr;
}

namespace {
constexpr std::size_t kIndexUnknownFrom = 8;
}

UnknownValues& UnknownFields::at(std::uint32_t number) {
  auto add = [this, number]() -> UnknownValues& {
    if (spare_.empty()) return groups_.emplace_back(number, UnknownValues{}).second;
    auto& group = groups_.emplace_back(std::move(spare_.back()));
    spare_.pop_back();
    group.first = number;
    return group.second;
  };
  if (groups_.size() < kIndexUnknownFrom) {
    for (auto& [n, values] : groups_) {
      if (n == number) return values;
    }
    return add();
  }
  if (index_.empty()) {
    for (std::size_t i = 0; i < groups_.size(); ++i) index_.emplace(groups_[i].first, i);
  }
  auto [at, added] = index_.try_emplace(number, groups_.size());
  if (added) return add();
  return groups_[at->second].second;
}

void UnknownFields::set_groups_aside() {
  for (auto& group : groups_) {
    UnknownValues& values = group.second;
    values.fixed32.clear();
    values.fixed64.clear();
    values.varints.clear();
    values.lens.clear();
    spare_.push_back(std::move(group));
  }
  groups_.clear();
  index_.clear();
}

bool UnknownFields::lookup(std::uint32_t number, UnknownValue& out) const {
  const UnknownValues* v = find(number);
  if (!v) return false;
  if (!v->fixed32.empty()) {
    out = {kFixed32, v->fixed32.back(), {}};
  } else if (!v->fixed64.empty()) {
    out = {kFixed64, v->fixed64.back(), {}};
  } else if (!v->varints.empty()) {
    out = {kVarint, v->varints.back(), {}};
  } else if (!v->lens.empty()) {
    out = {kLen, 0, v->lens.back()};
  } else {
    return false;
  }
  return true;
}

bool Reader::read_long_varint(std::uint64_t& out) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos_ >= end_) return false;
    std::uint8_t b = *pos_++;
    if (i == 9 && b > 1) return false;  // the tenth byte may only carry the top bit
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (b < 0x80) {
      out = value;
      return true;
    }
  }
  return false;
}

bool Reader::skip(WireType type, std::uint32_t number, int depth) {
  std::uint64_t v64 = 0;
  std::uint32_t v32 = 0;
  std::string_view bytes;
  switch (type) {
    case kVarint: return read_varint(v64);
    case kFixed64: return read_fixed64(v64);
    case kFixed32: return read_fixed32(v32);
    case kLen: return read_len(bytes);
    case kGroupStart: {
      // Groups are skipped up to the next group end at their own level, whatever that end's
      // field number; nesting is bounded like records.
      (void)number;
      if (depth >= kMaxDepth) return false;
      while (true) {
        std::uint32_t n = 0;
        WireType t = kVarint;
        if (!read_tag(n, t)) return false;
        if (t == kGroupEnd) return true;
        if (!skip(t, n, depth + 1)) return false;
      }
    }
    case kGroupEnd: return false;  // a group end with no start
  }
  return false;
}

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t value;
  std::memcpy(&value, p, 8);
  return value;
}

// Whether every byte is below 0x80, the usual case (addresses, ids, most names), checked in one
// pass of whole blocks, the last block overlapping the end.
bool all_ascii(const std::uint8_t* p, std::size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    for (std::size_t i = 0; i + 16 <= n; i += 16) {
      any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    }
    return _mm_movemask_epi8(any) == 0;
  }
#else
  if (n >= 16) {
    std::uint64_t any = load8(p + n - 8);
    for (std::size_t i = 0; i + 8 <= n; i += 8) any |= load8(p + i);
    return (any & kHighBits) == 0;
  }
#endif
  if (n >= 8) return ((load8(p) | load8(p + n - 8)) & kHighBits) == 0;
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= p[i];
  return any < 0x80;
}

}  // namespace

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto* end = p + s.size();
  if (all_ascii(p, s.size())) return true;
  while (p < end) {
    // ASCII runs between the other characters, eight bytes at a time.
    while (end - p >= 8 && (load8(p) & kHighBits) == 0) p += 8;
    if (p >= end) break;
    std::uint8_t c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
      if (c == 0xE0 && p[1] < 0xA0) return false;   // overlong
      if (c == 0xED && p[1] >= 0xA0) return false;  // surrogate
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (end - p < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return false;
      if (c == 0xF0 && p[1] < 0x90) return false;   // overlong
      if (c == 0xF4 && p[1] >= 0x90) return false;  // above U+10FFFF
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void put_tag(std::string& out, std::uint32_t number, WireType type) {
  put_varint(out, (static_cast<std::uint64_t>(number) << 3) | type);
}

std::size_t varint_size(std::uint64_t value) {
  std::size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

}  // namespace castwell::wire
