// The records several snapshots share: a viewer as a page shows them (the nick cleaned and cut,
// the picture only when it is one of the platform's) and a gift (its name cleaned and cut, its
// catalogue picture).
#pragma once

#include "overlay_engine/json_out.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::overlay_engine {

inline constexpr std::size_t kSnapNickChars = 64;
inline constexpr std::size_t kSnapGiftNameChars = 80;

// {"nick","avatar"} as the next value.
void write_snap_user(JsonOut& out, std::string_view nick, const std::optional<std::string>& avatar);

// A gift's descriptor before its picture is looked up, so that it is taken with no lock held.
struct SnapGift {
  std::uint64_t id = 0;
  std::string name;  // cleaned and cut
  std::optional<std::string> image;
  std::uint32_t diamonds = 0;
};
[[nodiscard]] SnapGift snap_gift(const overlay_live::OverlaysState& state, std::uint64_t id, std::string_view name,
                                 std::uint32_t diamonds);
// {"id","name","image","diamonds"} as the next value.
void write_snap_gift(JsonOut& out, const SnapGift& gift);

// {"rank","user","value","gift"}: one ranked row of a board as the next value (`gift` null when
// none).
void write_snap_row(JsonOut& out, std::uint32_t rank, std::string_view nick, const std::optional<std::string>& avatar,
                    std::uint64_t value, const std::optional<SnapGift>& gift);

}  // namespace trovalen::overlay_engine
