// The base of the overlay server's linked addresses: the server's base address followed by "/k/"
// and the overlay link code, to which a page path is appended; and whether the server serves, as
// the windows that load its pages see it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::desktop_kit {

// `base` without its trailing slashes; empty stays empty; a base already holding "/k/" is kept;
// otherwise "/k/" and the code `link_code` gives (called only then) are appended.
[[nodiscard]] std::string overlay_link_base(std::string_view base, const std::function<std::string()>& link_code);

// Whether the overlay server serves: a window loads its pages (and sends the link code) only
// then, never to a port it does not hold.
struct OverlayServing {
  enum class State {
    waiting,  // not yet: starting, or its port held by another program (it serves once it is free)
    serving,
    stopped,  // for good, until the application starts again
  };
  State state = State::waiting;
  std::string base_url;               // while it serves: its base address (scheme, 127.0.0.1, port)
  std::optional<std::string> reason;  // why it does not serve, as its status says it
  std::optional<std::string> advice;  // once stopped: what the streamer can do about it
  [[nodiscard]] bool serves() const { return state == State::serving && !base_url.empty(); }
};

}  // namespace trovalen::desktop_kit
