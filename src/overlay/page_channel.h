// The incoming side of a two-way page connection (a WebSocket whose page also sends): the
// connection hands each text message to the channel and tells it when the connection ended.
#pragma once

#include <cstddef>
#include <string_view>

namespace trovalen::overlay {

class PageChannel {
 public:
  virtual ~PageChannel() = default;
  // The longest message or frame the page may send; a longer one ends the connection.
  [[nodiscard]] virtual std::size_t max_message_bytes() const = 0;
  // One text message of the page, applied before the next one is read.
  virtual void on_text(std::string_view text) = 0;
  // The connection ended, whatever the cause; called once.
  virtual void on_end() = 0;
};

}  // namespace trovalen::overlay
