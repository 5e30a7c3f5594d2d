#include "overlay_live/overlay_text.h"

#include "base/text.h"

#include <array>
#include <optional>
#include <utility>

namespace trovalen::overlay_live {
namespace {

constexpr std::string_view kNarrowNoBreakSpace = "\u202F";

// A recognised placeholder: its lower-case name, the kind of its part and which value fills it.
enum class Slot : std::uint8_t { pseudo, cadeau, nombre, pieces };
struct Placeholder {
  std::string_view name;
  TextKind kind;
  Slot slot;
};

constexpr std::array kEventPlaceholders = {
    Placeholder{"pseudo", TextKind::pseudo, Slot::pseudo},      Placeholder{"cadeau", TextKind::cadeau, Slot::cadeau},
    Placeholder{"nombre", TextKind::nombre, Slot::nombre},      Placeholder{"pieces", TextKind::pieces, Slot::pieces},
    Placeholder{"pi\u00e8ces", TextKind::pieces, Slot::pieces},
};

// In a result text the result value takes the gift's slot.
constexpr std::array kResultPlaceholders = {
    Placeholder{"pseudo", TextKind::pseudo, Slot::pseudo},
    Placeholder{"case", TextKind::cadeau, Slot::cadeau},
    Placeholder{"symboles", TextKind::cadeau, Slot::cadeau},
};

void append_part(std::vector<TextPart>& parts, TextKind kind, std::string_view value) {
  if (value.empty()) return;
  if (kind == TextKind::text && !parts.empty() && parts.back().k == TextKind::text) {
    parts.back().v += value;
    return;
  }
  parts.push_back(TextPart{kind, std::string(value)});
}

template <std::size_t N>
std::optional<Placeholder> find_placeholder(const std::array<Placeholder, N>& table, std::string_view name) {
  const std::string lowered = to_lower_unicode(name);
  for (const Placeholder& placeholder : table) {
    if (placeholder.name == lowered) return placeholder;
  }
  return std::nullopt;
}

// `fill` gives the text of a recognised placeholder's slot.
template <std::size_t N, class Fill>
std::vector<TextPart> fill_template(std::string_view rest, const std::array<Placeholder, N>& table, Fill&& fill) {
  std::vector<TextPart> parts;
  for (;;) {
    const std::size_t first_open = rest.find('{');
    if (first_open == std::string_view::npos) break;
    const std::size_t close = rest.find('}', first_open);
    if (close == std::string_view::npos) break;
    // Of several "{" before the "}", the nearest opens the placeholder; the others are words.
    const std::size_t open = rest.rfind('{', close);
    append_part(parts, TextKind::text, rest.substr(0, open));
    const std::string_view name = rest.substr(open + 1, close - open - 1);
    if (const auto placeholder = find_placeholder(table, name)) {
      append_part(parts, placeholder->kind, fill(placeholder->slot));
    } else {
      append_part(parts, TextKind::text, rest.substr(open, close - open + 1));
    }
    rest.remove_prefix(close + 1);
  }
  append_part(parts, TextKind::text, rest);
  return parts;
}

}  // namespace

std::string_view text_kind_name(TextKind kind) noexcept {
  switch (kind) {
    case TextKind::text: return "text";
    case TextKind::pseudo: return "pseudo";
    case TextKind::cadeau: return "cadeau";
    case TextKind::nombre: return "nombre";
    case TextKind::pieces: return "pieces";
  }
  return "text";
}

std::vector<TextPart> render_overlay_text(std::string_view text_template, const OverlayTextValues& values) {
  std::string number;
  return fill_template(text_template, kEventPlaceholders, [&](Slot slot) -> std::string_view {
    switch (slot) {
      case Slot::pseudo: return values.pseudo;
      case Slot::cadeau: return values.cadeau;
      case Slot::nombre: number = format_thousands(values.nombre); return number;
      case Slot::pieces: number = format_thousands(values.pieces); return number;
    }
    return {};
  });
}

std::vector<TextPart> render_pseudo_text(std::string_view text_template, std::string_view pseudo,
                                         std::string_view value) {
  return fill_template(text_template, kResultPlaceholders,
                       [&](Slot slot) { return slot == Slot::pseudo ? pseudo : value; });
}

std::string format_thousands(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 * kNarrowNoBreakSpace.size());
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += kNarrowNoBreakSpace;
    out += digits[i];
  }
  return out;
}

json::Json text_parts_json(const std::vector<TextPart>& parts) {
  boost::json::array array;
  array.reserve(parts.size());
  for (const TextPart& part : parts) {
    array.push_back(boost::json::object{{"k", text_kind_name(part.k)}, {"v", part.v}});
  }
  return array;
}

}  // namespace trovalen::overlay_live
