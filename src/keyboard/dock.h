// What the keyboard dock page sends over its two-way connection: a whole new document, or the
// keys it simulates for a test. Nothing is answered; the page sees the effect on its stream.
#pragma once

#include "keyboard/live_state.h"

#include <cstddef>
#include <string_view>

namespace trovalen::keyboard {

// The longest message a dock page may send (516 KiB): a document of the largest accepted size
// with room for the operation around it.
inline constexpr std::size_t kMaxDockMessageBytes = 528384;

// Applies one text message of a dock page: {"op":"doc","from":...,"doc":...} checks and stores
// the document, {"op":"sim","d":[...]} sets the simulated keys. Oversized, malformed or unknown
// messages are dropped without a word.
void apply_dock_op(KeyboardZeza& zeza, std::string_view text);

}  // namespace trovalen::keyboard
