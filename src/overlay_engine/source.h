// Where a snapshot's content comes from: the live state, the overlay's running test (its
// simulation), or a demonstration made for this run; and when the page must be rebuilt without a
// change. Pure decisions over what the engine read, so that every case is a row of a table.
#pragma once

#include "overlay/engine_link.h"
#include "overlay_store/kinds.h"

#include <cstdint>
#include <optional>

namespace trovalen::overlay_engine {

enum class ContentSource : std::uint8_t { live, simulation, demo };

struct SourceInputs {
  overlay::PreviewMode mode = overlay::PreviewMode::none;
  bool stored = true;  // false: a demonstration or template-preview instance
  overlay_store::OverlayKind kind = overlay_store::OverlayKind::alerts;
  std::uint64_t now_ms = 0;
  std::optional<std::uint64_t> page_test_end_ms;  // the test the ordinary pages show, if any
  // Content tests, asked only of previews of stored instances (see `needs_content_tests`).
  bool simulation_has_content = false;
  bool live_has_content = false;
};

struct SourceChoice {
  ContentSource source = ContentSource::live;
  // A demonstration made with the overlay's preview test (variant and start) rather than none.
  bool demo_with_test = false;
  bool demo_frozen = false;
  // The demonstration's own refresh time becomes the page's.
  bool demo_refresh = false;
  std::optional<std::uint64_t> refresh_at_ms;
};

// Frozen previews of these kinds always show their demonstration: a still card or burst.
[[nodiscard]] bool frozen_shows_demo(overlay_store::OverlayKind kind);

// Whether the choice reads the content tests: an animated preview of a stored instance, or a
// frozen one whose kind does not always show its demonstration.
[[nodiscard]] bool needs_content_tests(overlay::PreviewMode mode, bool stored, overlay_store::OverlayKind kind);

[[nodiscard]] SourceChoice choose_source(const SourceInputs& in);

// The demonstration of a media overlay: its chosen media shown once per cycle of its duration
// and 1,500 ms, or for an hour from now on a frozen preview.
struct MediaDemoShow {
  bool visible = false;
  std::uint64_t seq = 0;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::optional<std::uint64_t> refresh_at_ms;
};
[[nodiscard]] MediaDemoShow media_demo_cycle(std::uint64_t now_ms, std::uint64_t duration_ms, bool frozen);

// The earlier of two refresh times, either possibly absent.
[[nodiscard]] std::optional<std::uint64_t> earliest(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b);

}  // namespace trovalen::overlay_engine
