// The Protocol Buffers wire format as the webcast records use it: varints, tags, the store of
// unrecognised fields, and a heap box for nested records (so that records can nest themselves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace castwell::wire {

enum WireType : std::uint8_t { kVarint = 0, kFixed64 = 1, kLen = 2, kGroupStart = 3, kGroupEnd = 4, kFixed32 = 5 };

// Deepest nesting of records below the record being decoded.
inline constexpr int kMaxDepth = 100;

// The values of one unrecognised field number, one list per wire type, each in arrival order.
struct UnknownValues {
  std::vector<std::uint32_t> fixed32;
  std::vector<std::uint64_t> fixed64;
  std::vector<std::uint64_t> varints;
  std::vector<std::string> lens;
  friend bool operator==(const UnknownValues&, const UnknownValues&) = default;
};

// One value found by the unrecognised-field lookup.
struct UnknownValue {
  WireType type = kVarint;
  std::uint64_t number = 0;  // the varint, 64-bit or 32-bit value
  std::string_view bytes;    // the byte string (type kLen)
};

// The fields a record's schema does not list, by field number in order of first arrival, kept so
// that writing the record again writes them back.
class UnknownFields {
 public:
  // The most distinct numbers one record keeps: no record of the protocol has this many fields,
  // so only a hostile record loses some.
  static constexpr std::size_t kMaxNumbers = 1'024;

  UnknownFields() = default;
  // Copies carry the values, not the storage kept for reuse.
  UnknownFields(const UnknownFields& other) : groups_(other.groups_), index_(other.index_), dropped_(other.dropped_) {}
  UnknownFields(UnknownFields&&) noexcept = default;
  UnknownFields& operator=(const UnknownFields& other) {
    if (this != &other) {
      groups_ = other.groups_;
      index_ = other.index_;
      dropped_ = other.dropped_;
    }
    return *this;
  }
  UnknownFields& operator=(UnknownFields&&) noexcept = default;

  bool empty() const { return groups_.empty(); }
  const std::vector<std::pair<std::uint32_t, UnknownValues>>& groups() const { return groups_; }
  const UnknownValues* find(std::uint32_t number) const;
  UnknownValues* find_mut(std::uint32_t number) {
    return const_cast<UnknownValues*>(std::as_const(*this).find(number));
  }
  UnknownValues& at(std::uint32_t number);
  // Values read past because the record, or the decode, held as many numbers as it keeps.
  std::size_t dropped() const { return dropped_; }
  void note_dropped() { ++dropped_; }

  // For the decoder: empties the store (as a fresh one) and keeps its lists' storage for the
  // numbers that the next values bring.
  void clear_keeping_storage() {
    if (!groups_.empty()) set_groups_aside();
    dropped_ = 0;
  }

  // The last element of the first non-empty list in the order 32-bit, 64-bit, varint, bytes.
  bool lookup(std::uint32_t number, UnknownValue& out) const;

  friend bool operator==(const UnknownFields& a, const UnknownFields& b) { return a.groups_ == b.groups_; }

 private:
  void set_groups_aside();

  std::vector<std::pair<std::uint32_t, UnknownValues>> groups_;
  // Where each number's values are, once there are more than a few numbers: a message of many
  // distinct unknown numbers decodes in time growing with its size, not with its square.
  std::unordered_map<std::uint32_t, std::size_t> index_;
  std::size_t dropped_ = 0;
  // Emptied lists of an earlier decode, taken again before any new allocation.
  std::vector<std::pair<std::uint32_t, UnknownValues>> spare_;
};

// An optional nested record kept on the heap: absent, or one record owned by its parent.
// Copying copies the record. Readers that want "absent reads as defaults" use value_or_default().
//
// The decoder may keep the storage of a record it took away (set_aside): the box then reads as
// absent, exactly as after reset(), while the next decode into the same parent fills that storage
// again instead of allocating. Copies never carry such storage.
template <class T>
class Box {
 public:
  Box() = default;
  Box(const Box& other) : ptr_(other.present_ ? new T(*other.ptr_) : nullptr), present_(ptr_ != nullptr) {}
  Box(Box&& other) noexcept
      : ptr_(std::exchange(other.ptr_, nullptr)), present_(std::exchange(other.present_, false)) {}
  Box& operator=(const Box& other) {
    if (this != &other) {
      T* copy = other.present_ ? new T(*other.ptr_) : nullptr;
      delete ptr_;
      ptr_ = copy;
      present_ = copy != nullptr;
    }
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    if (this != &other) {
      delete ptr_;
      ptr_ = std::exchange(other.ptr_, nullptr);
      present_ = std::exchange(other.present_, false);
    }
    return *this;
  }
  explicit Box(T value) : ptr_(new T(std::move(value))), present_(true) {}
  ~Box() {
    static_assert(sizeof(T) > 0, "a box is destroyed where its record type is complete");
    delete ptr_;
  }

  bool has_value() const { return present_; }
  explicit operator bool() const { return has_value(); }
  T& emplace() {
    T* fresh = new T();
    delete ptr_;
    ptr_ = fresh;
    present_ = true;
    return *ptr_;
  }
  void reset() {
    delete std::exchange(ptr_, nullptr);
    present_ = false;
  }
  T* get() { return present_ ? ptr_ : nullptr; }
  const T* get() const { return present_ ? ptr_ : nullptr; }
  T& operator*() { return *get(); }
  const T& operator*() const { return *get(); }
  T* operator->() { return get(); }
  const T* operator->() const { return get(); }

  // The record, or a record whose fields all hold their defaults when absent.
  const T& value_or_default() const {
    static const T empty{};
    return present_ ? *ptr_ : empty;
  }

  // For the decoder: the box reads as absent and keeps its record's storage.
  void set_aside() { present_ = false; }
  // For the decoder: the box holds a record again, the storage set aside when there is some
  // (`reused` true: it still holds an earlier record's values), else a fresh record.
  T& emplace_reusing(bool& reused) {
    reused = ptr_ != nullptr;
    if (!reused) ptr_ = new T();
    present_ = true;
    return *ptr_;
  }
  // Where a box's presence flag sits in it, the same for every T: the decoder sets boxes aside
  // through it, without a call per box.
  static std::size_t presence_offset() { return offsetof(Box, present_); }

  friend bool operator==(const Box& a, const Box& b) {
    if (!a.present_ || !b.present_) return !a.present_ && !b.present_;
    return *a.ptr_ == *b.ptr_;
  }

 private:
  // A raw pointer (owned) and the flag: a standard-layout pair, whatever T.
  T* ptr_ = nullptr;
  bool present_ = false;
};

// A string-to-string map field: one entry per key (a later entry replaces an earlier value).
using StringMap = std::vector<std::pair<std::string, std::string>>;
using Int32StringMap = std::vector<std::pair<std::int32_t, std::string>>;

// Reads a byte range field by field. Every read checks the bounds; `ok` turns false at the first
// error and stays false.
class Reader {
 public:
  Reader(const std::uint8_t* begin, const std::uint8_t* end) : pos_(begin), end_(end) {}
  explicit Reader(std::string_view bytes)
      : pos_(reinterpret_cast<const std::uint8_t*>(bytes.data())), end_(pos_ + bytes.size()) {}

  bool at_end() const { return pos_ >= end_; }
  const std::uint8_t* pos() const { return pos_; }
  const std::uint8_t* end() const { return end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }

  // The hot reads are inline: the decoder makes several for every field.
  bool read_varint(std::uint64_t& out) {
    if (pos_ < end_ && *pos_ < 0x80) {  // one byte, the usual
      out = *pos_++;
      return true;
    }
    if (end_ - pos_ >= 2 && pos_[1] < 0x80) {  // two bytes: values below 16384 (lengths, field tags)
      out = static_cast<std::uint64_t>(pos_[0] & 0x7F) | static_cast<std::uint64_t>(pos_[1]) << 7;
      pos_ += 2;
      return true;
    }
    return read_long_varint(out);
  }
  bool read_fixed32(std::uint32_t& out) {
    if (remaining() < 4) return false;
    std::memcpy(&out, pos_, 4);
    pos_ += 4;
    return true;
  }
  bool read_fixed64(std::uint64_t& out) {
    if (remaining() < 8) return false;
    std::memcpy(&out, pos_, 8);
    pos_ += 8;
    return true;
  }
  // A tag whose value fits in 32 bits, with a field number above 0 and a wire type other than 6 or 7.
  bool read_tag(std::uint32_t& number, WireType& type) {
    std::uint64_t tag = 0;
    if (!read_varint(tag) || tag > 0xFFFFFFFFull || tag < 8) return false;
    auto t = static_cast<std::uint8_t>(tag & 7);
    if (t == 6 || t == 7) return false;
    number = static_cast<std::uint32_t>(tag >> 3);
    type = static_cast<WireType>(t);
    return true;
  }
  // A length prefix (fitting in 32 bits when `limit32`) and the bytes it covers.
  bool read_len(std::string_view& bytes, bool limit32 = true) {
    std::uint64_t len = 0;
    if (!read_varint(len)) return false;
    if (limit32 && len > 0xFFFFFFFFull) return false;
    if (len > remaining()) return false;
    bytes = std::string_view(reinterpret_cast<const char*>(pos_), static_cast<std::size_t>(len));
    pos_ += len;
    return true;
  }
  // Skips one value of the given wire type; a group is skipped with the groups nested in it.
  bool skip(WireType type, std::uint32_t number, int depth = 0);

 private:
  bool read_long_varint(std::uint64_t& out);

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
};

// Whether `bytes` is valid UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
bool valid_utf8(std::string_view bytes);

// Appends to a buffer.
void put_varint(std::string& out, std::uint64_t value);
void put_tag(std::string& out, std::uint32_t number, WireType type);
std::size_t varint_size(std::uint64_t value);

}  // namespace castwell::wire
