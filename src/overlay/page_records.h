// The viewer and gift records that the overlay pages show, as their snapshots write them: the
// viewer by nick and picture, the gift by id, name, picture and price. Shaping them (cleaning and
// cutting the texts, checking the pictures) is the feature's work; this is their JSON.
#pragma once

#include "base/json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace trovalen::overlay {

// The longest nick and gift name the pages are given, in characters.
inline constexpr std::size_t kSnapNickChars = 64;
inline constexpr std::size_t kSnapGiftNameChars = 80;

struct SnapUser {
  std::string nick;
  std::optional<std::string> avatar;
  friend bool operator==(const SnapUser&, const SnapUser&) = default;
};

struct SnapGift {
  std::uint64_t id = 0;
  std::string name;
  std::optional<std::string> image;
  std::uint32_t diamonds = 0;  // the price of one
  friend bool operator==(const SnapGift&, const SnapGift&) = default;
};

// {"nick","avatar"} and {"id","name","image","diamonds"}, the pictures null when absent.
void write_user(json::Writer& out, const SnapUser& user);
void write_gift(json::Writer& out, const SnapGift& gift);
// The same, null when there is none.
void write_user(json::Writer& out, const std::optional<SnapUser>& user);
void write_gift(json::Writer& out, const std::optional<SnapGift>& gift);

}  // namespace trovalen::overlay
