// How a read of TIK360 ends when it does not bring data back, and the French sentence each
// outcome shows the streamer.
#pragma once

#include <string>
#include <string_view>

namespace trovalen::tik360 {

// The board of a read.
enum class Tik360Board { points, taps, gifts };
// "Points", "Tapotages", "Classement cadeaux".
[[nodiscard]] std::string_view board_label(Tik360Board board);
// The key of TIK360's list behind the board: "donors-leaderboard", "likers-leaderboard", "giftData".
[[nodiscard]] std::string_view board_query_key(Tik360Board board);

struct Tik360Status {
  enum class Kind {
    zeza,
    not_installed,  // text
    running,
    busy,
    launch,  // text
    refused,
    port_silent,
    no_client,
    not_logged_in,
    no_query,  // board
    bad_page,  // text, board
    empty,     // board
    timeout,
    cancelled,
    cdp,  // text
  };
  Kind kind = Kind::cdp;
  std::string text;
  Tik360Board board = Tik360Board::points;

  [[nodiscard]] static Tik360Status cdp(std::string text) { return {Kind::cdp, std::move(text), {}}; }
  [[nodiscard]] static Tik360Status of(Kind kind) { return {kind, {}, {}}; }
  friend bool operator==(const Tik360Status&, const Tik360Status&) = default;
};

// The sentence shown to the streamer.
[[nodiscard]] std::string status_message(const Tik360Status& status);
// The log form: the outcome's name, then its payload in parentheses (texts quoted).
[[nodiscard]] std::string status_diagnostic(const Tik360Status& status);

}  // namespace trovalen::tik360
